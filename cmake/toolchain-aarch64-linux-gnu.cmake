# SPDX-License-Identifier: MIT
# Cross compiling for 64-bit ARM Linux (aarch64) with Debian's
# g++-aarch64-linux-gnu, and running the results under qemu-user. The same
# sources as the native build. Flags.cmake's -ffp-contract=off matters most
# here: GCC for aarch64 otherwise fuses a * b + c into one instruction that
# rounds once, and the frames would no longer be the same bits.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KM_CROSS_TRIPLE aarch64-linux-gnu)
set(KM_CROSS_SYSROOT /usr/${KM_CROSS_TRIPLE})

find_program(CMAKE_C_COMPILER NAMES ${KM_CROSS_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KM_CROSS_TRIPLE}-g++ REQUIRED)

# Debian's cross libraries, and through multiarch the arm64 -dev packages the
# host program needs (libfoo-dev:arm64, in /usr/lib/aarch64-linux-gnu with the
# shared headers in /usr/include): the root / with this library architecture.
set(CMAKE_LIBRARY_ARCHITECTURE ${KM_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${KM_CROSS_SYSROOT} /)
find_program(PKG_CONFIG_EXECUTABLE NAMES ${KM_CROSS_TRIPLE}-pkg-config)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the cross-built programs under qemu-user. The loader and the C
# runtime it runs them with must come from one place: the arm64 libc6 that
# multiarch installs beside the host program's libraries (/lib/aarch64-linux-gnu,
# found through /etc/ld.so.cache) when it is there, else the cross sysroot. The
# sysroot's loader with multiarch's libc, the mix qemu otherwise makes, hangs
# starting a thread.
if(EXISTS /lib/ld-linux-aarch64.so.1)
  set(KM_QEMU_PREFIX / CACHE PATH "qemu-aarch64 -L: where the aarch64 loader and runtime are")
else()
  set(KM_QEMU_PREFIX ${KM_CROSS_SYSROOT} CACHE PATH "qemu-aarch64 -L: where the aarch64 loader and runtime are")
endif()
find_program(KM_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(KM_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KM_QEMU_AARCH64} -L ${KM_QEMU_PREFIX})
endif()
