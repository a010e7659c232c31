#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the test suite of a coverage build (ORVIK_COVERAGE=ON) and writes
# its report under BUILD-DIR/coverage: report.txt, the per-file table of
# regions, functions, lines and branches; files.txt, every source line
# with its count and its branches' counts; and html/index.html. Only the
# libraries' and the tools' own sources are reported, not the tests'.
#   sh cmake/coverage.sh [BUILD-DIR]
# The tools are llvm-profdata-14 and llvm-cov-14 (PROFDATA and COV choose
# others).
set -e
build=${1:-build-coverage}
profdata=${PROFDATA:-llvm-profdata-14}
cov=${COV:-llvm-cov-14}
for tool in "$profdata" "$cov"; do
  command -v "$tool" >/dev/null || { echo "$tool not found (Debian: apt-get install llvm-14)" >&2; exit 1; }
done
out=$build/coverage
rm -rf "$out"
mkdir -p "$out/profiles"
# The build's tests write their profiles into $out/profiles themselves
# (cmake/coverage.cmake), one for every process, so that every program a
# command-line test starts writes one. A child that a test forks without
# exec keeps its parent's name and appends its profile to the same file,
# which the merge reads as several. A process that a test runs under a
# file-size limit cannot write its whole profile; the merge skips such
# files with a warning, and says how many it skipped.
status=0
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$(nproc)}" || status=$?
total=$(ls "$out/profiles" | wc -l)
"$profdata" merge -sparse -failure-mode=all -o "$out/merged.profdata" "$out"/profiles/*.profraw \
  2>"$out/merge.log"
skipped=$(grep -c '^warning: ' "$out/merge.log" || true)
rm -rf "$out/profiles"
# Every instrumented executable, the first one plain, the rest after -object.
set --
for exe in "$build"/bin/* "$build"/tests/*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  if [ $# = 0 ]; then set -- "$exe"; else set -- "$@" -object "$exe"; fi
done
src=$(cd "$(dirname "$0")/.." && pwd)
ignore="^$src/tests/|^/usr/"
"$cov" report -instr-profile="$out/merged.profdata" -ignore-filename-regex="$ignore" \
  -show-branch-summary "$@" >"$out/report.txt"
"$cov" show -instr-profile="$out/merged.profdata" -ignore-filename-regex="$ignore" \
  -show-branches=count -show-line-counts-or-regions "$@" >"$out/files.txt"
"$cov" show -format=html -output-dir="$out/html" -instr-profile="$out/merged.profdata" \
  -ignore-filename-regex="$ignore" -show-branches=count -show-line-counts-or-regions "$@"
cat "$out/report.txt"
echo "coverage: $((total - skipped)) of $total process profiles merged ($out/merge.log)"
echo "coverage: $out/report.txt, $out/files.txt, $out/html/index.html"
# A failing test is reported after the figures, which are still written.
[ $status = 0 ] || echo "coverage: some tests failed (ctest status $status)" >&2
exit $status
