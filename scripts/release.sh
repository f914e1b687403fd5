#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release packages into dist/ (an earlier run's are replaced):
#
#   kaleidomist-VERSION-windows-x86.zip      the DLL for players, README.txt,
#                                            LICENSE.txt, the C header
#   kaleidomist-VERSION-linux-x86_64.tar.gz  everything a Linux install has
#   kaleidomist_VERSION-1_amd64.deb          the program and the plug-in
#   libkaleidomist-dev_VERSION-1_amd64.deb   what programs build against
#   ... the same three for arm64
#   kaleidomist-VERSION-web.zip              the web page, for any static host
#   SHA256SUMS                               over all of them
#
# Each target builds in its own directory, build/release-TARGET, with the
# preset of that name; a developer's build/default is left alone. The same
# commit gives the same bytes, wherever and whenever it is built: the time
# written into the packages is the last commit's (SOURCE_DATE_EPOCH, unless
# it is set already), the binaries carry no build paths, and archives are
# sorted, with fixed times and root as the owner.
#
# Usage: scripts/release.sh [--out DIR] [TARGET...]
#   TARGET: windows-x86, linux-x86_64, linux-arm64, web (default: all four)
#   --out DIR: write there instead of dist/
# KM_JOBS sets the build's parallel jobs (default: every CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

all_targets=(windows-x86 linux-x86_64 linux-arm64 web)
usage() { sed -n 's/^# \{0,1\}//; /^Usage:/,/^KM_JOBS/p' "$0"; }
fail() { echo "release: $*" >&2; exit 1; }

out=dist
targets=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --out) [[ $# -ge 2 ]] || fail "--out needs a directory"; out=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    -*) usage >&2; fail "unknown option $1" ;;
    *)
      [[ " ${all_targets[*]} " == *" $1 "* ]] || fail "unknown target '$1' (targets: ${all_targets[*]})"
      targets+=("$1"); shift ;;
  esac
done
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")

for tool in cmake cpack ninja zip tar gzip sha256sum dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || fail "$tool is missing; scripts/deps.sh installs it"
done

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) \
    || fail "not a git checkout: set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)"
fi
if [[ -n $(git status --porcelain --untracked-files=no 2>/dev/null) ]]; then
  echo "release: warning: the working tree has changes that are not committed;" \
    "these packages are not the last commit's" >&2
fi
export SOURCE_DATE_EPOCH
# Times in zip entries are local times; names sort the same everywhere.
export TZ=UTC LC_ALL=C
umask 022
jobs=${KM_JOBS:-$(nproc)}

mkdir -p "$out"
out=$(cd "$out" && pwd)
# packages: the release packages in $out, one a line, in name order.
packages() {
  (cd "$out" && shopt -s nullglob &&
    for f in kaleidomist-*.zip kaleidomist-*.tar.gz kaleidomist_*.deb libkaleidomist-dev_*.deb; do
      echo "$f"
    done | sort)
}
# An earlier run's packages go; anything else there is left alone.
packages | (cd "$out" && xargs -r rm -f --) && rm -f "$out/SHA256SUMS"

step() { printf '\n== release: %s\n' "$*"; }

# configure_and_build TARGET: the preset release-TARGET in build/release-TARGET.
configure_and_build() {
  cmake --preset "release-$1" >/dev/null
  cmake --build --preset "release-$1" -j "$jobs"
}

# version BUILD_DIR: the project's version as the build was configured with.
version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

# fresh_stage BUILD_DIR NAME: an empty BUILD_DIR/stage/NAME, printed.
fresh_stage() {
  rm -rf "$1/stage"
  mkdir -p "$1/stage/$2"
  echo "$1/stage/$2"
}

# normalise DIR: the release's time on everything, and the same modes
# whatever the builder's umask (programs and folders 755, the rest 644).
normalise() {
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -exec sh -c 'for f; do if [ -x "$f" ]; then chmod 755 "$f"; else chmod 644 "$f"; fi; done' sh {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# pack_zip STAGE_PARENT NAME OUTPUT: NAME/ and all below it, in name order,
# without the Unix owner and time fields (-X).
pack_zip() {
  normalise "$1/$2"
  (cd "$1" && find "$2" -print | sort | zip -X -9 -q -@ "$3")
}

# pack_tar STAGE_PARENT NAME OUTPUT: NAME/ as a gzipped tar, in name order,
# owned by root, without the gzip header's name and time (-n).
pack_tar() {
  normalise "$1/$2"
  tar -C "$1" --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner -cf - "$2" | gzip -9 -n >"$3"
}

# to_crlf FILE: Windows line ends, so Notepad on older Windows shows the lines.
to_crlf() { sed 's/\r$//; s/$/\r/' "$1"; }

release_windows() {
  local build=build/release-windows-x86
  configure_and_build windows-x86
  local v; v=$(version "$build")
  local name=kaleidomist-$v-windows-x86
  local stage; stage=$(fresh_stage "$build" "$name")
  # The DLL and the C header for players as the install rules place them.
  local installed=$root/$build/stage/installed
  cmake --install "$build" --prefix "$installed" >/dev/null
  cp "$installed/bin/kaleidomist.dll" "$stage/"
  local header=include/kaleidomist/plugin/kaleidomist_plugin.h
  mkdir -p "$stage/$(dirname "$header")"
  cp "$installed/$header" "$stage/$header"
  rm -rf "$installed"
  to_crlf LICENSE >"$stage/LICENSE.txt"
  # The template's first line is its licence line, not for players.
  sed "1{/SPDX-License-Identifier/d}; s/@VERSION@/$v/" cmake/packaging/README-windows.txt >"$stage/README.tmp"
  to_crlf "$stage/README.tmp" >"$stage/README.txt"
  rm "$stage/README.tmp"
  pack_zip "$build/stage" "$name" "$out/$name.zip"
}

# release_linux ARCH: the Debian packages through CPack and the tarball of the
# same install.
release_linux() {
  local build=build/release-linux-$1
  configure_and_build "linux-$1"
  local v; v=$(version "$build")
  rm -rf "$build/packages"
  (cd "$build" && cpack -G DEB >/dev/null)
  cp "$build"/packages/*.deb "$out/"
  local name=kaleidomist-$v-linux-$1
  local stage; stage=$(fresh_stage "$build" "$name")
  cmake --install "$build" --prefix "$root/$stage" --strip >/dev/null
  pack_tar "$build/stage" "$name" "$out/$name.tar.gz"
}

release_web() {
  local build=build/release-web
  configure_and_build web
  local v; v=$(version "$build")
  local name=kaleidomist-$v-web
  local stage; stage=$(fresh_stage "$build" "$name")
  cp -R "$build/site/." "$stage/"
  pack_zip "$build/stage" "$name" "$out/$name.zip"
}

start=$SECONDS
for target in "${targets[@]}"; do
  step "$target"
  case $target in
    windows-x86) release_windows ;;
    linux-x86_64) release_linux x86_64 ;;
    linux-arm64) release_linux arm64 ;;
    web) release_web ;;
  esac
done

mapfile -t made < <(packages)
(cd "$out" && sha256sum -- "${made[@]}" >SHA256SUMS)
step "done in $((SECONDS - start)) s: $out"
for f in "${made[@]}" SHA256SUMS; do printf '  %10d  %s\n' "$(stat -c %s "$out/$f")" "$f"; done
