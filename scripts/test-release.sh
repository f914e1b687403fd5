#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the release packages (scripts/release.sh) for the Windows zip and
# the x86-64 Linux packages:
#   - built twice from two copies of this tree in different directories, the
#     second under another clock (faketime), they are the same bytes (equal
#     SHA256SUMS);
#   - lintian, Debian's package checker, finds no error in the .deb files,
#     and no warning but the explained ones below;
#   - the packages hold what they should, and the program from the tarball
#     finds its plug-in where the tarball put it;
#   - a player in C built against the zip's header alone loads the zip's DLL
#     under Wine and replays the recorded frames.
# The arm64 packages and the web zip are left to a whole release run by hand
# (scripts/release.sh twice), which takes longer than this suite should on
# two cores. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/settings.sh

for tool in faketime lintian wine i686-w64-mingw32-gcc; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-release: $tool is missing; scripts/deps.sh installs it" >&2
    exit 1
  fi
done

targets=(windows-x86 linux-x86_64)
check=$root/build/release-check
rm -rf "$check"
mkdir -p "$check"

# Both runs get the time of this tree's last commit; the copies are no git
# checkouts, and git must not find this one above them.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
export GIT_CEILING_DIRECTORIES=$check

# copy_tree DIR: the files git knows of (tracked or not ignored), as they are
# in the working tree now.
copy_tree() {
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -C "$1" -xf -
}

one=$check/one/kaleidomist
two=$check/second/place/with-a-longer-name
copy_tree "$one"
copy_tree "$two"

echo "test-release: first build in $one"
"$one/scripts/release.sh" --out "$check/dist-one" "${targets[@]}" >"$check/one.log" 2>&1 ||
  { tail -30 "$check/one.log"; exit 1; }
echo "test-release: second build in $two, with the clock 400 days on"
faketime -f '+400d' "$two/scripts/release.sh" --out "$check/dist-two" "${targets[@]}" \
  >"$check/two.log" 2>&1 || { tail -30 "$check/two.log"; exit 1; }

status=0
fail() { echo "test-release: $*" >&2; status=1; }

if cmp -s "$check/dist-one/SHA256SUMS" "$check/dist-two/SHA256SUMS"; then
  echo "test-release: both builds are the same bytes:"
  sed 's/^/  /' "$check/dist-one/SHA256SUMS"
else
  diff "$check/dist-one/SHA256SUMS" "$check/dist-two/SHA256SUMS" >&2 || true
  fail "the two builds differ (the files are in $check/dist-one and dist-two)"
fi

dist=$check/dist-one
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$one/build/release-linux-x86_64/CMakeCache.txt")

# What each package must hold (one path a line, as its archive lists it).
expect_member() { # ARCHIVE LISTING PATH
  grep -qxF -- "$3" <<<"$2" || fail "$1 has no $3"
}
zip=kaleidomist-$version-windows-x86.zip
listing=$(unzip -Z1 "$dist/$zip")
for f in kaleidomist.dll README.txt LICENSE.txt include/kaleidomist/plugin/kaleidomist_plugin.h; do
  expect_member "$zip" "$listing" "kaleidomist-$version-windows-x86/$f"
done

# A player's view of the zip: the C host, built by mingw against the zip's
# header alone, loads the zip's DLL under Wine and replays the recorded frames.
player=$check/player
mkdir -p "$player"
unzip -q -o "$dist/$zip" -d "$player"
released=$player/kaleidomist-$version-windows-x86
g++ -std=c++17 -I"$root" tests/c_host/recorded_runs.cpp -o "$player/recorded_runs"
"$player/recorded_runs" "$player/recorded_runs.txt"
i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -pedantic-errors -Werror \
  -I"$released/include/kaleidomist" tests/c_host/c_host.c -o "$player/c_host.exe"
export WINEPREFIX=$wine_prefix WINEDEBUG=-all
cmake -DPREFIX="$WINEPREFIX" -DWINE="$(command -v wine)" -P tests/win32/wine_prefix.cmake
wine "$player/c_host.exe" "Z:$released/kaleidomist.dll" "Z:$player/recorded_runs.txt" ||
  fail "the released DLL, loaded by the C host under Wine, did not replay the recorded frames"
wineserver -w || true

deb=kaleidomist_${version}-1_amd64.deb
listing=$(dpkg-deb -c "$dist/$deb" | awk '{print $NF}')
for f in ./usr/bin/kaleidomist ./usr/lib/x86_64-linux-gnu/kaleidomist/kaleidomist.so \
  ./usr/share/doc/kaleidomist/copyright ./usr/share/doc/kaleidomist/changelog.Debian.gz \
  ./usr/share/man/man1/kaleidomist.1.gz ./usr/share/bash-completion/completions/kaleidomist; do
  expect_member "$deb" "$listing" "$f"
done
dev=libkaleidomist-dev_${version}-1_amd64.deb
listing=$(dpkg-deb -c "$dist/$dev" | awk '{print $NF}')
for f in ./usr/include/kaleidomist/raster/raster.h ./usr/lib/x86_64-linux-gnu/libkaleidomist.a \
  ./usr/lib/x86_64-linux-gnu/pkgconfig/kaleidomist.pc \
  ./usr/lib/x86_64-linux-gnu/cmake/Kaleidomist/KaleidomistConfig.cmake \
  ./usr/share/doc/libkaleidomist-dev/copyright; do
  expect_member "$dev" "$listing" "$f"
done
depends=$(dpkg-deb -f "$dist/$deb" Depends)
[[ $depends == *libc6* && $depends == *libpng16-16* ]] ||
  fail "$deb depends on '$depends', not on the libraries the program links"

# The tarball unpacked anywhere: the program finds the plug-in beside it.
unpacked=$check/unpacked
mkdir -p "$unpacked"
tar -C "$unpacked" -xzf "$dist/kaleidomist-$version-linux-x86_64.tar.gz"
"$unpacked/kaleidomist-$version-linux-x86_64/bin/kaleidomist" inspect >"$check/inspect.txt" ||
  fail "the program from the tarball cannot inspect its own plug-in (see $check/inspect.txt)"

# lintian. Explained warnings:
#   initial-upload-closes-no-bugs  the packages are not uploaded to Debian, so
#                                  there is no request-for-packaging bug to close
explained=(initial-upload-closes-no-bugs)
report=$check/lintian.txt
lintian --fail-on error "$dist"/*.deb >"$report" 2>&1 || fail "lintian found errors:"
unexplained=$(grep -E '^[EW]: ' "$report" | grep -vE ": ($(IFS='|'; echo "${explained[*]}"))( |$)" || true)
if [[ -n $unexplained ]]; then
  echo "$unexplained" >&2
  fail "lintian: the warnings above are not explained"
fi
echo "test-release: lintian:"
grep -E '^[EW]: ' "$report" | sed 's/^/  /' || echo "  nothing"

if [[ $status -eq 0 ]]; then
  echo "test-release: the release packages are reproducible and well formed"
fi
exit "$status"
