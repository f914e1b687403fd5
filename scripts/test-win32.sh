#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the 32-bit Windows DLL with mingw-w64 (preset win32, warnings as
# errors) and runs its tests under Wine: the unit tests as 32-bit Windows
# code, the checks of the DLL's exports, imports, version resource and code,
# and the Win32 test host that loads the DLL and replays the recorded frames.
# Then the build is installed into a staging directory (DESTDIR), which must
# hold exactly the DLL and the development files, and the C host, compiled by
# mingw-w64 as strict C99 against the installed C header, replays the
# recorded frames through the installed DLL. The Wine prefix is the one the
# Windows stages share (scripts/settings.sh). Exits non-zero when anything
# fails.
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
export WINEPREFIX=$wine_prefix
export WINEDEBUG=-all

cmake --preset win32 -DKM_WERROR=ON -DKM_WINE_PREFIX="$WINEPREFIX"
cmake --build --preset win32 -j "$jobs"
cmake -DPREFIX="$WINEPREFIX" -DWINE="$(command -v wine)" -P tests/win32/wine_prefix.cmake

status=0
ctest --preset win32 -j "$jobs" || status=$?

if ((status == 0)); then
  stage=$build/install-test
  rm -rf "$stage"
  DESTDIR=$PWD/$stage cmake --install "$build" --component runtime >/dev/null
  runtime=$(cd "$stage" && find . -type f | sed 's|^\./||')
  DESTDIR=$PWD/$stage cmake --install "$build" >/dev/null
  prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
  prefix=${prefix#/}
  expected_runtime="$prefix/bin/kaleidomist.dll"
  if [[ $runtime != "$expected_runtime" ]]; then
    echo "test-win32: the runtime component installs [$runtime]; expected only $expected_runtime" >&2
    status=1
  fi
  for file in "$prefix"/include/kaleidomist/plugin/kaleidomist_plugin.h "$prefix"/lib/libkaleidomist.a \
              "$prefix"/lib/pkgconfig/kaleidomist.pc "$prefix"/lib/cmake/Kaleidomist/KaleidomistConfig.cmake; do
    if [[ ! -f $stage/$file ]]; then
      echo "test-win32: the install has no $file" >&2
      status=1
    fi
  done
  i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -pedantic-errors -Werror \
    -I"$stage/$prefix/include/kaleidomist" tests/c_host/c_host.c -o "$stage/c_host.exe"
  wine "$stage/c_host.exe" "Z:$PWD/$stage/$expected_runtime" "Z:$PWD/$build/tests/recorded_runs.txt" ||
    status=1
fi
# Let this prefix's wineserver finish and exit rather than linger after us.
wineserver -w || true
exit "$status"
