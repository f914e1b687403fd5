#!/usr/bin/env bash
# Builds the plug-in and shows what it exports.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
echo "plug-in: build/default/bin/kaleidomist.so"
nm -D --defined-only build/default/bin/kaleidomist.so
