#!/bin/sh
# SPDX-License-Identifier: MIT
# Hash throughput: orvik-sum against `openssl dgst` and the system's *sum
# tools on one file of random bytes (1 GiB unless HASH_BENCH_MIB says
# otherwise), each the median of HASH_BENCH_RUNS (5) alternating runs after
# a warm-up run, with the file in the page cache. Prints MB/s (10^6 bytes a
# second), the ratios of our time to the others' (below 1: we are faster),
# and the peak resident memory of orvik-sum. HASH_BENCH_ALGORITHMS chooses
# the algorithms (all eight). The peers take the same names, but for
# BLAKE2: openssl's blake2b512 and blake2s256, and b2sum, which has no
# BLAKE2s.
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
algorithms=${HASH_BENCH_ALGORITHMS:-md5 sha1 sha224 sha256 sha384 sha512 blake2b blake2s}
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
# The peers' command for an algorithm: openssl's digest name, and the sum
# tool ("" for none).
openssl_digest() {
  case $1 in
    blake2b) echo blake2b512 ;;
    blake2s) echo blake2s256 ;;
    *) echo "$1" ;;
  esac
}
sum_tool() {
  case $1 in
    blake2b) echo b2sum ;;
    blake2s) ;;
    *) echo "${1}sum" ;;
  esac
}

for alg in $algorithms; do
  ossl=true sys=true
  digest=$(openssl_digest "$alg")
  if have openssl && openssl dgst "-$digest" </dev/null >/dev/null 2>&1; then
    ossl="openssl dgst -$digest '$file' >/dev/null"
  fi
  tool=$(sum_tool "$alg")
  if [ -n "$tool" ] && have "$tool"; then sys="$tool '$file' >/dev/null"; fi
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
