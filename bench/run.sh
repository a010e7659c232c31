#!/bin/sh
# Benchmarks run by `make bench`: one section after another.
#
# Usage: sh bench/run.sh BUILD_BIN_DIR BENCH_BIN_DIR
set -eu

bin=${1:?usage: run.sh BUILD_BIN_DIR BENCH_BIN_DIR}
here=$(dirname "$0")

sh "$here/hash.sh" "$bin"
