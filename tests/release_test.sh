#!/usr/bin/env bash
# The release archive (make release) on a machine that has nothing but glibc 2.31: its
# checksum and contents, the program's needs (only glibc's libraries, no glibc symbol
# after 2.31), and then the program run in a root holding only the files of Debian 11's
# libc6 package: `kavelo version`, a dry run, and a real scan of the local service over
# loopback TLS with a certificate the test makes. The root needs chroot, so the runs are
# skipped (77) where the test is not root; the checks before them still run.
# Usage: release_test.sh ARCHIVE SERVICE_BIN SYSROOT SOURCE_DIR
# Every command's output is taken whole before it is searched: a reader that stops early
# would end its writer with SIGPIPE.
set -eu
archive=$1
service_bin=$2
sysroot=$3
source_dir=$4
fail() { echo "FAIL: $*"; exit 1; }

[ -f "$archive" ] || fail "$archive is missing: run make release"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the archive as published
(cd "$(dirname "$archive")" && sha256sum -c --quiet "$(basename "$archive").sha256") ||
  fail "the archive does not match its .sha256"
size=$(stat -c %s "$archive")
[ "$size" -le $((15 * 1024 * 1024)) ] || fail "the archive is $size bytes, over 15 MiB"
name=$(basename "$archive" .tar.gz)
tar -xzf "$archive" -C "$work"
unpacked=$work/$name
listing=$(cd "$unpacked" && find . -type f | LC_ALL=C sort)
for want in ./kavelo ./README.md ./licenses/openssl.txt ./licenses/tree-sitter-0.20.6.txt; do
  grep -qxF "$want" <<<"$listing" || fail "$want missing from the archive: $listing"
done
program=$unpacked/kavelo
[ -x "$program" ] || fail "kavelo is not executable"

# ---- what the program asks of the system
dynamic=$(readelf -d "$program")
needed=$(sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' <<<"$dynamic")
while read -r lib; do
  case "$lib" in
    libc.so.6 | libm.so.6 | libpthread.so.0 | libdl.so.2 | librt.so.1 | ld-linux-x86-64.so.2) ;;
    *) fail "kavelo needs $lib, which is not glibc's: $needed" ;;
  esac
done <<<"$needed"
symbols=$(objdump -T "$program")
highest=$(grep -o 'GLIBC_[0-9][0-9.]*' <<<"$symbols" | sort -u -V | tail -n 1)
[ "$(printf '%s\nGLIBC_2.31\n' "$highest" | sort -V | tail -n 1)" = GLIBC_2.31 ] ||
  fail "kavelo asks for $highest, newer than glibc 2.31"
echo "archive: $size bytes; needs: $(tr '\n' ' ' <<<"$needed"); highest symbol: $highest"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: running kavelo in a root of its own needs chroot, so root; the archive checks passed"
  exit 77
fi
libc_list=$sysroot/var/lib/dpkg/info/libc6:amd64.list
[ -f "$libc_list" ] || fail "no Debian 11 C library at $sysroot (scripts/sysroot.sh makes it)"

# ---- a root with Debian 11's libc6 package and nothing else
root=$work/root
# The package's files sit under /lib and /lib64, which a merged-/usr root links to
# /usr/lib and /usr/lib64: the same links first, then every file of the package.
for dir in lib lib64; do
  if [ -L "$sysroot/$dir" ]; then
    mkdir -p "$root/usr/$dir"
    cp -a "$sysroot/$dir" "$root/$dir"
  fi
done
while read -r path; do
  [ -d "$sysroot$path" ] && continue
  [ -f "$sysroot$path" ] || [ -L "$sysroot$path" ] || continue
  mkdir -p "$root$(dirname "$path")"
  cp -a "$sysroot$path" "$root$path"
