#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the library, the plug-in and every test for 64-bit ARM Linux
# (aarch64, preset arm64, warnings as errors) and runs the tests under
# qemu-user: the unit suite with the golden frames, the glow disc paths
# (NEON and the literal form) against each other, the 100,000-frame run
# against the checksums recorded on x86-64, the loaded plug-in; then the
# cross-built host program renders a run that must match, byte for byte, the
# native program's (build/check's, which scripts/test.sh builds first). Timing under qemu means
# nothing; the benchmarks (preset arm64-bench) are built here, to be run on a
# real ARM machine.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/settings.sh

for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-arm64: $tool is missing; scripts/deps.sh installs g++-aarch64-linux-gnu and qemu-user" >&2
    exit 1
  fi
done

# The soak's 200,000 frames take minutes under emulation; 40,000 still pass
# its steady state many times over. The 100,000-frame checksum run is
# separate and runs in full.
export KM_SOAK_FRAMES=${KM_SOAK_FRAMES:-40000}

cmake --preset arm64 -DKM_WERROR=ON
cmake --build --preset arm64 -j "$jobs"
ctest --preset arm64 -j "$jobs"

# The install: the program, the plug-in and the static library as aarch64
# code, with the headers and package files beside them.
stage=$PWD/build/arm64/install-test
rm -rf "$stage"
DESTDIR=$stage cmake --install build/arm64 >/dev/null
prefix=$stage$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/arm64/CMakeCache.txt)
libdir=$prefix/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' build/arm64/CMakeCache.txt)
for file in "$prefix/bin/kaleidomist" "$libdir/kaleidomist/kaleidomist.so" "$libdir/libkaleidomist.a" \
            "$prefix/include/kaleidomist/raster/raster.h" "$libdir/pkgconfig/kaleidomist.pc" \
            "$libdir/cmake/Kaleidomist/KaleidomistConfig.cmake"; do
  if [[ ! -f $file ]]; then
    echo "test-arm64: the install has no ${file#"$stage"}" >&2
    exit 1
  fi
done
for file in "$prefix/bin/kaleidomist" "$libdir/kaleidomist/kaleidomist.so" "$libdir/libkaleidomist.a"; do
  if readelf -h "$file" | grep -E '^ *Machine:' | grep -qv AArch64; then
    echo "test-arm64: ${file#"$stage"} holds code for another machine" >&2
    exit 1
  fi
done
echo "test-arm64: the install holds the aarch64 program, plug-in and library, headers and package files"

# The host program, as a user on an ARM machine runs it (--seed uses the
# library built into the program). Its end-to-end tests start it as a child
# process, which qemu-user cannot do, so they run natively only.
out=build/arm64/smoke
mkdir -p "$out"
render=(render --seed 1766400000 --size 320x240 --frames 150 --sheet)
prefix=$(sed -n 's/^KM_QEMU_PREFIX:PATH=//p' build/arm64/CMakeCache.txt)
qemu-aarch64 -L "$prefix" build/arm64/bin/kaleidomist "${render[@]}" -o "$out/sheet-arm64.png"
native=build/check/bin/kaleidomist
if [[ -x $native ]]; then
  "$native" "${render[@]}" -o "$out/sheet-native.png"
  if ! cmp "$out/sheet-arm64.png" "$out/sheet-native.png"; then
    echo "test-arm64: the aarch64 host program drew a different contact sheet from the native one" >&2
    exit 1
  fi
  echo "test-arm64: the aarch64 and native contact sheets are the same bytes"
else
  skip_or_fail "test-arm64: no native program at $native (scripts/test.sh builds it first), so the contact sheets are not compared"
fi

# The benchmarks build for aarch64 too; a short run proves they start.
cmake --preset arm64-bench -DKM_WERROR=ON
cmake --build --preset arm64-bench -j "$jobs"
qemu-aarch64 -L "$prefix" build/arm64-bench/bin/km_bench \
  --benchmark_filter='FillGlowDisc/r2/whole' --benchmark_min_time=0.001 >/dev/null
