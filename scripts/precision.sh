#!/usr/bin/env bash
# Draws fresh samples of the local service's findings on real projects, for labelling
# by hand. Each project is scanned by the real client against the real service, as a
# user would scan it, and findings are drawn at random from all of them. Packages are
# unpacked under build/_deps/precision, never installed.
#
#   [PROJECTS="werkzeug sqlalchemy ..."] scripts/precision.sh SEED TAG [SAMPLE [HIGH]]
#
# writes bench/precision/NAME-TAG.tsv (SAMPLE findings of the project, default 40) and,
# when HIGH > 0, NAME-TAG-high.tsv: HIGH more high-severity findings drawn from those
# the first sample left, so that the share of high findings a reviewer would act on is
# measured on more than the few a plain draw holds. Labels are left empty;
# `bench/precision/precision.py show` prints a sample with its source for labelling.
#
# Round 8's projects, two per language (Python, JavaScript, TypeScript, Go, Java), none
# of them used to tune the rules: jinja2 flask mocha axios immer zod cobra gin
# cordova-file cordova-camera (the default). Earlier rounds' projects can still be
# named: werkzeug sqlalchemy webpack jquery mobx query-core prometheus go-git cordova
# capacitor (round 7), django rxjs rxjs-parameter-types go (rounds 1 to 6).
set -euo pipefail

seed=${1:?usage: precision.sh SEED TAG [SAMPLE [HIGH]]}
tag=${2:?usage: precision.sh SEED TAG [SAMPLE [HIGH]]}
count=${3:-40}
high=${4:-0}
projects=${PROJECTS:-jinja2 flask mocha axios immer zod cobra gin cordova-file cordova-camera}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build/release}
work=$root/build/_deps/precision
tool=$root/bench/precision/precision.py
mkdir -p "$work"

wanted() { case " $projects " in *" $1 "*) return 0 ;; esac; return 1; }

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

# unpack_npm NAME@VERSION DIR: the package's tarball unpacked into $work/DIR.
unpack_npm() {
  local package=$1 dir=$2
  [ -d "$work/$dir/package" ] && return 0
  local tarball
  tarball=$(cd "$work" && npm pack --silent "$package" | tail -n 1)
  rm -rf "$work/$dir" && mkdir -p "$work/$dir" && tar -xzf "$work/$tarball" -C "$work/$dir"
}

# Go's generated files are nobody's hand-written code: a folder's .kaveloignore leaves
# out testdata/, vendor/ and every file whose head says DO NOT EDIT (Go's standard
# "// Code generated ... DO NOT EDIT." anywhere, or such a comment above the package
# clause, as cgo -godefs writes it). Those lines are comments, which never reach the
# service.
ignore_go_generated() {
  local dir=$1
  {
    printf 'testdata/\n**/testdata/**\nvendor/\n**/vendor/**\n'
    (
      cd "$dir"
      grep -rlE --include='*.go' '^// Code generated .* DO NOT EDIT\.$' . || true
      find . -type f -name '*.go' -exec awk '/^package /{nextfile} /^\/\/.*DO NOT EDIT/{print FILENAME; nextfile}' {} +
    ) | sed 's|^\./||' | LC_ALL=C sort -u
  } >"$dir/.kaveloignore"
}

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
# sample NAME LANGUAGE DIR LABEL [draw options]: scans DIR and draws NAME-TAG.tsv (and
# NAME-TAG-high.tsv). A labelled sample is never overwritten: a new draw needs a new tag.
sample() {
  local name=$1 language=$2 dir=$3 label=$4
  shift 4
  local out=$root/bench/precision/$name-$tag.tsv
  if [ -e "$out" ]; then
    echo "precision: ${out#"$root"/} exists; choose another tag" >&2
    exit 1
  fi
  HOME="$scratch/home" KAVELO_API_URL="$url" "$build/kavelo" scan --json "$dir" >"$scratch/$name.json" || true
  python3 "$tool" draw --seed "$seed" --count "$count" --root "$dir" --project "$name" --language "$language" \
    --project-root "$label" --date "$date" "$@" "$scratch/$name.json" "$out"
  echo "precision: ${out#"$root"/}"
  if [ "$high" -gt 0 ]; then
    python3 "$tool" draw --seed "$seed" --count "$high" --root "$dir" --project "$name" --language "$language" \
      --project-root "$label" --date "$date" --severity high --exclude "$out" "$@" "$scratch/$name.json" \
      "${out%.tsv}-high.tsv"
    echo "precision: ${out#"$root"/} and its high-severity draw"
  fi
}

if wanted jinja2; then
  unpack_deb python3-jinja2
  sample jinja2 python "$work/python3-jinja2/usr/lib/python3/dist-packages/jinja2" "python3-jinja2 3.1.2: dist-packages/jinja2"
fi
if wanted flask; then
  unpack_deb python3-flask
  sample flask python "$work/python3-flask/usr/lib/python3/dist-packages/flask" "python3-flask 2.2.2: dist-packages/flask"
fi
if wanted mocha; then
  unpack_npm mocha@12.0.3 mocha
  sample mocha javascript "$work/mocha/package/lib" "mocha 12.0.3: package/lib"
fi
if wanted axios; then
  unpack_npm axios@1.22.0 axios
  sample axios javascript "$work/axios/package/lib" "axios 1.22.0: package/lib"
