# SPDX-License-Identifier: MIT
# Running the cross-built programs under Wine through CTest. The toolchain
# file makes Wine the cross-compiling emulator; here every such test runs in
# the Wine prefix KM_WINE_PREFIX (created once, by the fixture test below),
# with Wine's debug output switched off. scripts/test-win32.sh points it at
# the prefix the Windows stages share.
set(KM_WINE_PREFIX ${PROJECT_BINARY_DIR}/wineprefix CACHE PATH
    "The Wine prefix the Windows tests run in, created on the first run")

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "no emulator to run the Windows tests with: install wine and wine32")
endif()

add_test(NAME wine.prefix
  COMMAND ${CMAKE_COMMAND} -DPREFIX=${KM_WINE_PREFIX} -DWINE=${CMAKE_CROSSCOMPILING_EMULATOR}
          -P ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.cmake)
set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP km_wine_prefix)

# Marks a test as one that runs a program under Wine.
function(km_wine_test name)
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED km_wine_prefix
    ENVIRONMENT "WINEPREFIX=${KM_WINE_PREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endfunction()
