#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing) and fetches the pinned
# tree-sitter runtime and grammars into build/_deps, checking each tarball's sha512
# integrity first.
# A second run installs and fetches nothing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/build/_deps"

packages=(libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev
          libgtest-dev cmake g++ make pkg-config
          clang-16 libclang-rt-16-dev)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# name version integrity. The tree-sitter runtime is built from the sources that its npm
# package carries (vendor/tree-sitter/lib): the Debian build of 0.20.7 aborts on inputs
# with some 65,000 brackets left open, which this one parses.
packages_npm=(
  "tree-sitter 0.20.6 sha512-GxJodajVpfgb3UREzzIbtA1hyRnTxVbWVXrbC6sk4xTMH5ERMBJk9HJNq4c8jOJeUaIOmLcwg+t6mez/PDvGqg=="
  "tree-sitter-python 0.23.6 sha512-yIM9z0oxKIxT7bAtPOhgoVl6gTXlmlIhue7liFT4oBPF/lha7Ha4dQBS82Av6hMMRZoVnFJI8M6mL+SwWoLD3A=="
  "tree-sitter-javascript 0.23.1 sha512-/bnhbrTD9frUYHQTiYnPcxyHORIw157ERBa6dqzaKxvR/x3PC4Yzd+D1pZIMS6zNg2v3a8BZ0oK7jHqsQo9fWA=="
  "tree-sitter-typescript 0.23.2 sha512-e04JUUKxTT53/x3Uq1zIL45DoYKVfHH4CZqwgZhPg5qYROl5nQjV+85ruFzFGZxu+QeFVbRTPDRnqL9UbU4VeA=="
  "tree-sitter-go 0.23.4 sha512-iQaHEs4yMa/hMo/ZCGqLfG61F0miinULU1fFh+GZreCRtKylFLtvn798ocCZjO2r/ungNZgAY1s1hPFyAwkc7w=="
  "tree-sitter-java 0.23.5 sha512-Yju7oQ0Xx7GcUT01mUglPP+bYfvqjNCGdxqigTnew9nLGoII42PNVP3bHrYeMxswiCRM0yubWmN5qk+zsg0zMA=="
)

integrity_of() {
  node -e 'const c=require("crypto"),f=require("fs");process.stdout.write("sha512-"+c.createHash("sha512").update(f.readFileSync(process.argv[1])).digest("base64"))' "$1"
}

mkdir -p "$deps/tarballs" "$deps/grammars"
for entry in "${packages_npm[@]}"; do
  read -r name version want <<<"$entry"
  dest="$deps/grammars/$name"
  stamp="$dest/.integrity"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    continue
  fi
  tarball="$deps/tarballs/$name-$version.tgz"
  if [ ! -f "$tarball" ]; then
    echo "bootstrap: fetching $name@$version"
    (cd "$deps/tarballs" && npm pack --silent "$name@$version" >/dev/null)
  fi
  got=$(integrity_of "$tarball")
  if [ "$got" != "$want" ]; then
    rm -f "$tarball"
    echo "bootstrap: integrity mismatch for $name@$version" >&2
    echo "  expected $want" >&2
    echo "  got      $got" >&2
    echo "bootstrap: refusing to build with an unverified grammar" >&2
    exit 1
  fi
  rm -rf "$dest" "$dest.tmp"
  mkdir -p "$dest.tmp"
  # Only the C sources are compiled; typescript keeps a shared scanner header in common/.
  # Not every package has every folder, and tar fails on a pattern that matches nothing,
  # so only the patterns the package matches are asked for; any other failure stops here.
  patterns=()
  for pattern in 'package/src/*' 'package/*/src/*' 'package/common/*' \
                 'package/vendor/tree-sitter/lib/*'; do
    if tar -tzf "$tarball" --wildcards "$pattern" >/dev/null 2>&1; then
      patterns+=("$pattern")
    fi
  done
  if [ ${#patterns[@]} -eq 0 ] ||
     ! tar -xzf "$tarball" -C "$dest.tmp" --strip-components=1 --wildcards "${patterns[@]}"; then
    rm -rf "$dest.tmp"
    echo "bootstrap: cannot extract $name@$version from $tarball" >&2
    exit 1
  fi
  if ! find "$dest.tmp" -name parser.c -o -name lib.c | grep -q .; then
    echo "bootstrap: $name@$version holds no C sources to build" >&2
    exit 1
  fi
  printf '%s' "$want" >"$dest.tmp/.integrity"
  mv "$dest.tmp" "$dest"
done
