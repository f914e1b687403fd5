#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (preset fuzz: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target over its seed corpus
# fuzz/corpus/<target>/ and then for a bounded time, several targets at once.
# Fails on any finding: a sanitizer report, a failed check of a harness, a
# crash, or an input that runs longer than the per-input time limit.
#
# Settings (environment):
#   KM_FUZZ_SECONDS  fuzzing time per target in seconds (default 20)
#   KM_FUZZ_TIMEOUT  per-input time limit in seconds (default 10)
#   KM_JOBS          targets run at once, and build jobs (default: the CPUs
#                    this process may use)
#
# Inputs that fail are kept in build/fuzz/run/findings/; re-run one with
#   build/fuzz/bin/fuzz_<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/settings.sh

seconds=${KM_FUZZ_SECONDS:-20}
timeout=${KM_FUZZ_TIMEOUT:-10}

if ! command -v clang++ >/dev/null 2>&1; then
  skip_or_fail "test-fuzz: clang++ is missing (scripts/deps.sh installs clang), so the fuzz targets are not built"
  exit 0
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

# The harnesses free nothing that the library could still use, so a small
# quarantine of freed memory loses nothing and keeps each fuzzer near 100 MB
# instead of 400.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

run=build/fuzz/run
rm -rf "$run"
mkdir -p "$run/findings" "$run/corpus"

fuzz_one() {
  local bin=$1 run=$2 seconds=$3 timeout=$4
  local name=${bin##*/fuzz_}
  mkdir -p "$run/corpus/$name"
  # New inputs go to the scratch corpus; the seeds in fuzz/corpus are run
  # first and never changed.
  if "$bin" -max_total_time="$seconds" -timeout="$timeout" -max_len=1024 \
       -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$run/findings/$name-" \
       "$run/corpus/$name" "fuzz/corpus/$name" >"$run/$name.log" 2>&1; then
    echo ok >"$run/$name.status"
  else
    echo "failed ($?)" >"$run/$name.status"
  fi
}
export -f fuzz_one

targets=(build/fuzz/bin/fuzz_*)
printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'fuzz_one "$@"' _ {} "$run" "$seconds" "$timeout"

failed=0
printf '%-16s %-10s %s\n' target status "final libFuzzer line"
for bin in "${targets[@]}"; do
  name=${bin##*/fuzz_}
  status=$(cat "$run/$name.status" 2>/dev/null || echo "did not run")
  final=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$run/$name.log" | tail -n 1 || true)
  printf '%-16s %-10s %s\n' "$name" "$status" "$final"
  if [[ $status != ok ]]; then
    failed=1
  fi
done

if ((failed)); then
  for bin in "${targets[@]}"; do
    name=${bin##*/fuzz_}
    [[ $(cat "$run/$name.status" 2>/dev/null) == ok ]] && continue
    printf '\n== %s: %s\n' "$name" "$run/$name.log"
    grep -E -A 30 'ERROR:|km fuzz check failed|runtime error|deadly signal' "$run/$name.log" | head -n 60 || tail -n 40 "$run/$name.log"
  done
  printf '\nfindings kept in %s:\n' "$run/findings"
  ls -1 "$run/findings"
  exit 1
fi
echo "every fuzz target ran ${seconds}s with no finding"
