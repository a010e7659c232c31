#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's demonstration, run by `make demo` with the directory of the
# built programs as its argument: each of the four programs on the files
# shipped here. key.sexp and key.pem hold the same RSA public key, in the
# canonical syntax and as a PEM block.
set -e
bin=${1:-build/bin}
here=$(dirname "$0")
echo "\$ trevex < examples/key.sexp"
"$bin/trevex" < "$here/key.sexp"
echo "\$ trevex --hash < examples/key.sexp"
"$bin/trevex" --hash < "$here/key.sexp"
echo "\$ keyvex examples/key.pem | trevex"
"$bin/keyvex" "$here/key.pem" | "$bin/trevex"
echo "\$ orvik-sum -a sha256 examples/hello.txt"
"$bin/orvik-sum" -a sha256 "$here/hello.txt"
echo "\$ orvik-rivulex 42 | head -c 16 | od -An -tx1"
"$bin/orvik-rivulex" 42 | head -c 16 | od -An -tx1
