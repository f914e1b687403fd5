#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How close each encoded output comes to the PNG frames of the same run: the
# file is decoded by ffmpeg to PNG (converted back to RGB with the matrix and
# range the stream declares) and compared with the host's own PNG frames by
# ffmpeg's psnr filter, in RGB. Prints the mean and the worst frame's PSNR in
# dB per format; "inf" is lossless. (Animated WebP is left out: ffmpeg does
# not decode it; the host tests read it with libwebp and find it exact.)
#
#   bench/psnr_video.sh [SIZE] [FRAMES] [KALEIDOMIST]
set -euo pipefail
cd "$(dirname "$0")/.."

size=${1:-1920x1080}
frames=${2:-120}
km=$(realpath "${3:-build/bench/bin/kaleidomist}")
run=(--seed 1 --size "$size" --frames "$frames")

out=$(mktemp -d "${TMPDIR:-/tmp}/km-psnr.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$km" render "${run[@]}" -o "$out/ref%d.png" 2>/dev/null

psnr() {  # decoded pattern
  ffmpeg -hide_banner -nostats -i "$1" -start_number 1 -i "$out/ref%d.png" \
    -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr=stats_file=$out/stats" \
    -f null - 2>&1 | sed -n 's/.*PSNR r:.* average:\([^ ]*\) min:\([^ ]*\).*/\1 \2/p'
}

printf '%-12s %-22s %10s %10s %10s\n' output codec "mean dB" "worst dB" "KB"
for entry in "x.mp4:" "x.webm:" "x.mkv:" "ffv1.mkv:--codec ffv1" "av1.mp4:--codec av1" \
  "x.apng:" "x.y4m:" "x.gif:"; do
  file=${entry%%:*}
  read -r -a extra <<<"${entry#*:}"
  "$km" render "${run[@]}" "${extra[@]}" -o "$out/$file" 2>/dev/null
  rm -f "$out"/dec*.png
  ffmpeg -hide_banner -loglevel error -i "$out/$file" -start_number 1 "$out/dec%d.png"
  read -r mean worst <<<"$(psnr "$out/dec%d.png")"
  kb=$(($(stat -c %s "$out/$file") / 1024))
  printf '%-12s %-22s %10s %10s %10s\n' "$file" "${extra[*]:-default}" "$mean" "$worst" "$kb"
done
