#!/bin/sh
# Hash throughput: orvik-sum against `openssl dgst` and the system's *sum
# tools on one file of random bytes (1 GiB unless HASH_BENCH_MIB says
# otherwise), each the median of HASH_BENCH_RUNS runs (5), with the file in
# the page cache. Prints MB/s (10^6 bytes a second), the ratios of ours to
# the others, and the peak resident memory of orvik-sum.
#
# Usage: sh bench/hash.sh BIN_DIR
set -eu

bin=${1:?usage: hash.sh BIN_DIR}
sum=$bin/orvik-sum
runs=${HASH_BENCH_RUNS:-5}
mib=${HASH_BENCH_MIB:-1024}
algorithms=${HASH_BENCH_ALGORITHMS:-md5 sha1 sha224 sha256 sha384 sha512}

[ -x "$sum" ] || { echo "hash.sh: no $sum" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvik-hash-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP
file=$tmp/data
dd if=/dev/urandom of="$file" bs=1048576 count="$mib" 2>/dev/null
bytes=$((mib * 1048576))
cat "$file" >/dev/null

# Median wall time in seconds of running the command $runs times, its
# output discarded.
median_seconds() {
  : >"$tmp/times"
  i=0
  while [ "$i" -lt "$runs" ]; do
    t0=$(date +%s.%N)
    "$@" >/dev/null
    t1=$(date +%s.%N)
    echo "$t0 $t1" | awk '{ printf "%.6f\n", $2 - $1 }' >>"$tmp/times"
    i=$((i + 1))
  done
  sort -n "$tmp/times" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

# MB/s for the median time, or "-" when the tool is missing.
rate() {
  if [ "$1" = "-" ]; then echo "-"; else awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.0f", b / 1e6 / s }'; fi
}

ratio() {
  if [ "$1" = "-" ] || [ "$2" = "-" ]; then echo "-"; else awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; fi
}

have_time=no
[ -x /usr/bin/time ] && /usr/bin/time -f %M true >/dev/null 2>&1 && have_time=yes

echo "hash throughput, $mib MiB of random bytes, median of $runs runs"
printf '%-8s %10s %10s %6s %10s %6s %10s\n' algorithm orvik-sum openssl ratio '*sum' ratio 'peak KiB'
for alg in $algorithms; do
  ours=$(rate "$(median_seconds "$sum" -a "$alg" "$file")")
  if command -v openssl >/dev/null 2>&1; then
    ossl=$(rate "$(median_seconds openssl dgst "-$alg" "$file")")
  else
    ossl=-
  fi
  if command -v "${alg}sum" >/dev/null 2>&1; then
    sys=$(rate "$(median_seconds "${alg}sum" "$file")")
  else
    sys=-
  fi
  if [ "$have_time" = yes ]; then
    peak=$(/usr/bin/time -f %M "$sum" -a "$alg" "$file" 2>&1 >/dev/null)
  else
    peak=-
  fi
  printf '%-8s %10s %10s %6s %10s %6s %10s\n' "$alg" "$ours" "$ossl" "$(ratio "$ours" "$ossl")" \
    "$sys" "$(ratio "$ours" "$sys")" "$peak"
done
