#!/usr/bin/env bash
# Draws fresh samples of the local service's findings on three real projects, for
# labelling by hand: Django 3.2 (Debian's python3-django, Python and the admin's
# JavaScript), rxjs 7.8.1's TypeScript sources (npm) and Go 1.19's sources (Debian's
# golang-1.19-src, see below for what is left out). Each project
# is scanned by the real client against the real service, as a user would scan it, and
# SAMPLE findings are drawn at random from all of them; rxjs gets a second sample of
# missing_parameter_type alone. The packages are unpacked under build/_deps/precision,
# never installed.
#
#   [PROJECTS="django rxjs rxjs-parameter-types go"] scripts/precision.sh SEED TAG [SAMPLE]
#
# writes bench/precision/{django,rxjs,rxjs-parameter-types,go}-TAG.tsv with empty labels;
# `bench/precision/precision.py show` prints a sample with its source for labelling.
set -euo pipefail

seed=${1:?usage: precision.sh SEED TAG [SAMPLE]}
tag=${2:?usage: precision.sh SEED TAG [SAMPLE]}
count=${3:-40}
projects=${PROJECTS:-django rxjs rxjs-parameter-types go}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build/release}
work=$root/build/_deps/precision
tool=$root/bench/precision/precision.py
mkdir -p "$work"

unpack_deb() {
  local package=$1
  [ -d "$work/$package" ] && return 0
  if ! ls "$work"/"$package"_*.deb >/dev/null 2>&1; then
    (cd "$work" && apt-get download -qq -o APT::Sandbox::User=root "$package" >/dev/null 2>&1) ||
      { apt-get update -qq && (cd "$work" && apt-get download -qq -o APT::Sandbox::User=root "$package" >/dev/null); }
  fi
  rm -rf "$work/$package.tmp"
  dpkg-deb -x "$(ls "$work"/"$package"_*.deb | head -n 1)" "$work/$package.tmp"
  mv "$work/$package.tmp" "$work/$package"
}
unpack_deb python3-django
unpack_deb golang-1.19-src
if [ ! -d "$work/rxjs/package/src" ]; then
  [ -f "$work/rxjs-7.8.1.tgz" ] || (cd "$work" && npm pack --silent rxjs@7.8.1 >/dev/null)
  rm -rf "$work/rxjs" && mkdir -p "$work/rxjs" && tar -xzf "$work/rxjs-7.8.1.tgz" -C "$work/rxjs"
fi
django=$work/python3-django/usr/lib/python3/dist-packages/django
go_src=$work/golang-1.19-src/usr/share/go-1.19/src
rxjs=$work/rxjs/package/src
# Go's sources: not testdata/ (deliberately odd inputs), not vendor/ (other projects'
# code, which the client skips as well), and not the files that say they are generated:
# Go's standard line ("// Code generated ... DO NOT EDIT.") anywhere, or any comment
# saying DO NOT EDIT above the package clause, as cgo -godefs and older generators
# write it ("// Created by cgo -godefs - DO NOT EDIT"). Those lines are comments, which
# never reach the service, and nobody edits such a file by hand.
{
  printf 'testdata/\n**/testdata/**\nvendor/\n**/vendor/**\n'
  (
    cd "$go_src"
    grep -rlE --include='*.go' '^// Code generated .* DO NOT EDIT\.$' .
    find . -type f -name '*.go' -exec awk '/^package /{nextfile} /^\/\/.*DO NOT EDIT/{print FILENAME; nextfile}' {} +
  ) | sed 's|^\./||' | LC_ALL=C sort -u
} >"$go_src/.kaveloignore"

# The projects are unpacked inside this repository's build folder, which git ignores;
# a user's copy of them is no part of another work tree, so git's search for one stops
# at the unpacked packages and the client scans them as it would that copy.
export GIT_CEILING_DIRECTORIES=$work

scratch=$(mktemp -d /tmp/kavelo-precision-XXXXXX)
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM
"$build/kavelo-service" --port 0 >"$scratch/service.out" 2>/dev/null &
service_pid=$!
url=
for _ in $(seq 1 100); do
  url=$(sed -n '1s/^listening on //p' "$scratch/service.out" 2>/dev/null || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "precision: the service did not start" >&2; exit 1; }
mkdir -p "$scratch/home"
echo kavelo_local_token | HOME="$scratch/home" "$build/kavelo" init >/dev/null

date=$(date -u +%Y-%m-%d)
# A labelled sample is never overwritten: a new draw needs a new tag.
sample() {
  local name=$1 dir=$2 label=$3
  shift 3
  case " $projects " in *" $name "*) ;; *) return 0 ;; esac
  if [ -e "$root/bench/precision/$name-$tag.tsv" ]; then
    echo "precision: bench/precision/$name-$tag.tsv exists; choose another tag" >&2
    exit 1
  fi
  HOME="$scratch/home" KAVELO_API_URL="$url" "$build/kavelo" scan --json "$dir" >"$scratch/$name.json" || true
  python3 "$tool" draw --seed "$seed" --count "$count" --root "$dir" --project "$name" \
    --project-root "$label" --date "$date" "$@" "$scratch/$name.json" "$root/bench/precision/$name-$tag.tsv"
  echo "precision: bench/precision/$name-$tag.tsv"
}
sample django "$django" "python3-django 3.2.25: dist-packages/django"
sample rxjs "$rxjs" "rxjs 7.8.1: package/src"
sample rxjs-parameter-types "$rxjs" "rxjs 7.8.1: package/src" --rule missing_parameter_type
sample go "$go_src" "golang-1.19-src 1.19.8: src without testdata/, vendor/ and generated files"
