#!/bin/sh
# SPDX-License-Identifier: MIT
# Throughput of trevex, orvik-sum and orvik-rivulex against the system tools
# that do the same job, measured side by side in one run: every figure is
# the median wall time of TOOLS_BENCH_RUNS (5) alternating runs after one
# warm-up run, with the input in the page cache, shown as MB/s (10^6 bytes
# a second) of the workload's input bytes (the bytes produced, for the
# random stream). "ours/peer" is our time over the peer's: below 1 means
# we are faster. "peak KiB" is our peak resident memory.
#
# With a BASELINE_BIN_DIR, the same rows also run the programs found there
# (another build of them), alternating with ours, and "ours/base" is our
# time over theirs.
#
# Workloads, made here in a temporary directory that is removed at the end:
#   binary          one verbatim string of TOOLS_BENCH_MIB (256) MiB random
#                   bytes
#   transport       the transport form of that string (base64 wrapped at 72)
#   small           TOOLS_BENCH_MIB MiB of many small advanced expressions:
#                   short tokens, quoted strings, nested lists, display
#                   hints, comments
#   canonical       the canonical form of small
#   small.transport the transport form of small
#   indented        one base64 string of the binary's first bytes, its lines
#                   of 72 digits each indented by 2,000 blanks, about
#                   TOOLS_BENCH_MIB MiB in all (the peer decodes the same
#                   lines without the string's bars)
#   keyish          TOOLS_BENCH_MIB MiB of small advanced expressions shaped
#                   like keys and signatures: most of their bytes in hex and
#                   base64 strings of 8 to 300 random bytes (about 39 % and
#                   26 % of the file, printed under the table's title), some
#                   with a display hint, between them quoted strings, bare
#                   tokens and lists
#   keyish.canonical, keyish.transport
#                   its canonical and transport forms
# for trevex (--hash and --hash=sha256 of the advanced and the canonical
# form of both kinds of small expressions, against sha1sum and sha256sum of
# the canonical form; the rows of keyish after all the others, in the same
# order), and orvik-sum against openssl dgst on the binary string,
# orvik-sum -c against sha256sum -c on a list of TOOLS_BENCH_FILES (10000)
# small files, orvik-rivulex against /dev/urandom on TOOLS_BENCH_RANDOM_MIB
# (1024) MiB.
# orvik-sum's jobs: -c -j TOOLS_BENCH_JOBS (8) on that list against
# sha256sum -c, and -a sha256 -j TOOLS_BENCH_JOBS on as many copies of the
# binary string against -j 1 (a baseline without -j runs both rows without
# it). Run them with BENCH_PIN naming at least as many processors.
#
# BENCH_ONLY=PROGRAM (trevex, orvik-sum or orvik-rivulex) keeps only the
# rows of that program and makes only the inputs they read.
#
# Usage: sh bench/tools.sh BUILD_BIN_DIR [BASELINE_BIN_DIR]
set -eu

bin=${1:?usage: tools.sh BUILD_BIN_DIR [BASELINE_BIN_DIR]}
base=${2:-}
runs=${TOOLS_BENCH_RUNS:-5}
mib=${TOOLS_BENCH_MIB:-256}
random_mib=${TOOLS_BENCH_RANDOM_MIB:-1024}
only=${BENCH_ONLY:-}
here=$(dirname "$0")

case $only in
  "" | trevex | orvik-sum | orvik-rivulex) ;;
  # keyvex's rows are keys.sh's.
  keyvex) exit 0 ;;
  *) echo "tools.sh: BENCH_ONLY is one of trevex, keyvex, orvik-sum, orvik-rivulex" >&2; exit 1 ;;
esac
# wanted PROGRAM: whether the rows of the program run.
wanted() { [ -z "$only" ] || [ "$only" = "$1" ]; }

for dir in "$bin" $base; do
  for p in trevex orvik-sum orvik-rivulex; do
    wanted "$p" || continue
    [ -x "$dir/$p" ] || { echo "tools.sh: no $dir/$p" >&2; exit 1; }
  done
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvik-tools-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP
. "$here/measure.sh"
trevex=$bin/trevex

bytes=$((mib * 1048576))
random_bytes=$((random_mib * 1048576))

# The verbatim string: its length prefix, then the random bytes. Its peers
# and orvik-sum read it whole: the prefix is a few bytes in millions.
if wanted trevex || wanted orvik-sum; then
  { printf '%s:' "$bytes"; dd if=/dev/urandom bs=1048576 count="$mib" 2>/dev/null; } >"$tmp/binary"
