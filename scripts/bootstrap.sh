#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing) and fetches the pinned
# tree-sitter runtime and grammars, the tools and the node packages into build/_deps,
# checking each tarball's sha512 integrity first.
# A second run installs and fetches nothing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/build/_deps"

# python3, chromium and chromium-driver: the tests open the HTML report in a real
# headless browser over WebDriver. unicode-data: the token counter's character classes
# are generated from its general categories at build time. openssl: the TLS tests make
# their certificates.
packages=(nlohmann-json3-dev libcpp-httplib-dev libzstd-dev zlib1g-dev libssl-dev
          libgtest-dev cmake g++ make pkg-config
          clang-16 libclang-rt-16-dev
          dpkg-dev file binutils
          git libtomlplusplus-dev
          python3 chromium chromium-driver
          unicode-data openssl)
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

# The pinned npm packages: kind, name, version, integrity (see the list's own comments).
pinned=()
while read -r kind name version integrity; do
  case "$kind" in ''|'#'*) continue ;; esac
  pinned+=("$kind $name $version $integrity")
done <"$root/scripts/npm-packages.txt"

integrity_of() {
  node -e 'const c=require("crypto"),f=require("fs");process.stdout.write("sha512-"+c.createHash("sha512").update(f.readFileSync(process.argv[1])).digest("base64"))' "$1"
}

mkdir -p "$deps/tarballs" "$deps/grammars" "$deps/tools" "$deps/node_modules"
for entry in "${pinned[@]}"; do
  read -r kind name version want <<<"$entry"
  if [ "$kind" = tool ]; then
    # The tools are x86-64 Linux builds; elsewhere the tests that need them skip.
    [ "$(uname -s)-$(uname -m)" = Linux-x86_64 ] || continue
    dest="$deps/tools/${name##*/}"
  elif [ "$kind" = node ]; then
    # Laid out as npm would install them, so that node resolves one from another.
    dest="$deps/node_modules/$name"
  else
    dest="$deps/grammars/$name"
  fi
  stamp="$dest/.integrity"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    continue
  fi
  # npm names the tarball of @scope/name "scope-name-version.tgz".
  tarball="$deps/tarballs/$(printf '%s' "${name#@}" | tr / -)-$version.tgz"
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
    echo "bootstrap: refusing to use an unverified package" >&2
    exit 1
  fi
  rm -rf "$dest" "$dest.tmp"
  mkdir -p "$dest.tmp"
  if [ "$kind" = tool ] || [ "$kind" = node ]; then
    tar -xzf "$tarball" -C "$dest.tmp" --strip-components=1
    # npm's tarball does not keep the executable bit of the program.
    chmod +x "$dest.tmp"/Sarif.Multitool 2>/dev/null || true
    printf '%s' "$want" >"$dest.tmp/.integrity"
    mv "$dest.tmp" "$dest"
    continue
  fi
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
