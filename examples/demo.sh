#!/bin/sh
# The README's demonstration, run by `make demo` with the directory of the
# built programs as its argument: a public key in the canonical syntax,
# shown in the advanced syntax, then its fingerprint.
set -e
bin=${1:-build/bin}
here=$(dirname "$0")
echo "\$ trevex < examples/key.sexp"
"$bin/trevex" < "$here/key.sexp"
echo "\$ trevex --hash < examples/key.sexp"
"$bin/trevex" --hash < "$here/key.sexp"
echo "\$ orvik-sum -a sha256 examples/hello.txt"
"$bin/orvik-sum" -a sha256 "$here/hello.txt"
