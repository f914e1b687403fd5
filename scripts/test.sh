#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test suite: the native release build, the debug build
# under AddressSanitizer and UndefinedBehaviorSanitizer, both with warnings as
# errors, then each scripts/test-*.sh (the 32-bit Windows build under Wine, the
# aarch64 build under qemu-user, the fuzz targets). Exits non-zero when any
# test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
step() { printf '\n== %s\n' "$*"; }

step "native release build and tests"
cmake --preset default -DKM_WERROR=ON
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

step "debug build with sanitizers"
cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"

for extra in scripts/test-*.sh; do
  [[ -e $extra ]] || continue
  step "$extra"
  bash "$extra"
done

step "all test suites passed"
