#!/bin/sh
# Throughput of trevex and orvik-rivulex against the system tools that do
# the same job, measured side by side in one run: every figure is the median
# wall time of TOOLS_BENCH_RUNS runs (5) after one warm-up run, with the
# input in the page cache, shown as MB/s (10^6 bytes a second) of the
# workload's input bytes (the bytes produced, for the random stream).
# "ratio" is our time over the peer's: at most 1.00 means we are at least
# as fast.
#
# Workloads, made here in a temporary directory that is removed at the end:
#   binary    one verbatim string of TOOLS_BENCH_MIB (256) MiB random bytes
#   transport the transport form of that string (base64 wrapped at 72)
#   small     TOOLS_BENCH_MIB MiB of many small advanced expressions: short
#             tokens, quoted strings, nested lists, display hints, comments
#   canonical the canonical form of small
# and orvik-sum against openssl dgst on the binary string's random bytes.
#
# Usage: sh bench/tools.sh BUILD_BIN_DIR
set -eu

bin=${1:?usage: tools.sh BUILD_BIN_DIR}
runs=${TOOLS_BENCH_RUNS:-5}
mib=${TOOLS_BENCH_MIB:-256}
random_mib=${TOOLS_BENCH_RANDOM_MIB:-1024}
trevex=$bin/trevex
rivulex=$bin/orvik-rivulex
sum=$bin/orvik-sum

for p in "$trevex" "$rivulex" "$sum"; do
  [ -x "$p" ] || { echo "tools.sh: no $p" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvik-tools-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP

bytes=$((mib * 1048576))
random_bytes=$((random_mib * 1048576))

# The verbatim string: its length prefix, then the random bytes.
dd if=/dev/urandom of="$tmp/raw" bs=1048576 count="$mib" 2>/dev/null
{ printf '%s:' "$bytes"; cat "$tmp/raw"; } >"$tmp/binary"
"$trevex" -s transport <"$tmp/binary" >"$tmp/transport"
base64 -w 72 <"$tmp/raw" >"$tmp/raw.b64"

# About 1 MiB of small expressions, repeated up to the size.
awk 'BEGIN {
  srand(7);
  split("read write list delete admin sign verify open close seal", verbs, " ");
  split("text/plain image/png application/octet-stream text/html", hints, " ");
  n = 0;
  while (n < 1048576) {
    i++;
    v1 = verbs[int(rand() * 10) + 1]; v2 = verbs[int(rand() * 10) + 1];
    h = hints[int(rand() * 4) + 1];
    line = sprintf("(entry-%d (name \"user %d of the group\") (tag (* set %s %s)) ([%s]k%d) (id x%d)", \
                   i, i, v1, v2, h, i % 97, i * 7);
    if (i % 5 == 0) line = line sprintf(" (hash #%08x%08x#) (blob |YWJjZGVm|)", i * 2654435761 % 4294967296, i);
    if (i % 7 == 0) line = line " ; note " v1;
    if (i % 7 == 0) line = line "\n  (more (a b (c d (e f))))";
    line = line ")";
    print line;
    n += length(line) + 1;
  }
}' >"$tmp/chunk"
: >"$tmp/small"
while [ "$(wc -c <"$tmp/small")" -lt "$bytes" ]; do cat "$tmp/chunk" >>"$tmp/small"; done
head -c "$bytes" "$tmp/small" >"$tmp/small.cut"
# Cut back to the last whole line, so the file holds whole expressions.
awk -v want="$bytes" '{ n += length($0) + 1; if (n > want) exit; print }' "$tmp/small.cut" >"$tmp/small"
rm -f "$tmp/small.cut" "$tmp/chunk"
"$trevex" -s canonical <"$tmp/small" >"$tmp/canonical"
for f in "$tmp"/*; do cat "$f" >/dev/null; done

# Median wall time in seconds of running the command line $1 (through sh)
# $runs times, after one run that is not counted.
median_seconds() {
  : >"$tmp/times"
  sh -c "$1"
  i=0
  while [ "$i" -lt "$runs" ]; do
    t0=$(date +%s.%N)
    sh -c "$1"
    t1=$(date +%s.%N)
    echo "$t0 $t1" | awk '{ printf "%.6f\n", $2 - $1 }' >>"$tmp/times"
    i=$((i + 1))
  done
  sort -n "$tmp/times" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

size() { wc -c <"$1" | tr -d ' '; }
rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", b / 1e6 / s }'; }

printf '%-34s %9s %10s %-22s %10s %6s\n' workload 'in MB' 'ours MB/s' peer 'peer MB/s' ratio
# row NAME INPUT_BYTES OUR_COMMAND PEER_NAME PEER_COMMAND [PEER_INPUT_BYTES]
# Each side's rate is of its own input.
row() {
  ours=$(median_seconds "$3")
  peer=$(median_seconds "$5")
  printf '%-34s %9.0f %10s %-22s %10s %6s\n' "$1" "$(awk -v b="$2" 'BEGIN { print b / 1e6 }')" \
    "$(rate "$2" "$ours")" "$4" "$(rate "${6:-$2}" "$peer")" \
    "$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')"
}

row "trevex -s transport (binary)" "$(size "$tmp/binary")" \
  "'$trevex' -s transport <'$tmp/binary' >/dev/null" \
  "base64 -w 72" "base64 -w 72 <'$tmp/raw' >/dev/null" "$bytes"
row "trevex -s canonical (transport)" "$(size "$tmp/transport")" \
  "'$trevex' -s canonical <'$tmp/transport' >/dev/null" \
  "base64 -d" "base64 -d <'$tmp/raw.b64' >/dev/null" "$(size "$tmp/raw.b64")"
row "trevex -s canonical (small)" "$(size "$tmp/small")" \
  "'$trevex' -s canonical <'$tmp/small' >/dev/null" \
  "cat" "cat '$tmp/small' >/dev/null"
row "trevex -s advanced (small)" "$(size "$tmp/small")" \
  "'$trevex' <'$tmp/small' >/dev/null" \
  "cat" "cat '$tmp/small' >/dev/null"
row "trevex -s canonical (canonical)" "$(size "$tmp/canonical")" \
  "'$trevex' -s canonical <'$tmp/canonical' >/dev/null" \
  "cat" "cat '$tmp/canonical' >/dev/null"
row "trevex --hash (small)" "$(size "$tmp/small")" \
  "'$trevex' --hash <'$tmp/small' >/dev/null" \
  "sha1sum (canonical)" "sha1sum '$tmp/canonical' >/dev/null" "$(size "$tmp/canonical")"
for alg in md5 sha1 sha224 sha256 sha384 sha512; do
  row "orvik-sum -a $alg" "$bytes" "'$sum' -a $alg '$tmp/raw' >/dev/null" \
    "openssl dgst -$alg" "openssl dgst -$alg '$tmp/raw' >/dev/null"
done
row "orvik-rivulex into a pipe" "$random_bytes" \
  "'$rivulex' 1 | head -c $random_bytes >/dev/null" \
  "head -c /dev/urandom" "head -c $random_bytes /dev/urandom >/dev/null"
