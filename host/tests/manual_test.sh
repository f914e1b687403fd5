#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page and the bash completion against the program's --help:
# the page renders without a warning and names every command and option
# --help lists; the completion offers the commands, each command's options
# exactly as --help lists them, the values an option takes, and file names.
#   manual_test.sh PROGRAM MAN_PAGE COMPLETION
set -uo pipefail
export LC_ALL=C
program=$1 page=$2 completion=$(realpath "$3")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- the page ---------------------------------------------------------------
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man -l warns: $warnings"
manual=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
[[ -n $manual ]] || fail "man -l $page rendered nothing"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS "OUTPUT FORMATS" "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" <<<"$manual" || fail "the page has no $section section"
done

# The commands --help lists under "Subcommands:", and the options and
# positionals each command's --help lists.
commands=$("$program" --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p')
[[ $(wc -w <<<"$commands") -ge 4 ]] || fail "found only '$commands' in --help"
help_options() {  # the options of one --help text, one a line
  sed -n '/^Options:/,/^$/p' | grep -E '^  -' | sed -E 's/^  ([-a-zA-Z, ]+[a-z]).*/\1/; s/ .*//' | tr ',' '\n' | sort -u
}
help_positionals() {
  sed -n '/^Positionals:/,/^$/p' | sed -n 's/^  \([A-Z][A-Z_]*\) .*/\1/p'
}
for option in $("$program" --help | help_options); do
  grep -qF -- "$option" <<<"$manual" || fail "the page does not mention $option"
done
for command in $commands; do
  section=$(sed -n "/^   $command\$/,/^   [a-z]/p" <<<"$manual")
  [[ -n $section ]] || { fail "the page has no section for $command"; continue; }
  grep -q "^       kaleidomist $command " <<<"$manual" || fail "the synopsis has no $command"
  help=$("$program" "$command" --help)
  for option in $(help_options <<<"$help"); do
    grep -qE -- "(^| )$option(,| |$)" <<<"$section" || fail "$command: the page does not list $option"
  done
  for positional in $(help_positionals <<<"$help"); do
    grep -qw -- "$positional" <<<"$section" || fail "$command: the page does not list $positional"
  done
done
# Each format's form and each exit status --help names.
for form in $("$program" render --help | sed -n 's/^  \([A-Z]*\.[a-z0-9]*\|-\): .*/\1/p'); do
  grep -qx "       $form.*" <<<"$manual" || fail "OUTPUT FORMATS has no $form"
done
for status in $("$program" --help | sed -n 's/^Exit status: //p' | grep -oE '(^|, )[0-9]+' | tr -d ', '); do
  grep -qE "^       $status( |$)" <<<"$manual" || fail "EXIT STATUS has no $status"
done

# --- the completion ---------------------------------------------------------
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
mkdir "$fixture/shots" "$fixture/shows"
touch "$fixture/show.png" "$fixture/libfountain.so" "$fixture/checks.png"

# The candidates for a command line, sorted one a line; the word being
# completed is the last, as bash splits them (so "--codec=v" is three).
candidates() {
  (cd "$fixture" && bash --norc --noprofile -c '
    source "$0"
    COMP_WORDS=("${@:1}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _kaleidomist
    printf "%s\n" "${COMPREPLY[@]}" | sort' "$completion" "$@")
}
expect() {  # expect "WANTED CANDIDATES" WORD...
  local want=$1
  shift
  local got
  got=$(candidates "$@" | tr '\n' ' ' | sed 's/ $//')
  [[ $got == "$want" ]] || fail "completing '$*': got '$got', expected '$want'"
}
expect "$(tr ' ' '\n' <<<"$commands" | sort | tr '\n' ' ' | sed 's/ $//')" kaleidomist ""
expect "render" kaleidomist re
expect "--help --version -V -h" kaleidomist -
expect "--codec" kaleidomist render --co
expect "apng av1 ffv1 h264 vp9 webp" kaleidomist render --seed 3 --codec ""
expect "vp9" kaleidomist render --codec = v
expect "av1 vp9" kaleidomist render -o clip.WebM --codec ""
expect "ffv1" kaleidomist render --output = clip.mkv --seed 2 --codec f
expect "" kaleidomist render -o still.png --codec ""
expect "always auto" kaleidomist render --progress a
expect "" kaleidomist render --size ""
expect "shots show.png shows" kaleidomist render -o sh
expect "checker checks.png" kaleidomist render --background che
expect "libfountain.so" kaleidomist inspect li
expect "libfountain.so" kaleidomist bench --plugin li
expect "shots shows" kaleidomist play --screenshots sh
for command in $commands; do
  want=$("$program" "$command" --help | help_options | sort | tr '\n' ' ' | sed 's/ $//')
  expect "$want" kaleidomist "$command" -
done

[[ $failures -eq 0 ]] || { echo "$failures failures" >&2; exit 1; }
echo "the page and the completion agree with --help"
