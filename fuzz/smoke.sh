#!/bin/sh
# Runs every fuzz target for a short fixed time from its seed corpus, with
# new inputs kept in a scratch directory. Any crash fails the run.
set -e
dir=${1:-build-fuzz/fuzz}
seconds=${2:-60}
[ -n "$seconds" ] || seconds=60
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in "$dir"/*_fuzz; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$scratch/$name"
  echo "== $name: ${seconds}s"
  # The targets send the tools' own diagnostics to /dev/null themselves,
  # so that standard error carries only libFuzzer's and the sanitizers'.
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$scratch/" "$scratch/$name" "$here/corpus/$name" 2>"$scratch/$name.log"; then
    tail -n 40 "$scratch/$name.log"
    status=1
  else
    grep -E '^(#[0-9]+.*DONE|Done)' "$scratch/$name.log" | tail -n 1 || true
  fi
done
exit $status
