#!/bin/sh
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
status=0
found=0
for test in "$build"/tests/cli_*_test; do
  [ -x "$test" ] || continue
  found=1
  echo "== $(basename "$test")"
  if ! "$test" --gtest_brief=1 --gtest_filter="$filter"; then
    status=1
  fi
done
if [ $found = 0 ]; then
  echo "no command-line tests in $build/tests" >&2
  exit 1
fi
exit $status
