#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a temporary root and runs the
# programs from there: the package must hold both programs, start without the build tree,
# and depend on the package of every shared library the programs link.
# Usage: package_test.sh BUILD_DIR
# Every command's output is taken whole before it is searched: a reader that stops early
# (grep -q, head) would end its writer with SIGPIPE, which a loaded machine makes likely.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}

root="$work/root"
dpkg-deb -x "$deb" "$root"
for program in kavelo kavelo-service; do
  [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program missing from the package"
done

# Run the unpacked copy, with the build tree out of reach.
out=$(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" "$root/usr/bin/kavelo" version) ||
  fail "the unpacked kavelo did not run"
first=${out%%$'\n'*}
want="kavelo $(dpkg-deb -f "$deb" Version)"
[ "$first" = "$want" ] || fail "'kavelo version' printed '$first', expected '$want'"

# Every linked library's package is a dependency.
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package declares no dependencies"
declare -A depended=()
IFS=',' read -r -a entries <<<"$depends"
for entry in "${entries[@]}"; do
  entry=${entry# }
  depended[${entry%% *}]=1
done
cache=$(ldconfig -p)
for program in kavelo kavelo-service; do
  dynamic=$(readelf -d "$root/usr/bin/$program")
  while read -r lib; do
    [ -n "$lib" ] || continue
    path=
    while read -r name rest; do
      if [ "$name" = "$lib" ]; then path=${rest##* }; break; fi
    done <<<"$cache"
    [ -n "$path" ] || fail "$program links $lib, which this machine cannot find"
    # dpkg knows a file by the path its package ships, which merged /usr may hide.
    owner=
    for candidate in "$path" "$(readlink -f "$path")"; do
      for form in "$candidate" "${candidate#/usr}" "/usr$candidate"; do
        if found=$(dpkg -S "$form" 2>/dev/null); then
          owner=${found%%:*}
          break 2
        fi
      done
    done
    [ -n "$owner" ] || fail "no installed package owns $path ($lib)"
    [ -n "${depended[$owner]:-}" ] || fail "$program links $lib (package $owner), but Depends is: $depends"
  done < <(sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' <<<"$dynamic")
done
echo "package $(basename "$deb"): both programs run from an unpacked root; Depends: $depends"
