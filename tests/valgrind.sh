#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the command-line tests of a release build with every program under
# valgrind's memory checker: any invalid access, use of uninitialised
# memory or definite leak makes the program end with status 99, which fails
# the test that ran it. Memory still reachable at exit (a fatal error exits
# without freeing) is not reported. Tests that measure the programs' own
# peak memory skip themselves under the checker.
#   sh tests/valgrind.sh [BUILD-DIR] [GTEST-FILTER]
set -e
build=${1:-build}
filter=${2:-*}
command -v valgrind >/dev/null || { echo "valgrind not found" >&2; exit 1; }
ORVIK_TOOL_WRAPPER="valgrind --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=99 -q"
export ORVIK_TOOL_WRAPPER
# The test programs run side by side, each with a log of its own.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
found=0
for test in "$build"/tests/cli_*_test; do
  [ -x "$test" ] || continue
  found=1
  name=$(basename "$test")
  ( "$test" --gtest_brief=1 --gtest_filter="$filter" >"$logs/$name.log" 2>&1
    echo $? >"$logs/$name.status" ) &
done
wait
if [ $found = 0 ]; then
  echo "no command-line tests in $build/tests" >&2
  exit 1
fi
status=0
for log in "$logs"/*.log; do
  name=$(basename "$log" .log)
  echo "== $name"
  cat "$log"
  [ "$(cat "$logs/$name.status")" = 0 ] || status=1
done
exit $status
