#!/bin/sh
# SPDX-License-Identifier: MIT
# keyvex on many elliptic-curve and Edwards keys: KEYS_BENCH_KEYS (1000)
# keys of each kind made with openssl into one PEM file, converted by one
# keyvex run, the median wall time of KEYS_BENCH_RUNS (5) runs after a
# warm-up, shown as the time per key. With the micro-benchmarks' directory,
# each row also shows one scalar multiplication of the curve alone (the
# ec_bench row of its ladder) and the ratio of the time per key to it:
# the rest of a conversion (the process, the reading, the checks and the
# writing) spread over the keys.
#
#   P-256 PKCS #8       "PRIVATE KEY", Q given, checked against d G
#   Ed25519 PKCS #8     "PRIVATE KEY", Q derived from the key
#   P-256 SPKI          "PUBLIC KEY", Q checked on the curve (no ladder)
#
# Usage: sh bench/keys.sh BIN_DIR [BENCH_BIN_DIR]
set -eu

bin=${1:?usage: keys.sh BIN_DIR [BENCH_BIN_DIR]}
micro=${2:-}
runs=${KEYS_BENCH_RUNS:-5}
keys=${KEYS_BENCH_KEYS:-1000}
here=$(dirname "$0")

[ -x "$bin/keyvex" ] || { echo "keys.sh: no $bin/keyvex" >&2; exit 1; }
command -v openssl >/dev/null 2>&1 || { echo "keys.sh: the keys are made with openssl, which is not installed"; exit 0; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvik-keys-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP
. "$here/measure.sh"

# make NAME OPENSSL-ARGS...: $keys private keys of that kind into NAME.pem.
make_keys() {
  name=$1
  shift
  i=0
  while [ "$i" -lt "$keys" ]; do
    openssl genpkey "$@" 2>/dev/null
    i=$((i + 1))
  done >"$tmp/$name.pem"
}
make_keys p256 -algorithm EC -pkeyopt ec_paramgen_curve:P-256
make_keys ed25519 -algorithm ed25519
# Their public keys, each block converted apart.
awk -v dir="$tmp" '/BEGIN/ { n++ } { print > (dir "/p256." n ".pem") }' "$tmp/p256.pem"
for f in "$tmp"/p256.*.pem; do openssl pkey -in "$f" -pubout 2>/dev/null; done >"$tmp/p256-spki.pem"
rm -f "$tmp"/p256.*.pem

# The scalar multiplication of the curve alone, in microseconds, from the
# micro-benchmark, or "-".
ladder_us() {
  if [ -n "$1" ] && [ -n "$micro" ] && [ -x "$micro/ec_bench" ]; then
    "$micro/ec_bench" --benchmark_filter="^scalar_mul/$1\$" --benchmark_min_time=0.5 \
      --benchmark_format=csv 2>/dev/null |
      awk -F, -v name="\"scalar_mul/$1\"" '$1 == name {
        t = $4; u = $5; gsub(/"/, "", u)
        if (u == "ns") t /= 1000; else if (u == "ms") t *= 1000
        printf "%.1f", t
      }'
  else
    echo -
  fi
}

echo "keyvex on $keys keys of each kind in one PEM file: median of $runs runs after a warm-up"
line_format='%-22s %12s %12s %12s %9s\n'
# shellcheck disable=SC2059
printf "$line_format" keys 'run s' 'per key us' 'ladder us' 'key/ladder'
row() {
  name=$1 file=$2 curve=$3
  # shellcheck disable=SC2046
  set -- $(alternate "'$bin/keyvex' '$file' >/dev/null")
  per_key=$(awk -v t="$1" -v n="$keys" 'BEGIN { printf "%.1f", t / n * 1e6 }')
  ladder=$(ladder_us "$curve")
  ratio=-
  [ "$ladder" = - ] || [ -z "$ladder" ] || ratio=$(awk -v a="$per_key" -v b="$ladder" 'BEGIN { printf "%.2f", a / b }')
  # shellcheck disable=SC2059
  printf "$line_format" "$name" "$1" "$per_key" "${ladder:--}" "$ratio"
}
row "P-256 PKCS #8, Q given" "$tmp/p256.pem" EC_NIST_P256
row "Ed25519 PKCS #8" "$tmp/ed25519.pem" EC_ED25519
row "P-256 SPKI" "$tmp/p256-spki.pem" ""
