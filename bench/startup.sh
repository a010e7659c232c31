#!/bin/sh
# SPDX-License-Identifier: MIT
# Start-up time: STARTUP_BENCH_STARTS (1000) starts of each program on an
# empty input, against as many of `sha256sum` on the same, side by side:
# every figure is the median wall time of STARTUP_BENCH_RUNS (5)
# alternating rounds after a warm-up round. orvik-rivulex, which reads
# nothing, writes to /dev/full and ends at its first failed write. Prints
# the time of one start in milliseconds and the ratio of our time to
# sha256sum's (below 1: we start faster). Scripts that call a tool once
# per file or per key pay this time on every call.
#
# With a BASELINE_BIN_DIR, its programs (another build) run in the same
# rounds, and "ours/base" is our time over theirs.
#
# Usage: sh bench/startup.sh BIN_DIR [BASELINE_BIN_DIR]
set -eu

bin=${1:?usage: startup.sh BIN_DIR [BASELINE_BIN_DIR]}
base=${2:-}
runs=${STARTUP_BENCH_RUNS:-5}
starts=${STARTUP_BENCH_STARTS:-1000}
only=${BENCH_ONLY:-}
here=$(dirname "$0")

programs="trevex keyvex orvik-sum orvik-rivulex"
[ -z "$only" ] || programs=$only
for dir in "$bin" $base; do
  for p in $programs; do
    [ -x "$dir/$p" ] || { echo "startup.sh: no $dir/$p" >&2; exit 1; }
  done
done
command -v sha256sum >/dev/null 2>&1 || { echo "startup.sh: no sha256sum, nothing to compare with"; exit 0; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvik-startup-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP
. "$here/measure.sh"

# starts NAME COMMAND: a script that runs COMMAND $starts times, and the
# command line that runs the script.
starts() {
  echo "i=0; while [ \$i -lt $starts ]; do $2 || :; i=\$((i + 1)); done" >"$tmp/$1.sh"
  echo "sh '$tmp/$1.sh'"
}
# invocation DIR PROGRAM: one start of the program on an empty input.
invocation() {
  case $2 in
    orvik-sum) echo "'$1/orvik-sum' -a sha256 </dev/null >/dev/null" ;;
    orvik-rivulex) echo "'$1/orvik-rivulex' 1 </dev/null >/dev/full 2>/dev/null" ;;
    *) echo "'$1/$2' </dev/null >/dev/null" ;;
  esac
}
# milliseconds SECONDS: the time of one start.
milliseconds() { awk -v s="$1" -v n="$starts" 'BEGIN { printf "%.3f", s * 1000 / n }'; }

echo "start-up, $starts starts on an empty input: ms a start, median of $runs alternating rounds after a warm-up"
echo "time ratios, ours / sha256sum's${base:+ and ours / baseline's ($base)}: below 1 is faster"
line_format='%-14s %8s %10s %11s'
# shellcheck disable=SC2059
{
  printf "$line_format" program ours sha256sum ours/sha256
  [ -z "$base" ] || printf ' %9s %9s' baseline ours/base
  echo
}
for p in $programs; do
  times=$(alternate "$(starts ours "$(invocation "$bin" "$p")")" \
    "$(starts peer "sha256sum </dev/null >/dev/null")" \
    ${base:+"$(starts base "$(invocation "$base" "$p")")"})
  # shellcheck disable=SC2086
  set -- $times
  # shellcheck disable=SC2059
  {
    printf "$line_format" "$p" "$(milliseconds "$1")" "$(milliseconds "$3")" "$(ratio "$1" "$3")"
    [ -z "$base" ] || printf ' %9s %9s' "$(milliseconds "$5")" "$(ratio "$1" "$5")"
    echo
  }
done
