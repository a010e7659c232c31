#!/bin/sh
# SPDX-License-Identifier: MIT
# Hash throughput: orvik-sum against `openssl dgst` and the system's *sum
# tools on one file of random bytes (1 GiB unless HASH_BENCH_MIB says
# otherwise), each the median of HASH_BENCH_RUNS (5) alternating runs after
# a warm-up run, with the file in the page cache. Prints MB/s (10^6 bytes a
# second), the ratios of our time to the others' (below 1: we are faster),
# and the peak resident memory of orvik-sum. HASH_BENCH_ALGORITHMS chooses
# the algorithms (by default those below). A peer that lacks an algorithm
# shows "-".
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
algorithms=${HASH_BENCH_ALGORITHMS:-md5 sha1 sha224 sha256 sha384 sha512 sha512-224 sha512-256 blake2b blake2s sha3-224 sha3-256 sha3-384 sha3-512 shake128 shake256}
here=$(dirname "$0")

# The peers' commands for an algorithm of orvik-sum, empty when they have
# none: openssl's digest option, probed, since a build may lack one, and
# the system's *sum tool, which only the older algorithms and BLAKE2b
# (b2sum) have.
openssl_digest() {
  # Our names are openssl's options, but for BLAKE2's, which name the
  # full length.
  case $1 in
    blake2b) option=-blake2b512 ;;
    blake2s) option=-blake2s256 ;;
    *) option=-$1 ;;
  esac
  have openssl && openssl dgst "$option" </dev/null >/dev/null 2>&1 && echo "$option"
}
sum_tool() {
  case $1 in
    md5 | sha1 | sha224 | sha256 | sha384 | sha512) have "$1sum" && echo "$1sum" ;;
    blake2b) have b2sum && echo b2sum ;;
    *) return 1 ;;
  esac
}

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
line_format='%-10s %9s %8s %9s %8s %9s %8s'
# shellcheck disable=SC2059
{
  printf "$line_format" algorithm orvik-sum 'peak KiB' openssl ours/ssl '*sum' ours/sum
  [ -z "$base" ] || printf ' %9s %8s %9s' baseline 'base KiB' ours/base
  echo
}
for alg in $algorithms; do
  ossl=true sys=true
  option=$(openssl_digest "$alg") && ossl="openssl dgst $option '$file' >/dev/null"
  tool=$(sum_tool "$alg") && sys="$tool '$file' >/dev/null"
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
