#!/usr/bin/env bash
# Packs the portable program (cmake/portable.cmake) into the release archive:
#   OUT/kavelo-VERSION-linux-x86_64.tar.gz holding kavelo-VERSION-linux-x86_64/ with the
#   program, the README and the licence texts of everything linked into it, and beside it
#   OUT/kavelo-VERSION-linux-x86_64.tar.gz.sha256 in the form `sha256sum -c` reads.
# The archive is the same bytes for the same program: names sorted, owner and times fixed.
# Usage: release.sh BUILD_DIR OUT_DIR
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
out=$2
program=$build/portable/kavelo
[ -x "$program" ] || { echo "release: $program is missing" >&2; exit 1; }

# The version the program itself reports (which also shows that it starts).
first=$("$program" version | sed -n 1p)
version=${first#kavelo }
[ -n "$version" ] && [ "$version" != "$first" ] || { echo "release: unexpected version line '$first'" >&2; exit 1; }
name=kavelo-$version-linux-x86_64

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$name
mkdir -p "$stage/licenses"
install -m 0755 "$program" "$stage/kavelo"
install -m 0644 "$root/README.md" "$stage/README.md"

# The licence of each library linked into the program: the npm packages' own files, and
# the Debian copyright files of the installed packages the static archives come from.
for tarball in "$root"/build/_deps/tarballs/tree-sitter*.tgz; do
  package=$(basename "$tarball" .tgz)
  tar -xzf "$tarball" -O package/LICENSE >"$stage/licenses/$package.txt"
done
for package in libssl3:openssl libzstd1:zstd libstdc++6:gcc-runtime nlohmann-json3-dev:nlohmann-json \
               libtomlplusplus-dev:tomlplusplus; do
  source=/usr/share/doc/${package%%:*}/copyright
  [ -f "$source" ] || { echo "release: $source is missing" >&2; exit 1; }
  install -m 0644 "$source" "$stage/licenses/${package##*:}.txt"
done

mkdir -p "$out"
archive=$out/$name.tar.gz
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -C "$work" -cf - "$name" |
  gzip -9n >"$archive.tmp"
mv "$archive.tmp" "$archive"
(cd "$out" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
echo "$archive"
