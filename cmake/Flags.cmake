# SPDX-License-Identifier: MIT
# Compiler settings shared by every target.
#
# The visual's results are exact to the bit, so floating point must round every
# operation to double in the order the source writes it:
#   -ffp-contract=off  no fused multiply-add, on any target
#   -fno-math-errno    sqrt() compiles to the correctly rounded instruction
#   -msse2 -mfpmath=sse on 32-bit x86: SSE2 doubles, never x87 extended precision
# Fast-math is never enabled.

# -fno-fast-math comes first: it turns errno-setting maths back on, which
# would leave a library call behind every sqrt.
# The target processor is read from the compiler's own predefined macros, not
# from CMAKE_SYSTEM_PROCESSOR or the pointer size: Emscripten, for one, calls
# its 32-bit WebAssembly target "x86".
include(CheckCXXSourceCompiles)
function(km_check_target var condition)
  check_cxx_source_compiles("#if !(${condition})\n#error not this target\n#endif\nint main() { return 0; }" ${var})
endfunction()
km_check_target(KM_TARGET_X86 "defined(__x86_64__) || defined(__i386__)")
km_check_target(KM_TARGET_I386 "defined(__i386__)")
km_check_target(KM_TARGET_AARCH64 "defined(__aarch64__)")

set(KM_FP_FLAGS -fno-fast-math -ffp-contract=off -fno-math-errno)
if(KM_TARGET_I386)
  list(APPEND KM_FP_FLAGS -msse2 -mfpmath=sse)
endif()
# GCC's vectoriser (12 here) turns a product plus-or-minus pattern such as a
# turn's c * x - s * y, c * y + s * x into vfmaddsub even with
# -ffp-contract=off, whenever the target has FMA (-march=native on an AVX2 or
# AVX-512 machine; -mno-fma does not help once AVX-512 is on). Without the
# vectoriser nothing is fused; the toolkit's own SIMD forms are intrinsics and
# are not affected.
km_check_target(KM_TARGET_FMA "defined(__FMA__) || defined(__AVX512F__)")
if(KM_TARGET_X86 AND KM_TARGET_FMA AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND KM_FP_FLAGS -fno-tree-vectorize)
endif()

# Exceptions: GCC keeps -ftrapping-math on, so it never adds a floating-point
# exception the source does not raise (a host may have them unmasked). clang
# by default assumes no one looks, and folds, say, a product of lanes masked
# to 0 into the unmasked product, which raises invalid for -inf * 0; maytrap
# forbids that and nothing else. WebAssembly has no exceptions to keep.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT EMSCRIPTEN)
  list(APPEND KM_FP_FLAGS -ffp-exception-behavior=maytrap)
endif()

set(KM_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wcast-align
    -Wold-style-cast -Wnon-virtual-dtor -Wundef)
if(KM_WERROR)
  list(APPEND KM_WARNING_FLAGS -Werror)
endif()

add_compile_options(${KM_FP_FLAGS})

if(KM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Library code: warnings, hidden symbols, no exceptions or RTTI (the plug-in
# needs nothing of the C++ runtime).
function(km_library_flags target)
  target_compile_options(${target} PRIVATE ${KM_WARNING_FLAGS} -fno-exceptions -fno-rtti)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
endfunction()

# Programs around the library (tests, host, benchmarks): warnings only. Clang's
# -Wconversion also warns of every signed index into a container, which GCC's
# leaves to -Wsign-conversion; the programs get GCC's set from either compiler
# (the library keeps clang's stricter one).
function(km_program_flags target)
  target_compile_options(${target} PRIVATE ${KM_WARNING_FLAGS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wno-sign-conversion)
  endif()
endfunction()
