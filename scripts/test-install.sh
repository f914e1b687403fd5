#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library without the host program (preset default with
# KM_BUILD_HOST=OFF, warnings as errors), installs it into a staging
# directory (DESTDIR) and builds against the installed tree alone, as a
# developer and a player author would:
#   - the installed files are exactly the expected ones, each in its install
#     component (runtime, development), and no private header among them;
#   - tests/consumer, an outside CMake project, finds the package with
#     find_package(Kaleidomist 1.0 REQUIRED), builds the toolkit example
#     against Kaleidomist::core and compiles every installed header on its own
#     as C++17;
#   - the same example built with pkg-config --cflags --libs kaleidomist;
#     both draw the recorded picture;
#   - the installed C header compiles alone as C89 and C++98, and the C host
#     (tests/c_host) compiled as strict C99 against it replays the recorded
#     frames through the installed plug-in;
#   - the README shows the example exactly as the file is;
#   - the docs target (Doxygen over the public headers) builds without a
#     warning;
#   - an absolute CMAKE_INSTALL_LIBDIR (/usr/lib64) gives the host program
#     ../lib64/kaleidomist as the way to its plug-in, and kaleidomist.pc the
#     absolute library directory.
# Everything lands in build/install-test/. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "test-install: $*" >&2
  exit 1
}
for tool in gcc g++ pkg-config sha256sum doxygen; do
  command -v "$tool" >/dev/null || fail "$tool is missing; scripts/deps.sh installs it"
done

jobs=$(nproc)
out=$PWD/build/install-test
build=$out/library
stage=$out/stage
rm -rf "$stage" "$out/consumer" "$out/lib64"
mkdir -p "$out"

# --- The library-only build, installed --------------------------------------
cmake --preset default -B "$build" -DKM_BUILD_HOST=OFF -DKM_BUILD_TESTS=OFF -DKM_WERROR=ON \
  -DCMAKE_INSTALL_PREFIX=/usr/local >/dev/null
cmake --build "$build" -j "$jobs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build/CMakeCache.txt"

installed_files() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }
for component in runtime development; do
  DESTDIR=$out/component-$component cmake --install "$build" --component "$component" >/dev/null
done
DESTDIR=$stage cmake --install "$build" >/dev/null

# Every file, and the component it belongs to. Nothing may be left to the
# unnamed component, which no package would pick up.
expected=$(sort <<'FILES'
usr/local/include/kaleidomist/plugin/kaleidomist_plugin.h development
usr/local/include/kaleidomist/plugin/module.h development
usr/local/include/kaleidomist/raster/color.h development
usr/local/include/kaleidomist/raster/raster.h development
usr/local/include/kaleidomist/raster/surface.h development
usr/local/include/kaleidomist/scene/scene.h development
usr/local/include/kaleidomist/signal/signal.h development
usr/local/lib/cmake/Kaleidomist/KaleidomistConfig.cmake development
usr/local/lib/cmake/Kaleidomist/KaleidomistConfigVersion.cmake development
usr/local/lib/cmake/Kaleidomist/KaleidomistTargets-release.cmake development
usr/local/lib/cmake/Kaleidomist/KaleidomistTargets.cmake development
usr/local/lib/kaleidomist/kaleidomist.so runtime
usr/local/lib/libkaleidomist.a development
usr/local/lib/pkgconfig/kaleidomist.pc development
usr/local/share/doc/kaleidomist/changelog.Debian.gz runtime
usr/local/share/doc/kaleidomist/changelog.gz runtime
usr/local/share/doc/kaleidomist/copyright runtime
usr/local/share/doc/libkaleidomist-dev/changelog.Debian.gz development
usr/local/share/doc/libkaleidomist-dev/changelog.gz development
usr/local/share/doc/libkaleidomist-dev/copyright development
FILES
)
got=$(for component in runtime development; do
        installed_files "$out/component-$component" | sed "s/\$/ $component/"
      done | sort)
if [[ $got != "$expected" ]]; then
  diff <(echo "$expected") <(echo "$got") >&2 || true
  fail "the installed files or their components differ from the expected list (< expected, > installed)"
fi
if [[ $(installed_files "$stage") != "$(echo "$expected" | cut -d' ' -f1)" ]]; then
  fail "a whole install holds files outside the runtime and development components"
fi
rm -rf "$out"/component-*
echo "test-install: the ${version} install holds exactly the expected files, each in its component"

prefix=$stage/usr/local

