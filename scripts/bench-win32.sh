#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the visual's frames in the 32-bit Windows build under Wine: builds
# preset win32-bench (the DLL and km_frame_bench.exe, made of the same
# objects) and runs the frame benchmark with every glow disc path and with
# the DLL itself, loaded as a player loads it. Arguments go to
# km_frame_bench (--frames N, --repeats N). Pin it to a quiet core for figures
# worth comparing, e.g. taskset -c 3 scripts/bench-win32.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/settings.sh

for tool in i686-w64-mingw32-g++-posix wine wineboot wineserver; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench-win32: $tool is missing; scripts/deps.sh installs mingw-w64 and Wine" >&2
    exit 1
  fi
done

build=build/win32-bench
export WINEPREFIX=$wine_prefix
export WINEDEBUG=-all

cmake --preset win32-bench >/dev/null
cmake --build --preset win32-bench -j "$jobs" --target km_frame_bench kaleidomist
cmake -DPREFIX="$WINEPREFIX" -DWINE="$(command -v wine)" -P tests/win32/wine_prefix.cmake
status=0
wine "$build/bin/km_frame_bench.exe" --plugin "Z:$PWD/$build/bin/kaleidomist.dll" "$@" || status=$?
wineserver -w || true
exit "$status"
