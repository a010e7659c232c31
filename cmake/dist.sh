#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes the release tarball NAME.tar.gz of the committed tree (HEAD) into
# OUT_DIR, with NAME/ as its top folder, and beside it NAME.tar.gz.sha256,
# written by the orvik-sum just built in the layout that `sha256sum -c`
# reads. The tarball depends only on the commit: git archive gives every
# file the commit's time, and gzip leaves out its own name and time.
#
# Usage: sh cmake/dist.sh SOURCE_DIR NAME ORVIK_SUM OUT_DIR
set -eu
src=${1:?usage: dist.sh SOURCE_DIR NAME ORVIK_SUM OUT_DIR}
name=${2:?}
sum=${3:?}
out=${4:?}

cd "$src"
if ! git rev-parse --verify -q HEAD >/dev/null 2>&1; then
  echo "dist: $src is not a git checkout with a commit, and the tarball is made from the committed tree" >&2
  exit 1
fi
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "dist: uncommitted changes are left out: the tarball holds the commit $(git rev-parse --short HEAD)" >&2
fi
# An instrumented program run by hand leaves a raw profile in its working
# folder; one that was committed would ship in every tarball.
profiles=$(git ls-tree -r --name-only HEAD | grep -E '\.(profraw|profdata)$' || true)
if [ -n "$profiles" ]; then
  echo "dist: the commit holds coverage profiles, which the tarball must not ship; remove them from the tree:" >&2
  echo "$profiles" | sed 's/^/  /' >&2
  exit 1
fi
tarball=$name.tar.gz
git archive --format=tar.gz --prefix="$name/" -o "$out/$tarball.part" HEAD
mv "$out/$tarball.part" "$out/$tarball"

cd "$out"
"$sum" --untagged -a sha256 "$tarball" >"$tarball.sha256.part"
mv "$tarball.sha256.part" "$tarball.sha256"
echo "dist: $out/$tarball and $tarball.sha256"
