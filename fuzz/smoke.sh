#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs every fuzz target for a short fixed time from its seed corpus, with
# new inputs kept in a scratch directory (the corpus in the repository is
# only read). A target's dictionary, fuzz/NAME.dict, is used when present.
# Any crash, leak, timeout (10 s for one input) or memory blow-up fails
# the run.
set -e
dir=${1:-build-fuzz/fuzz}
seconds=${2:-60}
[ -n "$seconds" ] || seconds=60
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
found=0
for target in "$dir"/*_fuzz; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target" _fuzz)
  mkdir -p "$scratch/$name"
  set --
  [ -f "$here/$name.dict" ] && set -- -dict="$here/$name.dict"
  # The decoders' and readers' inputs may grow to 1 MiB, where a cost that
  # grows faster than the input passes the time limit and is a finding;
  # at libFuzzer's default of a few KiB it would stay far below it.
  case $name in
    codec | keyvex_* | trevex) set -- "$@" -max_len=1048576 ;;
  esac
  echo "== $name: ${seconds}s"
  # The targets send the tools' own diagnostics to /dev/null themselves,
  # so that standard error carries only libFuzzer's and the sanitizers'.
  if ! "$target" "$@" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$scratch/$name-" "$scratch/$name" "$here/corpus/$name" 2>"$scratch/$name.log"; then
    tail -n 40 "$scratch/$name.log"
    for crash in "$scratch/$name"-*; do
      [ -f "$crash" ] && { echo "input: $crash"; od -c "$crash" | head -n 20; }
    done
    status=1
  else
    grep -E '^(#[0-9]+.*DONE|Done)' "$scratch/$name.log" | tail -n 1 || true
  fi
done
if [ $found = 0 ]; then
  echo "no fuzz targets in $dir" >&2
  exit 1
fi
exit $status