fi
if wanted trevex; then
  "$trevex" -s transport <"$tmp/binary" >"$tmp/transport"
  base64 -w 72 <"$tmp/binary" >"$tmp/binary.b64"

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
  "$trevex" -s transport <"$tmp/canonical" >"$tmp/small.transport"
  # Key-shaped expressions: most of their bytes in hex and base64 strings
  # of 8 to 300 random bytes, some with a display hint, between them quoted
  # strings, bare tokens and lists. About 1 MiB of them, repeated up to the
  # size, whole expressions only. Prints the shares of the file's bytes in
  # hex and in base64 strings (their delimiters included).
  keyish_shares=$(perl -e '
    use strict;
    use warnings;
    use MIME::Base64 ();
    my ($want, $file) = @ARGV;
    srand(7);
    my @algs = qw(rsa ecc dsa elg);
    my @curves = qw(NIST-P256 NIST-P384 Ed25519 brainpoolP256r1);
    my @hints = qw(application/octet-stream application/pkix-cert text/plain image/png);
    my @flags = qw(sign encrypt certify auth);
    # The bytes of the expression being made in hex and in base64 strings.
    my ($hex, $b64);
    sub pick { $_[int rand @_] }
    # 8 to 300 random bytes, the short ones the more common.
    sub random_bytes {
      my $r = rand;
      my $n = $r < 0.5 ? 8 + int rand 40 : $r < 0.8 ? 48 + int rand 100 : 148 + int rand 153;
      return pack "C*", map { int rand 256 } 1 .. $n;
    }
    sub hex_string { my $s = "#" . unpack("H*", random_bytes()) . "#"; $hex += length $s; $s }
    sub base64_string {
      my $s = "|" . MIME::Base64::encode_base64(random_bytes(), "") . "|";
      $b64 += length $s;
      return $s;
    }
    sub hint { rand() < 0.3 ? "[" . pick(@hints) . "]" : "" }
    my (@pool, @pool_hex, @pool_b64);
    for (my ($i, $n) = (1, 0); $n < 1048576; $i++) {
      ($hex, $b64) = (0, 0);
      my $alg = pick(@algs);
      my $e = "(key-$i (public-key ($alg";
      $e .= " (curve " . pick(@curves) . ")" if $alg eq "ecc";
      for (1 .. (rand() < 0.35 ? 2 : 1)) { $e .= " (" . pick(qw(n q p y)) . " " . hint() . hex_string() . ")" }
      $e .= ")) (comment \"key $i of user $i\@example.org\")";
      $e .= " (uid \"User $i <user$i\@example.org>\") (hash-algo sha256)" .
            " (usage " . pick(@flags) . " " . pick(@flags) . ")" if $i % 2 == 0;
      $e .= " (flags " . join(" ", map { pick(@flags) } 1 .. 1 + int rand 3) . ")";
      $e .= " (created \"2027-01-0" . (1 + $i % 9) . "T12:00:00\")" if $i % 2;
      $e .= " (note \"imported from keyring $i, checked by hand\")" if $i % 3 == 2;
      $e .= " (protection openpgp-s2k3-sha256-aes-cbc (count \"65011712\"))" if $i % 2;
      $e .= "\n " if $i % 3 == 0;
      $e .= " (sig-val ($alg (s " . hint() . base64_string() . ")))";
      $e .= " (cert " . hint() . base64_string() . ")" if $i % 2 == 0;
      $e .= " (grip " . hex_string() . ")" if $i % 6 == 1;
      $e .= ")\n";
      push @pool, $e;
      push @pool_hex, $hex;
      push @pool_b64, $b64;
      $n += length $e;
    }
    open my $out, ">", $file or die "$file: $!\n";
    my ($size, $hex_total, $b64_total) = (0, 0, 0);
    for (my $j = 0; $size + length $pool[$j] <= $want; $j = ($j + 1) % @pool) {
      print $out $pool[$j];
      $size += length $pool[$j];
      $hex_total += $pool_hex[$j];
      $b64_total += $pool_b64[$j];
    }
    close $out or die "$file: $!\n";
    printf "%.0f %% of its bytes in hex strings, %.0f %% in base64 strings",
      100 * $hex_total / $size, 100 * $b64_total / $size;
  ' "$bytes" "$tmp/keyish")
  "$trevex" -s canonical <"$tmp/keyish" >"$tmp/keyish.canonical"
  "$trevex" -s transport <"$tmp/keyish.canonical" >"$tmp/keyish.transport"
  awk -v lines=$((bytes / 2073)) 'NR > lines { exit } { printf "%2000s%s\n", "", $0 }' \
    "$tmp/binary.b64" >"$tmp/indented.b64"
  { echo '|'; cat "$tmp/indented.b64"; echo '|'; } >"$tmp/indented"
fi
# Many small files for the check mode: TOOLS_BENCH_FILES (10000) files of 1
# to 4 KiB of random bytes, and their list in the untagged layout, with
# absolute names, as orvik-sum --untagged writes it (the same bytes as
# sha256sum's), which both sides check. A baseline that reads only the own
# layout checks the same files from a list in that layout.
files=${TOOLS_BENCH_FILES:-10000}
if wanted orvik-sum; then
  mkdir "$tmp/many"
  head -c $((files * 4096)) /dev/urandom >"$tmp/many.random"
  perl -e '
    my ($dir, $n) = @ARGV;
    open my $in, "<:raw", "$dir.random" or die;
    srand(7);
    for my $i (1 .. $n) {
      my $size = 1024 + int(rand(3073));
      read($in, my $bytes, $size) == $size or die;
      open my $out, ">:raw", sprintf("%s/f%05d", $dir, $i) or die;
      print $out $bytes;
      close $out;
    }' "$tmp/many" "$files"
  rm -f "$tmp/many.random"
  find "$tmp/many" -type f | sort | xargs "$bin/orvik-sum" -a sha256 --untagged \
    >"$tmp/many.sums"
  find "$tmp/many" -type f | sort | xargs "$bin/orvik-sum" -a sha256 >"$tmp/many.own"
fi
jobs=${TOOLS_BENCH_JOBS:-8}
big=
if wanted orvik-sum; then
  i=0
  while [ "$i" -lt "$jobs" ]; do
    i=$((i + 1))
    cp "$tmp/binary" "$tmp/big$i"
    big="$big '$tmp/big$i'"
  done
fi
for f in "$tmp"/*; do [ -f "$f" ] && cat "$f" >/dev/null; done
# The inputs just made are written back to the disk before the first row,
# rather than while it runs.
sync

# size FILE: its size in bytes (0 for an input that was not made).
size() { if [ -f "$1" ]; then wc -c <"$1" | tr -d ' '; else echo 0; fi; }

echo "tools against their peers: MB/s of each side's input, median of $runs alternating runs after a warm-up"
legend "$base"
echo "inputs: $(megabytes "$tmp") MB, made in ${TMPDIR:-/tmp} and removed at the end"
[ -z "${keyish_shares:-}" ] || echo "keyish: $keyish_shares"
line_format='%-38s %7s %9s %8s %-22s %9s %9s'
base_format=' %9s %8s %9s'
# shellcheck disable=SC2059
{
  printf "$line_format" workload 'in MB' 'ours MB/s' 'peak KiB' peer 'peer MB/s' ours/peer
  [ -z "$base" ] || printf "$base_format" 'base MB/s' 'base KiB' ours/base
  echo
}

# row NAME INPUT_BYTES ARGS PEER_NAME PEER_COMMAND [PEER_INPUT_BYTES [BASE_ARGS]]
# The first word of NAME is the program, run from the directory under test
# with ARGS (and from the baseline's with BASE_ARGS, by default ARGS); the
# first word of PEER_NAME is the peer's program, whose columns show "-"
# where it is not installed. Each side's rate is of its own input.
row() {
  name=$1 in=$2 args=$3 peer_name=$4 peer=$5 peer_in=${6:-$2} base_args=${7:-$3}
  program=${name%% *}
  wanted "$program" || return 0
  # A peer of our own (another run of the program) is found in the build.
  have "${peer_name%% *}" || [ -x "$bin/${peer_name%% *}" ] || peer=true
  times=$(alternate "'$bin/$program' $args" "$peer" ${base:+"'$base/$program' $base_args"})
  # shellcheck disable=SC2086
  set -- $times
  ours=$1 ours_peak=$2 peer_time=$3
  [ "$peer" != true ] || peer_time=-
  # shellcheck disable=SC2059
  {
    printf "$line_format" "$name" "$(awk -v b="$in" 'BEGIN { printf "%.0f", b / 1e6 }')" \
      "$(rate "$in" "$ours")" "$ours_peak" "$peer_name" "$(rate "$peer_in" "$peer_time")" \
      "$(ratio "$ours" "$peer_time")"
    [ -z "$base" ] || printf "$base_format" "$(rate "$in" "$5")" "$6" "$(ratio "$ours" "$5")"
    echo
  }
}

row "trevex -s transport <binary" "$(size "$tmp/binary")" \
  "-s transport <'$tmp/binary' >/dev/null" \
  "base64 -w 72" "base64 -w 72 <'$tmp/binary' >/dev/null"
row "trevex -s canonical <transport" "$(size "$tmp/transport")" \
  "-s canonical <'$tmp/transport' >/dev/null" \
  "base64 -d" "base64 -d <'$tmp/binary.b64' >/dev/null" "$(size "$tmp/binary.b64")"
# set_rows EXPRESSIONS CANONICAL TRANSPORT: the rows of one set of small
# expressions, as written (advanced), in canonical form and in transport
# form (files in $tmp), each named after its file. Its variables are
# apart from row's, which sets its own globally.
set_rows() {
  for input in "$1" "$2"; do
    row "trevex -s canonical <$input" "$(size "$tmp/$input")" \
      "-s canonical <'$tmp/$input' >/dev/null" \
      "cat" "cat '$tmp/$input' >/dev/null"
    row "trevex -s advanced <$input" "$(size "$tmp/$input")" \
      "<'$tmp/$input' >/dev/null" \
      "cat" "cat '$tmp/$input' >/dev/null"
  done
  row "trevex -s transport <$2" "$(size "$tmp/$2")" \
    "-s transport <'$tmp/$2' >/dev/null" \
    "base64 -w 72" "base64 -w 72 <'$tmp/$2' >/dev/null"
  row "trevex -s canonical <$3" "$(size "$tmp/$3")" \
    "-s canonical <'$tmp/$3' >/dev/null" \
    "cat" "cat '$tmp/$3' >/dev/null"
  for input in "$1" "$2"; do
    row "trevex --hash <$input" "$(size "$tmp/$input")" \
      "--hash <'$tmp/$input' >/dev/null" \
      "sha1sum (canonical)" "sha1sum '$tmp/$2' >/dev/null" "$(size "$tmp/$2")"
    row "trevex --hash=sha256 <$input" "$(size "$tmp/$input")" \
      "--hash=sha256 <'$tmp/$input' >/dev/null" \
      "sha256sum (canonical)" "sha256sum '$tmp/$2' >/dev/null" "$(size "$tmp/$2")"
  done
}
set_rows small canonical small.transport
row "trevex -s canonical <indented" "$(size "$tmp/indented")" \
  "-s canonical <'$tmp/indented' >/dev/null" \
  "base64 -di" "base64 -di <'$tmp/indented.b64' >/dev/null" "$(size "$tmp/indented.b64")"
# The same rows on the key-shaped expressions.
set_rows keyish keyish.canonical keyish.transport
for alg in md5 sha1 sha224 sha256 sha384 sha512; do
  row "orvik-sum -a $alg" "$(size "$tmp/binary")" "-a $alg '$tmp/binary' >/dev/null" \
    "openssl dgst -$alg" "openssl dgst -$alg '$tmp/binary' >/dev/null"
done
if wanted orvik-sum; then
  many_bytes=$(find "$tmp/many" -type f -exec cat {} + | wc -c | tr -d ' ')
  cat "$tmp"/many/* >/dev/null
  row "orvik-sum -c ($files files of 1-4 KiB)" "$many_bytes" "-c '$tmp/many.sums' >/dev/null" \
    "sha256sum -c" "sha256sum -c '$tmp/many.sums' >/dev/null" "$many_bytes" \
    "-c '$tmp/many.own' >/dev/null"
  row "orvik-sum -c -j $jobs ($files files)" "$many_bytes" "-c -j $jobs '$tmp/many.sums' >/dev/null" \
    "sha256sum -c" "sha256sum -c '$tmp/many.sums' >/dev/null" "$many_bytes" \
    "-c '$tmp/many.own' >/dev/null"
  row "orvik-sum -a sha256 -j $jobs ($jobs x $mib MiB)" "$((jobs * bytes))" "-a sha256 -j $jobs $big >/dev/null" \
    "orvik-sum -j 1" "'$bin/orvik-sum' -a sha256 -j 1 $big >/dev/null" "$((jobs * bytes))" \
    "-a sha256 $big >/dev/null"
fi
row "orvik-rivulex into a pipe" "$random_bytes" \
  "1 | head -c $random_bytes >/dev/null" \
  "head -c /dev/urandom" "head -c $random_bytes /dev/urandom >/dev/null"
