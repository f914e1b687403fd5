#!/usr/bin/env bash
# The host's offline render beside ffmpeg's own test source, side by side in
# one run: both write the same number of 4:2:0 YUV4MPEG2 frames of the same
# size into a pipe that is drained to /dev/null, and the wall times and their
# ratio are reported (hyperfine when installed, else the median of a few runs
# timed by bash). Then the PNG-sequence worker pool: the same frames as one PNG
# each, encoded on the render thread (--jobs 1) and on every core (the default).
#
#   bench/compare_ffmpeg.sh [FRAMES] [KALEIDOMIST]
#
# FRAMES defaults to 300; KALEIDOMIST to the bench preset's build.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${1:-300}
km=${2:-build/bench/bin/kaleidomist}
size=1920x1080
runs=5

for tool in "$km" ffmpeg; do
  if ! command -v "$tool" >/dev/null; then
    echo "compare_ffmpeg: $tool not found (build the bench preset, install ffmpeg)" >&2
    exit 1
  fi
done

km_cmd="$km render -o - --size $size --frames $frames --seed 1 2>/dev/null | cat >/dev/null"
ff_cmd="ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=$size:rate=60"
ff_cmd+=" -frames:v $frames -pix_fmt yuv420p -f yuv4mpegpipe - | cat >/dev/null"

# Median wall time in seconds of `runs` runs of a shell command.
median_time() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    bash -c "$1"
    end=$(date +%s%N)
    times+=("$(((end - start) / 1000))")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" '
    { t[NR] = $1 } END { printf "%.3f\n", t[int((n + 1) / 2)] / 1e6 }'
}

echo "== YUV4MPEG2 $size, $frames frames, to a pipe"
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs "$runs" -n kaleidomist "$km_cmd" -n "ffmpeg testsrc2" "$ff_cmd"
else
  km_s=$(median_time "$km_cmd")
  ff_s=$(median_time "$ff_cmd")
  awk -v k="$km_s" -v f="$ff_s" -v n="$frames" 'BEGIN {
    printf "kaleidomist render -o -   %7.3f s  %6.2f ms/frame\n", k, 1000 * k / n
    printf "ffmpeg testsrc2           %7.3f s  %6.2f ms/frame\n", f, 1000 * f / n
    printf "kaleidomist / ffmpeg      %7.2fx (at most 1.00 means at least as fast)\n", k / f
  }'
fi

echo
echo "== PNG sequence, $frames frames to a %d pattern"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for png_size in 640x480 $size; do
  one=$(median_time "rm -f $out/*.png; $km render -o $out/f%d.png --size $png_size --frames $frames --seed 1 --jobs 1 2>/dev/null")
  all=$(median_time "rm -f $out/*.png; $km render -o $out/f%d.png --size $png_size --frames $frames --seed 1 2>/dev/null")
  awk -v a="$one" -v b="$all" -v s="$png_size" -v c="$(nproc)" 'BEGIN {
    printf "%-9s --jobs 1 %7.3f s   default (%d cores) %7.3f s   %.2f of the single-threaded time\n",
           s, a, c, b, b / a
  }'
done
