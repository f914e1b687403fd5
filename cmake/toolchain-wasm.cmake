# SPDX-License-Identifier: MIT
# Cross compiling to WebAssembly with Emscripten (Debian's emscripten package
# or an emsdk on PATH). The same sources as the native build: emscripten
# predefines neither __i386__ nor __x86_64__, so Flags.cmake adds no x86 flags
# and the glow disc's vector path is the simd128 one (raster/CMakeLists.txt
# compiles its file with -msimd128). The test programs run under
# Node.js through CTest, as the Windows ones run under Wine.
find_program(KM_EMCC NAMES emcc REQUIRED)
if(DEFINED ENV{EMSCRIPTEN})
  set(KM_EMSCRIPTEN_ROOT $ENV{EMSCRIPTEN})
else()
  get_filename_component(KM_EMCC_REAL ${KM_EMCC} REALPATH)
  get_filename_component(KM_EMSCRIPTEN_ROOT ${KM_EMCC_REAL} DIRECTORY)
endif()
if(NOT EXISTS ${KM_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
  set(KM_EMSCRIPTEN_ROOT /usr/share/emscripten)
endif()
include(${KM_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# Debian's emscripten runs its JavaScript optimiser with the system Node.js,
# whose modules (acorn among them) live in /usr/share/nodejs. Every compile
# and link goes through env so that a plain `ninja` in the build directory
# works too, not only the preset.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_C_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
  set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
endif()

# The test programs load their .wasm beside them from a path. Emscripten
# 3.1.6 fetch()es it whenever fetch exists, which Node.js 18 and later cannot
# do for a path, so the Node.js that has the switch runs without fetch.
find_program(KM_NODE NAMES node nodejs REQUIRED)
execute_process(COMMAND ${KM_NODE} --no-experimental-fetch -e 0
                RESULT_VARIABLE KM_NODE_NO_FETCH OUTPUT_QUIET ERROR_QUIET)
if(KM_NODE_NO_FETCH EQUAL 0)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KM_NODE} --no-experimental-fetch
      CACHE STRING "Runs the WebAssembly test programs" FORCE)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KM_NODE} CACHE STRING "Runs the WebAssembly test programs"
      FORCE)
endif()