done <"$libc_list"
mkdir -p "$root/tmp" "$root/home/proj/pkg" "$root/bin"
chmod 1777 "$root/tmp"
cp "$program" "$root/bin/kavelo"
printf 'def greet(name):\n    return "hello " + name\n' >"$root/home/proj/app.py"
printf 'package pkg\n\nfunc Add(a, b int) int { return a + b }\n' >"$root/home/proj/pkg/add.go"
# Runs a program of the root's /bin there, in an environment of the given NAME=value
# words alone (and HOME, PATH).
chroot_bin=$(command -v chroot)
in_root() {
  local vars=()
  while [[ "$1" == *=* ]]; do vars+=("$1"); shift; done
  env -i HOME=/home PATH=/bin "${vars[@]}" "$chroot_bin" "$root" "/bin/$1" "${@:2}"
}
# The C library names its own release when run.
glibc=$(chroot "$root" /lib/x86_64-linux-gnu/libc.so.6 | sed -n 1p) || fail "the root's C library does not run"

# The root's own loader lists what the program loads there: glibc's libraries only.
loaded=$(chroot "$root" /lib64/ld-linux-x86-64.so.2 --list /bin/kavelo) ||
  fail "the loader of $glibc cannot load kavelo: $loaded"
while read -r lib _; do
  case "$lib" in
    linux-vdso.so.1 | libc.so.6 | libm.so.6 | libpthread.so.0 | libdl.so.2 | librt.so.1 | \
    /lib64/ld-linux-x86-64.so.2) ;;
    *) fail "kavelo loads $lib in the root: $loaded" ;;
  esac
done <<<"$loaded"

release=${name#kavelo-}
release=${release%-linux-x86_64}
version=$(in_root kavelo version) || fail "kavelo version failed in the root: $version"
[ "$(sed -n 1p <<<"$version")" = "kavelo $release" ] || fail "kavelo version printed: $version"

dry=$(in_root kavelo scan --dry-run /home/proj 2>&1) || fail "kavelo scan --dry-run failed in the root: $dry"
for file in app.py add.go; do
  grep -qF "$file" <<<"$dry" || fail "the dry run does not list $file: $dry"
done

# ---- a real scan over TLS: the local service behind a TLS relay, both on 127.0.0.1
certs=$work/certs
mkdir -p "$certs"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj '/CN=kavelo release test CA' -keyout "$certs/ca.key" -out "$certs/ca.pem" >/dev/null 2>&1 ||
  fail "cannot make a test authority with openssl"
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 \
  -keyout "$certs/server.key" -out "$certs/server.csr" >/dev/null 2>&1
printf 'subjectAltName=IP:127.0.0.1\n' >"$certs/ext"
openssl x509 -req -in "$certs/server.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" -set_serial 2 \
  -days 1 -extfile "$certs/ext" -out "$certs/server.pem" >/dev/null 2>&1 ||
  fail "cannot sign the server certificate"
cp "$certs/ca.pem" "$root/ca.pem"

mkfifo "$work/service.out" "$work/relay.out"
"$service_bin" --port 0 >"$work/service.out" 2>"$work/service.log" &
pids+=($!)
read -r -t 30 line <"$work/service.out" || fail "the service did not start: $(cat "$work/service.log")"
service_port=${line##*:}
python3 "$source_dir/tests/tls_relay.py" "$certs/server.pem" "$certs/server.key" "$service_port" \
  >"$work/relay.out" 2>"$work/relay.log" &
pids+=($!)
read -r -t 30 relay_port <"$work/relay.out" || fail "the TLS relay did not start: $(cat "$work/relay.log")"
url=https://127.0.0.1:$relay_port

scan=$(in_root KAVELO_TOKEN=kavelo_release_test KAVELO_API_URL="$url" SSL_CERT_FILE=/ca.pem \
  kavelo scan --json /home/proj 2>"$work/scan.err") ||
  fail "the scan over TLS failed in the root: $(cat "$work/scan.err")"
python3 -c '
import json, sys
results = json.loads(sys.stdin.read())
assert len(results) == 2 and all("ai_readiness_score" in r for r in results), results
' <<<"$scan" || fail "unexpected scan results: $scan"

# The root holds no authority at all: without SSL_CERT_FILE the scan must refuse, not
# fall back to an unverified connection.
refused=$(in_root KAVELO_TOKEN=kavelo_release_test KAVELO_API_URL="$url" \
  kavelo scan --json /home/proj 2>&1) &&
  fail "a scan without trusted authorities succeeded: $refused"
grep -qF "no trusted certificate authorities found" <<<"$refused" ||
  fail "unexpected failure without trusted authorities: $refused"

echo "release $name: runs on $glibc in a root of libc6 alone; scanned over TLS"
