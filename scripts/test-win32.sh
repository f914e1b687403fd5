#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the 32-bit Windows DLL with mingw-w64 (preset win32, warnings as
# errors) and runs its tests under Wine: the unit tests as 32-bit Windows
# code, the checks of the DLL's exports, imports, version resource and code,
# and the Win32 test host that loads the DLL and replays the recorded frames.
# The Wine prefix is created inside the build directory. Exits non-zero when
# anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/settings.sh

for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-windres wine wineboot wineserver; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-win32: $tool is missing; scripts/deps.sh installs mingw-w64 and Wine" >&2
    exit 1
  fi
done

build=build/win32
export WINEPREFIX=$PWD/$build/wineprefix
export WINEDEBUG=-all

cmake --preset win32 -DKM_WERROR=ON
cmake --build --preset win32 -j "$jobs"
cmake -DPREFIX="$WINEPREFIX" -DWINE="$(command -v wine)" -P tests/win32/wine_prefix.cmake

status=0
ctest --preset win32 -j "$jobs" || status=$?
# Let this prefix's wineserver finish and exit rather than linger after us.
wineserver -w || true
exit "$status"
