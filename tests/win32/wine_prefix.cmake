# SPDX-License-Identifier: MIT
# Creates the Wine prefix PREFIX that the Windows tests run in, once, quietly.
# An existing prefix is kept. Wine writes a prefix's registry files when its
# wineserver exits, so the prefix is complete once system.reg is there.
if(EXISTS ${PREFIX}/system.reg)
  message(STATUS "Wine prefix ${PREFIX} is ready")
  return()
endif()
get_filename_component(wine_dir ${WINE} DIRECTORY)
find_program(WINEBOOT NAMES wineboot HINTS ${wine_dir} REQUIRED)
find_program(WINESERVER NAMES wineserver HINTS ${wine_dir} REQUIRED)
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
# No Mono or Gecko: nothing here needs .NET or a browser engine, and their
# installers would ask.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
execute_process(COMMAND ${WINEBOOT} -i
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
# Wait for this prefix's wineserver to exit and save the registry.
execute_process(COMMAND ${WINESERVER} -w)
if(NOT rc EQUAL 0 OR NOT EXISTS ${PREFIX}/system.reg)
  message(FATAL_ERROR "wineboot -i failed (${rc}):\n${out}")
endif()
message(STATUS "created Wine prefix ${PREFIX}")
