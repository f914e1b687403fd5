#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library, the tests and the host with clang (preset clang,
# warnings as errors) and runs the native test suites once, so that code
# which only one compiler warns about or miscompiles is caught. Exits non-zero
# when the build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/settings.sh

if ! command -v clang++ >/dev/null; then
  echo "test-clang: clang++ is missing; scripts/deps.sh installs clang" >&2
  exit 1
fi

cmake --preset clang
cmake --build --preset clang -j "$jobs"
ctest --preset clang -j "$jobs"
