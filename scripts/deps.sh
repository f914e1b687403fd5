#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing Kaleidomist needs,
# then the browser tests' npm packages (tests/web, from its package-lock.json).
# Safe to run again: it only installs what is missing. Needs root (or sudo)
# for the Debian packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build and test
  cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev binutils
  # the stand-in host program
  libpng-dev libgif-dev libimagequant-dev libavformat-dev libavcodec-dev libavutil-dev libyuv-dev
  libsdl2-dev libcli11-dev
  # the sandbox foreign plug-ins run in
  libseccomp-dev
  libegl1 libgl1-mesa-dri
  # the tests read videos back with libswscale and animated WebP with libwebp
  libswscale-dev libwebp-dev
  # the 32-bit Windows DLL and running it under Wine
  g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32
  # the 64-bit ARM Linux build and running it under emulation, and the host
  # program's libraries for arm64 (multiarch)
  g++-aarch64-linux-gnu qemu-user
  libpng-dev:arm64 libgif-dev:arm64 libimagequant-dev:arm64 libavformat-dev:arm64
  libavcodec-dev:arm64 libavutil-dev:arm64 libyuv-dev:arm64 libsdl2-dev:arm64 pkgconf:arm64
  libseccomp-dev:arm64
  libbenchmark-dev:arm64
  # tools the tests and benchmarks read files with
  ffmpeg
  # the toolkit's API documentation (the optional docs target)
  doxygen
  # the manual page's test renders it with man -l
  man-db
  # the WebAssembly build and its page, and the browser it is tested in
  emscripten nodejs chromium
  # release packages (scripts/release.sh): zips, Debian packages with their
  # dependencies worked out, Debian's package checker, and a second clock for
  # the check that two builds are the same bytes
  zip dpkg-dev file lintian faketime
)

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  # wine32 is an i386 package; NAME:arm64 are arm64 ones; the rest are native.
  name=$p
  [[ $p == wine32 ]] && name=wine32:i386
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Debian's nodejs comes without npm (NodeSource's has it built in).
command -v npm >/dev/null || missing+=(npm)

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "deps: every Debian package is installed"
else
  echo "deps: installing ${missing[*]}"
  for arch in i386 arm64; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
    fi
  done
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q \
    "${missing[@]}"
fi

# The browser tests' packages, exactly as locked; again only when the lock
# file has changed since the last install.
web=tests/web
if [[ ! -f $web/node_modules/.package-lock.json || $web/package-lock.json -nt $web/node_modules/.package-lock.json ]]; then
  echo "deps: npm ci in $web"
  npm ci --prefix "$web" --no-audit --no-fund
else
  echo "deps: the npm packages in $web are installed"
fi
