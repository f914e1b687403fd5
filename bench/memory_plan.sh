#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The memory plan beside the measured peak: every output format at 640x480,
# 1920x1080 and 3840x2160, for each of the given --jobs values, 48 frames
# each. The plan is what render --verbose says the run is "expected to hold";
# the peak is GNU time's maximum resident size of the whole process. --memory
# is set high so that the plan never lowers the jobs asked for.
#
#   bench/memory_plan.sh [KALEIDOMIST] [JOBS...]
#
# KALEIDOMIST defaults to the default preset's build, JOBS to "auto". One
# tab-separated line a run: output, codec, size, jobs, plan MiB, peak MiB,
# plan/peak.
set -euo pipefail
cd "$(dirname "$0")/.."

km=$(realpath "${1:-build/default/bin/kaleidomist}")
shift || true
jobs_list=("${@:-auto}")
frames=48
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

outputs=("a.png -" "seq/f%03d.png -" "a.gif -" "a.y4m -" "a.mp4 h264" "a.mp4 av1"
         "a.webm vp9" "a.mkv ffv1" "a.webp -" "a.apng -")
printf 'output\tcodec\tsize\tjobs\tplan MiB\tpeak MiB\tplan/peak\n'
for size in 640x480 1920x1080 3840x2160; do
  for jobs in "${jobs_list[@]}"; do
    for entry in "${outputs[@]}"; do
      read -r output codec <<<"$entry"
      codec_args=()
      [[ $codec != - ]] && codec_args=(--codec "$codec")
      report=$( { /usr/bin/time -f 'peak %M' "$km" render --seed 1 --size "$size" \
                    --frames "$frames" --jobs "$jobs" --memory 64G --verbose \
                    "${codec_args[@]}" -o "$work/$output" >/dev/null; } 2>&1 )
      rm -rf "${work:?}"/*
      plan=$(sed -n 's/.*expected to hold about \([0-9.]*\) \([MG]\)iB.*/\1 \2/p' <<<"$report")
      read -r value unit <<<"$plan"
      plan_mib=$(awk -v v="$value" -v u="$unit" 'BEGIN { printf "%.0f", u == "G" ? v * 1024 : v }')
      peak_mib=$(( $(sed -n 's/^peak \([0-9]*\)$/\1/p' <<<"$report") / 1024 ))
      ratio=$(awk -v p="$plan_mib" -v m="$peak_mib" 'BEGIN { printf "%.2f", p / m }')
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$output" "$codec" "$size" "$jobs" "$plan_mib" \
        "$peak_mib" "$ratio"
    done
  done
done
