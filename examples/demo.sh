#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's demonstration, run by `make demo` with the directory of the
# built programs as its argument: each of the four programs on the files
# shipped here. key.pem holds an RSA public key as a PEM block, and
# key.sexp the same key as keyvex converts it, in the canonical syntax: the
# two fingerprints agree.
set -e
bin=${1:-build/bin}
here=$(dirname "$0")
echo "\$ trevex < examples/key.sexp"
"$bin/trevex" < "$here/key.sexp"
echo "\$ trevex --hash < examples/key.sexp"
"$bin/trevex" --hash < "$here/key.sexp"
echo "\$ keyvex examples/key.pem | trevex"
"$bin/keyvex" "$here/key.pem" | "$bin/trevex"
echo "\$ keyvex examples/key.pem | trevex --hash"
"$bin/keyvex" "$here/key.pem" | "$bin/trevex" --hash
echo "\$ orvik-sum -a sha256 examples/hello.txt"
"$bin/orvik-sum" -a sha256 "$here/hello.txt"
echo "\$ orvik-rivulex 42 | head -c 16 | od -An -tx1"
"$bin/orvik-rivulex" 42 | head -c 16 | od -An -tx1
