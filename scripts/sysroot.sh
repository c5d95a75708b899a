#!/usr/bin/env bash
# Makes the glibc 2.31 root that the released program links against: Debian 11's C
# library (libc6 and libc6-dev), unpacked by debootstrap into build/_deps/sysroot. A
# program linked against it asks for no glibc symbol newer than 2.31, so it runs on
# Debian 11, Ubuntu 20.04, RHEL 9 and every later glibc. Only the C library comes from
# there; the compiler, the C++ runtime and the other libraries are this machine's.
# The Debian mirror is the one apt is configured with (debootstrap's own default when
# none is found). A second run does nothing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dest=$root/build/_deps/sysroot
suite=bullseye
stamp=$dest/.made-from-$suite

[ -f "$stamp" ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if ! command -v debootstrap >/dev/null 2>&1; then
  echo "sysroot: installing debootstrap"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends debootstrap
fi

# The main archive apt uses, from either form of its sources list.
mirror=$( { sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null
            sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p' \
              /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null; } |
          tr ' ' '\n' | grep -E '/debian/?$' | head -n 1 || true)

echo "sysroot: unpacking Debian $suite's C library into $dest (a few minutes, once)"
"${sudo_cmd[@]}" rm -rf "$dest.tmp"
"${sudo_cmd[@]}" debootstrap --variant=minbase --include=libc6-dev "$suite" "$dest.tmp" ${mirror:+"$mirror"} \
  >"$root/build/_deps/sysroot.log" 2>&1 || {
  tail -n 20 "$root/build/_deps/sysroot.log" >&2
  echo "sysroot: debootstrap failed (log: build/_deps/sysroot.log)" >&2
  exit 1
}
# Links that name an absolute path (/lib64/ld-linux-x86-64.so.2 -> /lib/...) would lead
# the linker out of the root into this machine's own C library: make them relative.
while IFS= read -r link; do
  target=$(readlink "$link")
  relative=$(realpath -m --relative-to="$(dirname "$link")" "$dest.tmp$target")
  "${sudo_cmd[@]}" ln -sfn "$relative" "$link"
done < <(find "$dest.tmp/usr/lib" "$dest.tmp/usr/lib64" -type l -lname '/*' 2>/dev/null)
"${sudo_cmd[@]}" rm -rf "$dest"
"${sudo_cmd[@]}" mv "$dest.tmp" "$dest"
"${sudo_cmd[@]}" touch "$stamp"
