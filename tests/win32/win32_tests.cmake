# SPDX-License-Identifier: MIT
# Tests of the built kaleidomist.dll in the cross build.

# The binary interface, read from the file.
add_test(NAME win32.dll_binary_interface
  COMMAND ${CMAKE_COMMAND}
          -DDLL=$<TARGET_FILE:kaleidomist> -DCORE=$<TARGET_FILE:kaleidomist_core>
          -DVERSION=${PROJECT_VERSION} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
          -DOBJDUMP=${CMAKE_OBJDUMP} -DNM=${CMAKE_NM} -DWINDRES=${CMAKE_RC_COMPILER}
          -P ${CMAKE_CURRENT_LIST_DIR}/check_dll.cmake)

# The DLL loaded and driven in a Windows process: a Win32 test host beside it
# in bin/, run under Wine.
add_executable(km_win32_host win32/win32_host.cpp win32/guest_test.cpp win32/cdecl_call.cpp)
target_include_directories(km_win32_host PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(km_win32_host PRIVATE KM_GOLDEN_PICTURE_DIR="${KM_GOLDEN_PICTURE_DIR}")
target_link_libraries(km_win32_host PRIVATE GTest::gtest GTest::gtest_main psapi)
add_dependencies(km_win32_host kaleidomist)
km_program_flags(km_win32_host)
add_test(NAME win32.host COMMAND km_win32_host)
km_wine_test(win32.host)
