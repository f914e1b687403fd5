#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the WebAssembly preset (the core, the web page and the unit tests,
# warnings as errors), runs the unit tests under Node.js, the tests of the
# page's modules and of its server, and then the browser tests: the page
# served from 127.0.0.1 in headless Chromium, replaying the
# recorded frames, compared with a frame of the native host program, driven
# by its keys and resized. Prints the page's frame time at 1920x1080 and
# leaves a screenshot of the page in build/wasm/web-tests/page.png.
# Chromium: $KM_CHROMIUM, else chromium on PATH. Exits non-zero when anything
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/settings.sh

for tool in emcc node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-web: $tool is missing; scripts/deps.sh installs emscripten, Node.js and npm" >&2
    exit 1
  fi
done
if [[ -z ${KM_CHROMIUM:-} ]] && ! command -v chromium >/dev/null; then
  echo "test-web: no chromium on PATH; scripts/deps.sh installs it, or set KM_CHROMIUM" >&2
  exit 1
fi

out=build/wasm/web-tests

cmake --preset wasm -DKM_WERROR=ON
cmake --build --preset wasm -j "$jobs"
ctest --preset wasm -j "$jobs"
# The page's modules and its server under Node.js: every tests/web/*_test.mjs
# but the browser's.
units=()
for unit in tests/web/*_test.mjs; do [[ $unit == */browser_test.mjs ]] || units+=("$unit"); done
node --test "${units[@]}"

# The native frames the page must equal: the host program's, as built by the
# check preset (scripts/test.sh has built it already). The page's trails are
# the host's --keep.
native_program=build/check/bin/kaleidomist
if [[ ! -x $native_program ]]; then
  cmake --preset check
  cmake --build --preset check -j "$jobs" --target kaleidomist_host
fi
native=()
while read -r seed frame size background; do
  png=$out/native-$seed-$frame-$size-$background.png
  case $background in
    trails) fill=(--keep) ;;
    *) fill=(--background "$background") ;;
  esac
  "$native_program" render --seed "$seed" --size "$size" --frames "$frame" \
    "${fill[@]}" -o "$png" >/dev/null
  native+=(--native "$seed,$frame,$size,$background,$png")
done <<'FRAMES'
1766400000 800 1920x1080 black
20251222 150 333x250 checker
20251222 120 320x240 trails
20251222 30000 320x240 black
FRAMES

if [[ ! -d tests/web/node_modules ]]; then
  npm ci --prefix tests/web --no-audit --no-fund
fi
node tests/web/browser_test.mjs --site build/wasm/site --goldens "$out/frame_goldens.json" \
  "${native[@]}" --screenshot "$out/page.png" --bench
