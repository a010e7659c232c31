#!/bin/sh
# The README's demonstration, run by `make demo` with the directory of the
# built programs as its argument.
set -e
bin=${1:-build/bin}
here=$(dirname "$0")
echo "\$ orvik-sum -a sha256 examples/hello.txt"
"$bin/orvik-sum" -a sha256 "$here/hello.txt"
