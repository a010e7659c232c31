#!/bin/sh
# SPDX-License-Identifier: MIT
# Hash throughput: orvik-sum against `openssl dgst` and the system's *sum
# tools on one file of random bytes (1 GiB unless HASH_BENCH_MIB says
# otherwise), each the median of HASH_BENCH_RUNS (5) alternating runs after
# a warm-up run, with the file in the page cache. Prints MB/s (10^6 bytes a
# second), the ratios of our time to the others' (below 1: we are faster),
# and the peak resident memory of orvik-sum. HASH_BENCH_ALGORITHMS chooses
# the algorithms (all six).
#
# With a BASELINE_BIN_DIR, its orvik-sum (another build) runs alternating
# with ours, and "ours/base" is our time over its time.
#
# Usage: sh bench/hash.sh BIN_DIR [BASELINE_BIN_DIR]
set -eu

bin=${1:?usage: hash.sh BIN_DIR [BASELINE_BIN_DIR]}
base=${2:-}
runs=${HASH_BENCH_RUNS:-5}
mib=${HASH_BENCH_MIB:-1024}
algorithms=${HASH_BENCH_ALGORITHMS:-md5 sha1 sha224 sha256 sha384 sha512}
here=$(dirname "$0")

for dir in "$bin" $base; do
  [ -x "$dir/orvik-sum" ] || { echo "hash.sh: no $dir/orvik-sum" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvik-hash-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP
. "$here/measure.sh"
file=$tmp/data
dd if=/dev/urandom of="$file" bs=1048576 count="$mib" 2>/dev/null
bytes=$((mib * 1048576))
cat "$file" >/dev/null

echo "hash throughput, $mib MiB of random bytes: MB/s, median of $runs alternating runs after a warm-up"
legend "$base"
line_format='%-9s %9s %8s %9s %8s %9s %8s'
# shellcheck disable=SC2059
{
  printf "$line_format" algorithm orvik-sum 'peak KiB' openssl ours/ssl '*sum' ours/sum
  [ -z "$base" ] || printf ' %9s %8s %9s' baseline 'base KiB' ours/base
  echo
}
for alg in $algorithms; do
  have openssl && ossl="openssl dgst -$alg '$file' >/dev/null" || ossl=true
  have "${alg}sum" && sys="${alg}sum '$file' >/dev/null" || sys=true
  times=$(alternate "'$bin/orvik-sum' -a $alg '$file' >/dev/null" "$ossl" "$sys" \
    ${base:+"'$base/orvik-sum' -a $alg '$file' >/dev/null"})
  # shellcheck disable=SC2086
  set -- $times
  ours=$1 ours_peak=$2 ossl_time=$3 sys_time=$5
  [ "$ossl" != true ] || ossl_time=-
  [ "$sys" != true ] || sys_time=-
  # shellcheck disable=SC2059
  {
    printf "$line_format" "$alg" "$(rate "$bytes" "$ours")" "$ours_peak" \
      "$(rate "$bytes" "$ossl_time")" "$(ratio "$ours" "$ossl_time")" \
      "$(rate "$bytes" "$sys_time")" "$(ratio "$ours" "$sys_time")"
    [ -z "$base" ] || printf ' %9s %8s %9s' "$(rate "$bytes" "$7")" "$8" "$(ratio "$ours" "$7")"
    echo
  }
done
