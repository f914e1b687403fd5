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

# Debian's cross libraries, and through multiarch any arm64 -dev package
# installed on this machine (/usr/lib/aarch64-linux-gnu).
set(CMAKE_FIND_ROOT_PATH ${KM_CROSS_SYSROOT} /usr/lib/${KM_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the cross-built programs under qemu-user, which finds the
# aarch64 loader and libraries in the cross sysroot.
find_program(KM_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(KM_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KM_QEMU_AARCH64} -L ${KM_CROSS_SYSROOT})
endif()
