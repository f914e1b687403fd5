#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test suite, in five stages: the native release build
# with warnings as errors (preset check, in build/check, so the everyday
# build/default is left as it is), the debug build under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each scripts/test-*.sh: the clang build,
# the 32-bit Windows build under Wine, the aarch64 build under qemu-user, the
# fuzz targets and the WebAssembly page in headless Chromium. Exits non-zero
# when any test fails.
#
# Settings (environment), read by every script (scripts/settings.sh):
#   KM_JOBS  parallel jobs (default: the CPUs this process may use)
#   CI=true  a stage whose tools are missing fails instead of skipping
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/settings.sh

step() { printf '\n== %s\n' "$*"; }

# The build trees, the shared Wine prefix and the release check's two copies
# take about 2 GB together; say so before starting rather than fail late.
mkdir -p build
free_kb=$(df -Pk build | awk 'NR == 2 {print $4}')
if ((free_kb < 3 * 1024 * 1024)); then
  echo "test: only $((free_kb / 1024)) MB free for build/; the whole run needs about 2 GB" >&2
fi

step "native release build and tests"
cmake --preset check
cmake --build --preset check -j "$jobs"
ctest --preset check -j "$jobs"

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
