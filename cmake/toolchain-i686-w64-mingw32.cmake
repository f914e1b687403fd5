# SPDX-License-Identifier: MIT
# Cross compiling for 32-bit Windows (i386) with Debian's mingw-w64
# (g++-mingw-w64-i686). The same sources as the native build; Flags.cmake adds
# -msse2 -mfpmath=sse for this 32-bit target, so doubles are SSE2 doubles here
# too and never x87 extended precision.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KM_MINGW_TRIPLE i686-w64-mingw32)

# The posix thread model: GCC 12's win32 model has no std::thread, which the
# tests use. Its thread support library (winpthread) is linked statically, so
# neither the DLL nor a test program needs a DLL beside it.
find_program(CMAKE_C_COMPILER NAMES ${KM_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KM_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KM_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${KM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is one self-contained .exe: the C++ runtime, libgcc and
# winpthread linked in, only system DLLs imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest runs the cross-built programs under Wine. The Wine prefix and the
# quiet debug channels are set per test (tests/CMakeLists.txt), because the
# prefix lives in the build directory.
find_program(KM_WINE NAMES wine)
if(KM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KM_WINE})
endif()
