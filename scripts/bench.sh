#!/usr/bin/env bash
# Runs the source-analysis benchmark on a corpus made from code this machine has or can
# get by package name: the Python standard library, the TypeScript compiler's own
# JavaScript and declaration files (npm), Go's standard library sources and the JDK's
# Java sources (Debian packages, unpacked under build/_deps/bench, not installed).
#
# Environment: BENCH_BUILD (default build/release), BENCH_MB (MiB of source per
# language, default 8).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build/release}
bench=$build/bench/ast_bench
work=$root/build/_deps/bench
cap_bytes=$(( ${BENCH_MB:-8} * 1024 * 1024 ))

if [ ! -x "$bench" ]; then
  echo "bench: $bench is missing; run make bench" >&2
  exit 1
fi
mkdir -p "$work/lists"

# Unpacks a Debian package into $work/<dir> without installing it (and so without the
# dependencies that installing would drag in).
unpack_deb() {
  local package=$1 dir=$2
  [ -d "$work/$dir" ] && return 0
  if ! ls "$work"/"$package"_*.deb >/dev/null 2>&1; then
    echo "bench: fetching Debian package $package"
    if ! (cd "$work" && apt-get download -qq -o APT::Sandbox::User=root "$package" >/dev/null 2>&1); then
      apt-get update -qq
      (cd "$work" && apt-get download -qq -o APT::Sandbox::User=root "$package" >/dev/null)
    fi
  fi
  rm -rf "$work/$dir.tmp"
  dpkg-deb -x "$(ls "$work"/"$package"_*.deb | head -n 1)" "$work/$dir.tmp"
  mv "$work/$dir.tmp" "$work/$dir"
}

# Writes to lists/<name>.txt the files of stdin (sorted by path) up to the size cap.
take_files() {
  local name=$1
  LC_ALL=C sort | xargs -r -d '\n' stat --printf '%s\t%n\n' |
    awk -F'\t' -v cap="$cap_bytes" '{ if (total < cap) { total += $1; print $2 } }' \
      >"$work/lists/$name.txt"
}

# Python: the standard library.
python_dir=/usr/lib/python3.11
[ -d "$python_dir" ] || python_dir=$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')
find "$python_dir" -name '*.py' -not -path '*/test/*' -not -path '*/tests/*' -type f |
  take_files python

# JavaScript and TypeScript: the TypeScript compiler package.
ts_dir=$work/typescript
if [ ! -f "$ts_dir/package/lib/typescript.js" ]; then
  if ! ls "$work"/typescript-5.6.3.tgz >/dev/null 2>&1; then
    echo "bench: fetching npm package typescript@5.6.3"
    (cd "$work" && npm pack --silent typescript@5.6.3 >/dev/null)
  fi
  rm -rf "$ts_dir" && mkdir -p "$ts_dir"
  tar -xzf "$work/typescript-5.6.3.tgz" -C "$ts_dir" package/lib
fi
echo "$ts_dir/package/lib/typescript.js" >"$work/lists/javascript.txt"
find "$ts_dir/package/lib" -maxdepth 1 -name '*.d.ts' -type f | take_files typescript

# Go: the standard library, without the deliberately broken test data.
go_src=/usr/share/go-1.19/src
if [ ! -d "$go_src" ]; then
  unpack_deb golang-1.19-src go
  go_src=$work/go/usr/share/go-1.19/src
fi
find "$go_src" -name '*.go' -not -name '*_test.go' -not -path '*/testdata/*' -type f |
  take_files go

# Java: java.base of the JDK sources.
java_zip=/usr/lib/jvm/openjdk-17/lib/src.zip
if [ ! -f "$java_zip" ]; then
  unpack_deb openjdk-17-source jdk
  java_zip=$work/jdk/usr/lib/jvm/openjdk-17/lib/src.zip
fi
if [ ! -d "$work/java" ]; then
  python3 - "$java_zip" "$work/java.tmp" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    z.extractall(sys.argv[2], [n for n in z.namelist()
                               if n.startswith("java.base/java/") and n.endswith(".java")])
