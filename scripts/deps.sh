#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kaleidomist needs.
# Safe to run again: it only installs what is missing. Needs root (or sudo).
set -euo pipefail

packages=(
  # build and test
  cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev binutils
  # the stand-in host program
  libpng-dev libgif-dev libimagequant-dev libswscale-dev libavutil-dev libsdl2-dev libcli11-dev
  libegl1 libgl1-mesa-dri
  # the 32-bit Windows DLL and running it under Wine
  g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32
  # tools the tests and benchmarks read files with
  ffmpeg
)

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  # wine32 is an i386 package; the rest are native.
  name=$p
  [[ $p == wine32 ]] && name=wine32:i386
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "deps: everything is installed"
  exit 0
fi

echo "deps: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q \
  "${missing[@]}"
