#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the web page (preset wasm) and serves it on 127.0.0.1, printing the
# address to open. Options go to the server: --port N (default 8000; 0 takes
# any free port). Works offline: the page is only the built files.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v emcc >/dev/null || ! command -v node >/dev/null; then
  echo "serve-web: emscripten and Node.js are needed; scripts/deps.sh installs them" >&2
  exit 1
fi

if [[ ! -f build/wasm/build.ninja ]]; then
  cmake --preset wasm >/dev/null
fi
cmake --build --preset wasm --target km_web
exec node scripts/serve-web.mjs build/wasm/site "$@"
