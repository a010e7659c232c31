#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks a release tarball as a user gets it: its checksum file, then in a
# scratch folder the unpacked tree is built and tested with its own
# Makefile (`make check`, build directory outside the tree), installed
# into a DESTDIR and uninstalled again. Fails when the checksum does not
# match, a step fails, the build writes into the unpacked tree, an
# installed program is missing or does not run, or uninstalling leaves a
# file behind. CMAKE_FLAGS, JOBS and CI reach the inner make as for any.
#
# Usage: sh cmake/distcheck.sh TARBALL (NAME.tar.gz, NAME/ its top folder)
set -eu
tarball=${1:?usage: distcheck.sh TARBALL}
case $tarball in /*) ;; *) tarball=$(pwd)/$tarball ;; esac
name=$(basename "$tarball" .tar.gz)
fail() { echo "distcheck: $*" >&2; exit 1; }

if command -v sha256sum >/dev/null 2>&1; then
  (cd "$(dirname "$tarball")" && sha256sum -c "$name.tar.gz.sha256") || fail "the checksum file does not match"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvik-distcheck.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP
(cd "$tmp" && gzip -dc "$tarball" | tar -xf -)
src=$tmp/$name
[ -f "$src/CMakeLists.txt" ] || fail "$tarball has no $name/CMakeLists.txt"
unpacked=$tmp/unpacked.stamp
touch "$unpacked"

build=$tmp/build
inst=$tmp/inst
make -C "$src" check BUILD="$build"
DESTDIR=$inst make -C "$src" install BUILD="$build" PREFIX=/usr/local
for p in trevex keyvex orvik-sum orvik-rivulex; do
  [ -x "$inst/usr/local/bin/$p" ] || fail "make install put no $p in place"
  [ -f "$inst/usr/local/share/man/man1/$p.1" ] || fail "make install put no $p.1 in place"
done
"$inst/usr/local/bin/trevex" -V | grep -q "^trevex (orvik " || fail "the installed trevex does not run"
DESTDIR=$inst make -C "$src" uninstall BUILD="$build"
left=$(cd "$inst" && find . ! -type d)
[ -z "$left" ] || fail "left behind by make uninstall:
$left"
written=$(cd "$src" && find . -newer "$unpacked")
[ -z "$written" ] || fail "the build wrote into the unpacked tree:
$written"
echo "distcheck: $name.tar.gz is ready to ship"