# --- An outside CMake project -----------------------------------------------
example=tests/consumer/toolkit_example.cpp
# The picture the example draws: 160 x 120 pixels as a PPM file.
picture_sha256=0b350bd0c5efa08208d7fe44395b7039f1ea4f3fd89bc1a4f62f47cd37a52c5f
check_picture() {
  local how=$1 file=$2
  local sum
  sum=$(sha256sum "$file" | cut -d' ' -f1)
  [[ $sum == "$picture_sha256" ]] ||
    fail "the example built with $how drew another picture (sha256 $sum, recorded $picture_sha256); it is $file"
}

cmake -S tests/consumer -B "$out/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DKM_EXPECTED_VERSION="$version" >/dev/null
cmake --build "$out/consumer" -j "$jobs"
"$out/consumer/toolkit_example" >"$out/consumer/picture.ppm"
check_picture find_package "$out/consumer/picture.ppm"
echo "test-install: find_package(Kaleidomist 1.0) builds the example and every header alone as C++17"

# --- pkg-config ---------------------------------------------------------------
export PKG_CONFIG_SYSROOT_DIR=$stage PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
pc_version=$(pkg-config --modversion kaleidomist)
[[ $pc_version == "$version" ]] || fail "kaleidomist.pc says version $pc_version, the project is $version"
read -r -a flags <<<"$(pkg-config --cflags --libs kaleidomist)"
g++ -std=c++17 -Wall -Wextra -pedantic-errors -Werror "$example" "${flags[@]}" \
  -o "$out/consumer/toolkit_example_pc"
"$out/consumer/toolkit_example_pc" >"$out/consumer/picture_pc.ppm"
check_picture pkg-config "$out/consumer/picture_pc.ppm"
echo "test-install: pkg-config --cflags --libs kaleidomist (${flags[*]}) builds the example"
unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR

# --- A player in C against the installed header ---------------------------------
# The recorded frames as text, from the tests' table (header-only C++).
g++ -std=c++20 -I. tests/c_host/recorded_runs.cpp -o "$out/consumer/recorded_runs"
"$out/consumer/recorded_runs" "$out/consumer/recorded_runs.txt"
# The header alone, as the oldest C it promises and as C++.
for compiler in "gcc -std=c89 -x c" "g++ -std=c++98 -x c++"; do
  read -r -a cc <<<"$compiler"
  echo '#include "plugin/kaleidomist_plugin.h"' |
    "${cc[@]}" -Wall -Wextra -pedantic-errors -Werror -I"$prefix/include/kaleidomist" -fsyntax-only - ||
    fail "the installed kaleidomist_plugin.h does not compile alone with $compiler"
done
gcc -std=c99 -Wall -Wextra -pedantic-errors -Werror -I"$prefix/include/kaleidomist" \
  tests/c_host/c_host.c -rdynamic -ldl -lm -o "$out/consumer/c_host"
"$out/consumer/c_host" "$prefix/lib/kaleidomist/kaleidomist.so" "$out/consumer/recorded_runs.txt"

# --- The README's example is the file -------------------------------------------
# Any ```cpp block of README.md or docs/*.md that is the file, line for line.
found=0
for page in README.md docs/*.md; do
  [[ -f $page ]] || continue
  if awk -v want="$example" '
       BEGIN { while ((getline line < want) > 0) text = text line "\n" }
       /^```cpp$/ { inside = 1; block = ""; next }
       /^```$/ && inside { inside = 0; if (block == text) found = 1; next }
       inside { block = block $0 "\n" }
       END { exit found ? 0 : 1 }' "$page"; then
    found=1
  fi
done
((found)) || fail "no \`\`\`cpp block in README.md or docs/*.md is $example as it stands; copy the file into the README's \"Using the toolkit\""
echo "test-install: the README shows $example as it is"

# --- The API pages ------------------------------------------------------------------
cmake --build "$build" --target docs
[[ -f $build/docs/html/index.html ]] || fail "the docs target wrote no $build/docs/html/index.html"
echo "test-install: the docs target builds the API pages without a warning"

# --- An absolute library directory -------------------------------------------------
cmake --preset default -B "$out/lib64" -DKM_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=/usr/lib64 >/dev/null
grep -Eq 'KM_PLUGIN_FROM_PROGRAM=[\\"]+\.\./lib64/kaleidomist[\\"]+ ' "$out/lib64/compile_commands.json" ||
  fail "with CMAKE_INSTALL_LIBDIR=/usr/lib64 the host program does not look for its plug-in in ../lib64/kaleidomist"
grep -qx 'libdir=/usr/lib64' "$out/lib64/package/kaleidomist.pc" ||
  fail "with CMAKE_INSTALL_LIBDIR=/usr/lib64 kaleidomist.pc does not say libdir=/usr/lib64"
echo "test-install: an absolute CMAKE_INSTALL_LIBDIR gives ../lib64/kaleidomist and libdir=/usr/lib64"