fi
if wanted immer; then
  unpack_npm immer@11.2.15 immer
  sample immer typescript "$work/immer/package/src" "immer 11.2.15: package/src"
fi
if wanted zod; then
  unpack_npm zod@4.6.7 zod
  sample zod typescript "$work/zod/package/src/v4/core" "zod 4.6.7: package/src/v4/core"
fi
if wanted cobra; then
  unpack_deb golang-github-spf13-cobra-dev
  dir=$work/golang-github-spf13-cobra-dev/usr/share/gocode/src/github.com/spf13/cobra
  ignore_go_generated "$dir"
  sample cobra go "$dir" "golang-github-spf13-cobra-dev 1.6.1: cobra without testdata/ and generated files"
fi
if wanted gin; then
  unpack_deb golang-github-gin-gonic-gin-dev
  dir=$work/golang-github-gin-gonic-gin-dev/usr/share/gocode/src/github.com/gin-gonic/gin
  ignore_go_generated "$dir"
  sample gin go "$dir" "golang-github-gin-gonic-gin-dev 1.8.1: gin without testdata/ and generated files"
fi
if wanted cordova-file; then
  unpack_npm cordova-plugin-file@8.1.3 cordova-file
  sample cordova-file java "$work/cordova-file/package/src/android" "cordova-plugin-file 8.1.3: package/src/android"
fi
if wanted cordova-camera; then
  unpack_npm cordova-plugin-camera@8.0.0 cordova-camera
  sample cordova-camera java "$work/cordova-camera/package/src/android" "cordova-plugin-camera 8.0.0: package/src/android"
fi

# Round 7's projects.
if wanted werkzeug; then
  unpack_deb python3-werkzeug
  sample werkzeug python "$work/python3-werkzeug/usr/lib/python3/dist-packages/werkzeug" \
    "python3-werkzeug 2.2.2: dist-packages/werkzeug"
fi
if wanted sqlalchemy; then
  unpack_deb python3-sqlalchemy
  sample sqlalchemy python "$work/python3-sqlalchemy/usr/lib/python3/dist-packages/sqlalchemy" \
    "python3-sqlalchemy 1.4.46: dist-packages/sqlalchemy"
fi
if wanted webpack; then
  unpack_npm webpack@5.113.0 webpack
  sample webpack javascript "$work/webpack/package/lib" "webpack 5.113.0: package/lib"
fi
if wanted jquery; then
  unpack_npm jquery@4.1.0 jquery
  sample jquery javascript "$work/jquery/package/src" "jquery 4.1.0: package/src"
fi
if wanted mobx; then
  unpack_npm mobx@7.1.8 mobx
  sample mobx typescript "$work/mobx/package/src" "mobx 7.1.8: package/src"
fi
if wanted query-core; then
  unpack_npm @tanstack/query-core@5.108.7 query-core
  sample query-core typescript "$work/query-core/package/src" "@tanstack/query-core 5.108.7: package/src"
fi
if wanted prometheus; then
  unpack_deb golang-github-prometheus-client-golang-dev
  dir=$work/golang-github-prometheus-client-golang-dev/usr/share/gocode/src/github.com/prometheus/client_golang
  ignore_go_generated "$dir"
  sample prometheus go "$dir" "golang-github-prometheus-client-golang-dev 1.14.0: client_golang without testdata/ and generated files"
fi
if wanted go-git; then
  unpack_deb golang-github-go-git-go-git-dev
  dir=$work/golang-github-go-git-go-git-dev/usr/share/gocode/src/github.com/go-git/go-git
  ignore_go_generated "$dir"
  sample go-git go "$dir" "golang-github-go-git-go-git-dev 5.4.2: go-git without testdata/ and generated files"
fi
if wanted cordova; then
  unpack_npm cordova-android@15.1.0 cordova
  sample cordova java "$work/cordova/package/framework/src" "cordova-android 15.1.0: package/framework/src"
fi
if wanted capacitor; then
  unpack_npm @capacitor/android@9.1.0 capacitor
  sample capacitor java "$work/capacitor/package/capacitor/src" "@capacitor/android 9.1.0: package/capacitor/src"
fi

# The first rounds' projects.
if wanted django; then
  unpack_deb python3-django
  sample django python "$work/python3-django/usr/lib/python3/dist-packages/django" \
    "python3-django 3.2.25: dist-packages/django"
fi
if wanted rxjs || wanted rxjs-parameter-types; then
  if [ ! -d "$work/rxjs/package/src" ]; then
    [ -f "$work/rxjs-7.8.1.tgz" ] || (cd "$work" && npm pack --silent rxjs@7.8.1 >/dev/null)
    rm -rf "$work/rxjs" && mkdir -p "$work/rxjs" && tar -xzf "$work/rxjs-7.8.1.tgz" -C "$work/rxjs"
  fi
  if wanted rxjs; then
    sample rxjs typescript "$work/rxjs/package/src" "rxjs 7.8.1: package/src"
  fi
  if wanted rxjs-parameter-types; then
    sample rxjs-parameter-types typescript "$work/rxjs/package/src" "rxjs 7.8.1: package/src" \
      --rule missing_parameter_type
  fi
fi
if wanted go; then
  unpack_deb golang-1.19-src
  dir=$work/golang-1.19-src/usr/share/go-1.19/src
  ignore_go_generated "$dir"
  sample go go "$dir" "golang-1.19-src 1.19.8: src without testdata/, vendor/ and generated files"
fi
exit 0
