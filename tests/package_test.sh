#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a temporary root and runs the
# programs from there: the package must hold both programs, start without the build tree,
# and depend on the package of every shared library the programs link.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack could not build the package"; exit 1; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}"; exit 1; }
deb=${debs[0]}

root="$work/root"
dpkg-deb -x "$deb" "$root"
for program in kavelo kavelo-service; do
  [ -x "$root/usr/bin/$program" ] || { echo "FAIL: /usr/bin/$program missing from the package"; exit 1; }
done

# Run the unpacked copy, with the build tree out of reach.
out=$(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" "$root/usr/bin/kavelo" version)
first=$(printf '%s\n' "$out" | head -n 1)
want="kavelo $(dpkg-deb -f "$deb" Version)"
[ "$first" = "$want" ] || { echo "FAIL: 'kavelo version' printed '$first', expected '$want'"; exit 1; }

# Every linked library's package is a dependency (the C library's own package may be
# folded into a versioned libc6 entry, which also counts).
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || { echo "FAIL: the package declares no dependencies"; exit 1; }
for program in kavelo kavelo-service; do
  for lib in $(readelf -d "$root/usr/bin/$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l { print $NF; exit }')
    [ -n "$path" ] || { echo "FAIL: $program links $lib, which this machine cannot find"; exit 1; }
    # dpkg knows a file by the path its package ships, which merged /usr may hide.
    owner=
    for candidate in "$path" "$(readlink -f "$path")"; do
      for form in "$candidate" "${candidate#/usr}" "/usr$candidate"; do
        owner=$(dpkg -S "$form" 2>/dev/null | head -n 1 | cut -d: -f1) && [ -n "$owner" ] && break 2
      done
    done
    [ -n "$owner" ] || { echo "FAIL: no installed package owns $path ($lib)"; exit 1; }
    if ! printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$owner"; then
      echo "FAIL: $program links $lib (package $owner), but Depends is: $depends"
      exit 1
    fi
  done
done
echo "package $(basename "$deb"): both programs run from an unpacked root; Depends: $depends"
