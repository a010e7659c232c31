#!/bin/sh
# SPDX-License-Identifier: MIT
# Benchmarks run by `make bench`: one section after another, then the time
# they took. With a BASELINE_BIN_DIR (another build's bin/ directory) every
# row of the programs also runs that build's program, alternating with
# ours. BENCH_ONLY=PROGRAM (trevex, keyvex, orvik-sum or orvik-rivulex)
# runs the rows of that program only, without the micro-benchmarks.
#
# Usage: sh bench/run.sh BUILD_BIN_DIR [BENCH_BIN_DIR [BASELINE_BIN_DIR]]
set -eu

bin=${1:?usage: run.sh BUILD_BIN_DIR [BENCH_BIN_DIR [BASELINE_BIN_DIR]]}
micro=${2:-}
base=${3:-}
only=${BENCH_ONLY:-}
here=$(dirname "$0")
start=$(date +%s)

# The one table of every tool against its peer, then the digests in detail
# (also against the system's *sum tools).
sh "$here/tools.sh" "$bin" ${base:+"$base"}
# The time each program takes to start, against sha256sum's.
echo
sh "$here/startup.sh" "$bin" ${base:+"$base"}
if [ -z "$only" ] || [ "$only" = orvik-sum ]; then
  echo
  sh "$here/hash.sh" "$bin" ${base:+"$base"}
fi
# keyvex on many elliptic-curve keys, against one scalar multiplication.
if [ -z "$only" ] || [ "$only" = keyvex ]; then
  echo
  sh "$here/keys.sh" "$bin" "$micro"
fi

# The micro-benchmarks of the codecs and the reader, when they were built.
if [ -z "$only" ] && [ -n "$micro" ] && [ -d "$micro" ]; then
  echo
  echo "micro-benchmarks: Debian's Google Benchmark library is built without NDEBUG, so it calls itself DEBUG; the code measured is built here with -O2"
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  for b in "$micro"/*_bench; do
    [ -x "$b" ] || continue
    echo
    "$b" --benchmark_min_time=0.2 >"$log" 2>&1 || { cat "$log"; exit 1; }
    grep -v '^\*\*\*WARNING\*\*\* Library was built as DEBUG' "$log" || true
  done
fi

echo
echo "bench: $(($(date +%s) - start)) s"
