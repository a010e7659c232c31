# SPDX-License-Identifier: MIT
# Timing helpers shared by tools.sh and hash.sh, which source this file
# after setting $tmp (their scratch directory) and $runs.
#
# Every ratio printed is a ratio of times, ours over the other side's:
# below 1 means ours is faster.

# Peak resident memory comes from GNU time, when it is installed.
have_time=no
[ -x /usr/bin/time ] && /usr/bin/time -f %M true >/dev/null 2>&1 && have_time=yes

# Seconds since the epoch, to the nanosecond.
now() { date +%s.%N; }

# BENCH_PIN=CPUS runs every timed command on those processors (taskset's
# list, as 3 or 2,3), where taskset is installed: on a shared machine the
# ratios then move far less from run to run. Unset, the system places them.
pinned=
if [ -n "${BENCH_PIN:-}" ]; then
  command -v taskset >/dev/null 2>&1 || { echo "BENCH_PIN needs taskset" >&2; exit 1; }
  pinned="taskset -c $BENCH_PIN"
fi

# alternate COMMAND...: runs each command line (through sh) once as a
# warm-up, under GNU time for its peak resident memory, then $runs rounds
# in which every command runs once in turn, so that a change in the load of
# the machine falls on all of them alike. Prints one line per command, in
# order: the median wall time of its timed runs in seconds, and its peak
# resident memory in KiB ("-" without GNU time).
alternate() {
  j=0
  for c in "$@"; do
    j=$((j + 1))
    : >"$tmp/times.$j"
    if [ "$have_time" = yes ]; then
      $pinned sh -c "/usr/bin/time -f %M -o '$tmp/peak.$j' $c"
    else
      echo - >"$tmp/peak.$j"
      $pinned sh -c "$c"
    fi
  done
  i=0
  while [ "$i" -lt "$runs" ]; do
    j=0
    for c in "$@"; do
      j=$((j + 1))
      t0=$(now)
      $pinned sh -c "$c"
      t1=$(now)
      echo "$t0 $t1" | awk '{ printf "%.6f\n", $2 - $1 }' >>"$tmp/times.$j"
    done
    i=$((i + 1))
  done
  j=0
  for c in "$@"; do
    j=$((j + 1))
    sort -n "$tmp/times.$j" | awk -v peak="$(tail -n 1 "$tmp/peak.$j")" \
      '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)], peak }'
  done
}

# legend [BASELINE_BIN_DIR]: the line under a table's title that says what
# its ratios and its memory column are.
legend() {
  versus="ours / peer's"
  [ -z "$1" ] || versus="$versus and ours / baseline's ($1)"
  echo "time ratios, $versus: below 1 is faster; peak KiB: peak resident memory"
}

# rate BYTES SECONDS: MB/s (10^6 bytes a second), or "-" without a time.
rate() {
  if [ "$2" = "-" ]; then echo "-"; else awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", b / 1e6 / s }'; fi
}

# ratio OUR_SECONDS THEIR_SECONDS, or "-" when either is missing.
ratio() {
  if [ "$1" = "-" ] || [ "$2" = "-" ]; then echo "-"; else awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; fi
}

# have COMMAND: whether the command can be run.
have() { command -v "$1" >/dev/null 2>&1; }

# megabytes DIR: the size of the files in the directory, in MB.
megabytes() { du -sb "$1" | awk '{ printf "%.0f", $1 / 1e6 }'; }