PY
  mv "$work/java.tmp" "$work/java"
fi
find "$work/java" -name '*.java' -type f | take_files java

echo "Source analysis: tree-sitter parsing alone (parse) against Parse with node map,"
echo "visitors and metrics (Parse); CPU seconds (user + system), per file the best of 5 rounds."
echo "ratio = Parse / parse (target <= 1.5); user = the same ratio in user time alone: the"
echo "difference is the kernel handing out fresh zeroed pages for the map (map/src x source)."
"$bench" header
for language in python javascript typescript go java; do
  "$bench" corpus "$language" "$work/lists/$language.txt"
done
echo
"$bench" single-line "$ts_dir/package/lib/typescript.js"

# TSX: the component sources that @blueprintjs/core ships (npm, pinned).
tsx_dir=$work/blueprint
if [ ! -d "$tsx_dir/package/src" ]; then
  if ! ls "$work"/blueprintjs-core-6.20.0.tgz >/dev/null 2>&1; then
    echo "bench: fetching npm package @blueprintjs/core@6.20.0"
    (cd "$work" && npm pack --silent @blueprintjs/core@6.20.0 >/dev/null)
  fi
  rm -rf "$tsx_dir" && mkdir -p "$tsx_dir"
  tar -xzf "$work/blueprintjs-core-6.20.0.tgz" -C "$tsx_dir" package/src
fi
find "$tsx_dir/package/src" -name '*.tsx' -type f | take_files tsx

# ---- the client end to end: the real program against a loopback service that discards
# bodies, one directory per language (hard links to the lists' files), the mixed tree,
# and one large file.
# The trees the program scans are copied outside this work tree: a directory scan takes
# git's view, in which build/ is ignored, so a tree below it would be skipped whole.
outside=$(mktemp -d "${TMPDIR:-/tmp}/kavelo-bench.XXXXXX")
trap 'rm -rf "$outside"' EXIT
scan_root=$outside/scan
for language in python javascript typescript tsx go java; do
  dir=$scan_root/$language
  rm -rf "$dir" && mkdir -p "$dir"
  n=0
  while IFS= read -r file; do
    n=$((n + 1))
    ln "$file" "$dir/$n-$(basename "$file")" 2>/dev/null || cp "$file" "$dir/$n-$(basename "$file")"
  done <"$work/lists/$language.txt"
done

tree=$work/tree
if [ ! -d "$tree" ]; then
  rm -rf "$tree.tmp" && mkdir -p "$tree.tmp"
  {
    find "$python_dir" -name '*.py' -type f
    find "$work/java" -name '*.java' -type f
    # A directory scan skips vendor folders, which the floor would still parse.
    find "$go_src" -name '*.go' -not -path '*/testdata/*' -not -path '*/vendor/*' -type f |
      LC_ALL=C sort | sed -n '1,2000p'
  } | tar -cf - -T - 2>/dev/null | tar -xf - -C "$tree.tmp"
  mv "$tree.tmp" "$tree"
fi
cp -a "$tree" "$outside/tree"
tree=$outside/tree

# One Python file of about 20 MiB, made of the standard library's modules end to end.
mkdir -p "$work/large"
large=$work/large/large.py
if [ ! -f "$large" ]; then
  python3 - "$work/lists/python.txt" "$large.tmp" <<'PY'
import sys
paths = sorted(open(sys.argv[1]).read().split("\n")[:-1])
want, out = 20 * 1024 * 1024, bytearray()
while len(out) < want:
    for p in paths:
        out += open(p, "rb").read() + b"\n"
        if len(out) >= want:
            break
open(sys.argv[2], "wb").write(out[:want])
PY
  mv "$large.tmp" "$large"
fi

