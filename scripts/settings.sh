# SPDX-License-Identifier: MIT
# Sourced by every script: the settings they share.
#   KM_JOBS  parallel jobs for builds, tests and fuzzing (default: the CPUs
#            this process may use, after its affinity mask)
#   CI       when "true", a stage whose tools are missing fails instead of
#            skipping
jobs=${KM_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "KM_JOBS=$jobs: expected a whole number from 1" >&2
  exit 2
fi

# The one Wine prefix that every Windows stage runs in (the tests, the
# released DLL's check, the benchmark): a prefix is about 600 MB, so the
# stages share it rather than each making its own.
wine_prefix=$PWD/build/wineprefix

# Says why a stage cannot run; under CI=true that fails the run, elsewhere the
# stage is skipped.
skip_or_fail() {
  if [[ ${CI:-} == true ]]; then
    echo "$*; CI=true, so this fails" >&2
    exit 1
  fi
  echo "$*; skipped" >&2
}
