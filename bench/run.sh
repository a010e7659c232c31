#!/bin/sh
# Benchmarks run by `make bench`: one section after another.
#
# Usage: sh bench/run.sh BUILD_BIN_DIR BENCH_BIN_DIR
set -eu

bin=${1:?usage: run.sh BUILD_BIN_DIR BENCH_BIN_DIR}
here=$(dirname "$0")

# The one table of every tool against its peer, then the digests in detail
# (also against the system's *sum tools, with peak memory).
sh "$here/tools.sh" "$bin"
echo
sh "$here/hash.sh" "$bin"

# The micro-benchmarks of the codecs and the reader, when they were built.
micro=${2:-}
if [ -n "$micro" ] && [ -d "$micro" ]; then
  for b in "$micro"/*_bench; do
    [ -x "$b" ] || continue
    echo
    "$b" --benchmark_min_time=0.2
  done
fi