echo
echo "The client end to end: kavelo scan --json against a loopback service that discards"
echo "bodies, on $(nproc) cores. parse s = tree-sitter parsing alone of the same files (CPU, in"
echo "a fresh process, on as many threads as the program has workers, since the cores differ"
echo "in speed: see the line below); client s = the program's CPU (user + system). Three"
echo "rounds of parse then program: medians, each ratio the median of the rounds' own; peak ="
echo "the largest."
echo "Targets: client/parse <= 1.5 (<= 1.6 per language), wall/parse <= 1.0; peak RSS within"
echo "the budget, source bytes + 3 x the largest body + 64 MiB."
scan_bench=$build/bench/dirscan_bench
"$scan_bench" - cores java "$scan_root/java"
"$scan_bench" "$build/kavelo" header
for language in python javascript typescript tsx go java; do
  "$scan_bench" "$build/kavelo" scan "$language" "$scan_root/$language"
done
"$scan_bench" "$build/kavelo" scan all "$scan_root"
"$scan_bench" "$build/kavelo" scan tree "$tree"
echo
"$scan_bench" "$build/kavelo" large "$large"

# The release archive's program (make release) against the build's, on the mixed tree.
if [ -x "$build/portable/kavelo" ]; then
  echo
  echo "The release archive's kavelo (static but for glibc, linked for glibc 2.31) against"
  echo "build/kavelo: the same objects, linked twice."
  "$scan_bench" "$build/kavelo" against "$build/portable/kavelo" "$tree"
fi
# ---- end of the client end to end

# ---- what code costs an AI to read: token counts (src/context), on the same files
echo
context_bench=$build/bench/context_bench
"$context_bench" exact "$root" "$root/build/_deps/node_modules" \
  "$work"/lists/{python,javascript,typescript,tsx,go,java}.txt
echo
"$context_bench" cpu "$build/kavelo" "$scan_root"/{python,javascript,typescript,tsx,go,java} "$tree"
echo
"$context_bench" memory "$scan_root"

echo
"$build/bench/ignore_bench"

# The scan a user waits for: the real program against the real local service with its
# default flags, over a directory of BENCH_E2E_MB MiB (default 2) from each language's
# list above (the one large JavaScript file has a figure of its own).
e2e=$outside/e2e
e2e_cap=$(( ${BENCH_E2E_MB:-2} * 1024 * 1024 ))
rm -rf "$e2e" && mkdir -p "$e2e"
for language in python typescript go java; do
  mkdir -p "$e2e/$language"
  xargs -r -d '\n' stat --printf '%s\t%n\n' <"$work/lists/$language.txt" |
    awk -F'\t' -v cap="$e2e_cap" '{ if (total < cap) { total += $1; print $2 } }' |
    xargs -r -d '\n' cp --parents -t "$e2e/$language"
done
echo
"$build/bench/service_scan_bench" "$build/kavelo" "$build/kavelo-service" "$e2e"

# The local service under clients that hold connections open (slow bodies, a stop
# during uploads, memory per connection and per queued scan).
echo
"$build/bench/service_load_bench" "$build/kavelo-service"

# Against a distant service: the local service with an answer delay, on a project of 252
# files (the Python list's first), a tree of 1,000 and one of 4,000 (Python, Go and Java
# sources in turn).
remote=$outside/remote
rm -rf "$remote" && mkdir -p "$remote"
copy_first() {
  local count=$1 dir=$2
  mkdir -p "$dir"
  head -n "$count" | xargs -r -d '\n' cp --parents -t "$dir"
}
copy_first 252 "$remote/project" <"$work/lists/python.txt"
mixed=$remote/mixed.txt
paste -d '\n' \
  <(find "$python_dir" -name '*.py' -not -path '*/test/*' -type f | LC_ALL=C sort) \
  <(find "$go_src" -name '*.go' -not -name '*_test.go' -not -path '*/testdata/*' -type f | LC_ALL=C sort) \
  <(find "$work/java" -name '*.java' -type f | LC_ALL=C sort) | sed '/^$/d' >"$mixed"
copy_first 1000 "$remote/tree" <"$mixed"
copy_first 4000 "$remote/cache" <"$mixed"
echo
"$build/bench/remote_service_bench" "$build/kavelo" "$build/kavelo-service" \
  "$remote/project" "$remote/tree" "$remote/cache"
