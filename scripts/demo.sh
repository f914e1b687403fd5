#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything, then has the stand-in host render three seconds of the
# fountain: an animated GIF drawn by the plug-in as a player loads it, and a
# contact sheet of the same run, both in build/demo/.
# KM_BUILD_DIR picks another build directory (default build/default).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/settings.sh

build=${KM_BUILD_DIR:-build/default}
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" -j "$jobs"

host=$build/bin/kaleidomist
out=build/demo
mkdir -p "$out"

# Three seconds at 50 frames a second, the fastest a GIF plays (its delays
# are hundredths of a second, and browsers slow anything under 2 to 10), so
# 150 frames. The host prints the clock
# reading the plug-in seeded itself from; the sheet repeats that run with the
# built-in library (--seed), so both show the same fountain.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$host" render --fps 50 --duration 3s -o "$out/fountain.gif" 2>"$log"; then
  cat "$log" >&2
  exit 1
fi
cat "$log"
seed=$(sed -n 's/^seed \([0-9][0-9]*\) .*/\1/p' "$log" | head -n 1)
"$host" render --fps 50 --duration 3s --sheet --seed "$seed" -o "$out/fountain-sheet.png"

echo
echo "plug-in:       $build/bin/kaleidomist.so"
echo "animation:     $out/fountain.gif"
echo "contact sheet: $out/fountain-sheet.png"
echo "watch it live: $host play"
