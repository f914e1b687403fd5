#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The host's video outputs beside ffmpeg doing the same job, one run each,
# wall time, CPU time and peak memory (GNU time), and the ratios:
#
#  1. render -o - at 1920x1080 straight to /dev/null (no pipe in between:
#     through a pipe the 64 KiB pipe, or 1 MiB when the host can enlarge it,
#     and the reader's wake-ups set the pace), default jobs and --jobs 1,
#     against ffmpeg's testsrc2 writing the same YUV4MPEG2 to /dev/null.
#  2. render -o x.mp4 end to end, against render -o - piped into ffmpeg's
#     libx264 at the same preset and crf, and against ffmpeg encoding the
#     same frames pre-rendered into a Y4M file (the encode alone).
#  3. The encoder pool: a PNG sequence and a GIF with --jobs 1 against the
#     default, on every CPU and on two (taskset), where the render thread
#     takes encoder work when it would otherwise wait.
#  4. Peak memory of every output at 1920x1080, at two frame counts.
#
#   bench/compare_video.sh [FRAMES] [KALEIDOMIST]
#
# FRAMES defaults to 600 (the memory table uses 300 and 3000, or
# MEMORY_FRAMES="A B"); KALEIDOMIST to the bench preset's build.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${1:-600}
km=$(realpath "${2:-build/bench/bin/kaleidomist}")
size=1920x1080
read -r -a memory_frames <<<"${MEMORY_FRAMES:-300 3000}"
# x264 as the host sets it: preset medium, crf 18, 8 threads, 15 frames of look-ahead.
x264="-c:v libx264 -preset medium -crf 18 -x264-params threads=8:rc-lookahead=15 -pix_fmt yuv420p"

for tool in "$km" ffmpeg /usr/bin/time taskset; do
  if ! command -v "$tool" >/dev/null; then
    echo "compare_video: $tool not found (build the bench preset, install ffmpeg and time)" >&2
    exit 1
  fi
done

out=$(mktemp -d "${TMPDIR:-/tmp}/km-video.XXXXXX")
trap 'rm -rf "$out"' EXIT

# Runs a shell command once; prints "wall_s cpu_s peak_MB".
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$out/time" bash -c "$1" >/dev/null 2>"$out/err" || {
    cat "$out/err" >&2
    return 1
  }
  awk '{ printf "%.2f %.2f %.0f\n", $1, $2 + $3, $4 / 1024 }' "$out/time"
}

row() {  # name, "wall cpu mem", reference wall
  read -r wall cpu mem <<<"$2"
  awk -v n="$1" -v w="$wall" -v c="$cpu" -v m="$mem" -v r="$3" 'BEGIN {
    printf "%-44s %7.2f s %8.2f s CPU %6d MB", n, w, c, m
    if (r > 0) printf "   %.2fx", w / r
    printf "\n"
  }'
}

echo "== $size, $frames frames, YUV4MPEG2 to /dev/null (ratio to ffmpeg testsrc2)"
ff=$(measure "ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=$size:rate=60 \
  -frames:v $frames -pix_fmt yuv420p -f yuv4mpegpipe -y /dev/null")
row "ffmpeg testsrc2 -f yuv4mpegpipe /dev/null" "$ff" 0
ff_wall=${ff%% *}
row "kaleidomist render -o - >/dev/null" \
  "$(measure "$km render --seed 1 --size $size --frames $frames -o - >/dev/null")" "$ff_wall"
row "kaleidomist render --jobs 1 -o - >/dev/null" \
  "$(measure "$km render --seed 1 --size $size --frames $frames --jobs 1 -o - >/dev/null")" "$ff_wall"
row "kaleidomist render -o - | cat >/dev/null" \
  "$(measure "$km render --seed 1 --size $size --frames $frames -o - | cat >/dev/null")" "$ff_wall"

echo
echo "== $size, $frames frames to H.264 (x264 preset medium, crf 18; ratio to ffmpeg on the pre-rendered frames)"
"$km" render --seed 1 --size "$size" --frames "$frames" -o "$out/pre.y4m" 2>/dev/null
alone=$(measure "ffmpeg -hide_banner -loglevel error -i $out/pre.y4m $x264 -y $out/alone.mp4")
rm -f "$out/pre.y4m"
row "ffmpeg -i pre-rendered.y4m libx264 (encode alone)" "$alone" 0
alone_wall=${alone%% *}
piped=$(measure "$km render --seed 1 --size $size --frames $frames -o - 2>/dev/null | \
  ffmpeg -hide_banner -loglevel error -f yuv4mpegpipe -i - $x264 -y $out/piped.mp4")
row "kaleidomist render -o - | ffmpeg libx264" "$piped" "$alone_wall"
direct=$(measure "$km render --seed 1 --size $size --frames $frames -o $out/direct.mp4")
row "kaleidomist render -o x.mp4" "$direct" "$alone_wall"
awk -v d="${direct%% *}" -v p="${piped%% *}" 'BEGIN {
  printf "-o x.mp4 / piped into ffmpeg: %.2fx (at most 1.00: at least as fast)\n", d / p }'

echo
echo "== The encoder pool, $size, $((frames / 3)) frames (ratio to --jobs 1)"
for cpus in all 2; do
  pin=""
  [[ $cpus == 2 ]] && pin="taskset -c 0,1"
  for target in 'f%d.png' x.gif; do
    one=$(measure "$pin $km render --seed 1 --size $size --frames $((frames / 3)) --jobs 1 -o $out/$target")
    rm -rf "${out:?}"/f*.png "${out:?}"/x.gif
    all=$(measure "$pin $km render --seed 1 --size $size --frames $((frames / 3)) -o $out/$target")
    rm -rf "${out:?}"/f*.png "${out:?}"/x.gif
    row "$target on $cpus CPUs, --jobs 1" "$one" 0
    row "$target on $cpus CPUs, default" "$all" "${one%% *}"
  done
done

echo
echo "== Peak memory at $size, by output and frame count"
printf '%-10s' output
for n in "${memory_frames[@]}"; do printf '%12s' "$n frames"; done
printf '\n'
for target in x.mp4 x.webm x.mkv ffv1.mkv x.webp x.apng x.y4m x.gif 'f%d.png' -; do
  args=(-o "$out/$target")
  [[ $target == ffv1.mkv ]] && args=(--codec ffv1 -o "$out/$target")
  [[ $target == - ]] && args=(-o -)
  printf '%-10s' "$target"
  for n in "${memory_frames[@]}"; do
    result=$(measure "$km render --seed 1 --size $size --frames $n ${args[*]} >/dev/null")
    read -r wall _ mem <<<"$result"
    printf '%7d MB %3.0fs' "$mem" "$wall"
    rm -rf "${out:?}"/x.* "${out:?}"/ffv1.mkv "${out:?}"/f*.png
  done
  printf '\n'
done
