# SPDX-License-Identifier: MIT
# The plug-in driven by a player written in C99 (c_host.c) that sees nothing
# of the library but plugin/kaleidomist_plugin.h, compiled as strict ISO C.
# recorded_runs writes the recorded frame runs as text for it first.
add_executable(km_recorded_runs c_host/recorded_runs.cpp)
target_include_directories(km_recorded_runs PRIVATE ${PROJECT_SOURCE_DIR})
km_program_flags(km_recorded_runs)

add_executable(km_c_host c_host/c_host.c)
target_include_directories(km_c_host PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(km_c_host PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(km_c_host PRIVATE -Wall -Wextra -pedantic-errors
                       $<$<BOOL:${KM_WERROR}>:-Werror>)
if(NOT WIN32)
  # The program's time() must be visible to the plug-in it loads.
  set_target_properties(km_c_host PROPERTIES ENABLE_EXPORTS ON)
  target_link_libraries(km_c_host PRIVATE ${CMAKE_DL_LIBS} m)
endif()
add_dependencies(km_c_host kaleidomist)

# A Windows program under Wine reaches the build tree through drive Z:.
set(runs ${CMAKE_CURRENT_BINARY_DIR}/recorded_runs.txt)
set(plugin $<TARGET_FILE:kaleidomist>)
if(WIN32)
  set(runs Z:${runs})
  set(plugin Z:${plugin})
endif()
add_test(NAME c_host.write_recorded_runs COMMAND km_recorded_runs ${runs})
add_test(NAME c_host.replays_recorded_frames COMMAND km_c_host ${plugin} ${runs})
if(WIN32)
  km_wine_test(c_host.write_recorded_runs)
  km_wine_test(c_host.replays_recorded_frames)
endif()
# Appended: the Wine tests require the Wine prefix's fixture as well.
set_property(TEST c_host.write_recorded_runs APPEND PROPERTY FIXTURES_SETUP km_recorded_runs)
set_property(TEST c_host.replays_recorded_frames APPEND PROPERTY FIXTURES_REQUIRED km_recorded_runs)
