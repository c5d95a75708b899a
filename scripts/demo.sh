#!/usr/bin/env bash
# A real scan end to end: starts the local scan service on a free loopback port, stores a
# demo token in a throwaway HOME (the user's own ~/.kavelo is never touched), scans the
# sample project in examples/, shows the summary, and stops the service.
set -euo pipefail
cd "$(dirname "$0")/.."

client=build/kavelo
service=build/kavelo-service
for program in "$client" "$service"; do
  [ -x "$program" ] || { echo "demo: $program is missing; run 'make build'" >&2; exit 1; }
done

work=$(mktemp -d /tmp/kavelo-demo-XXXXXX)
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A fresh token each run, and a service that accepts only it.
token="kavelo_demo$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')_$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
printf '%s\n' "$token" >"$work/tokens"

"$service" --port 0 --tokens "$work/tokens" >"$work/service.out" 2>"$work/service.log" &
service_pid=$!
url=
for _ in $(seq 1 100); do
  url=$(sed -n '1s/^listening on //p' "$work/service.out" 2>/dev/null || true)
  [ -n "$url" ] && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "demo: the scan service did not start" >&2
  cat "$work/service.log" >&2
  exit 1
fi
echo "== local scan service at $url"
echo

echo "== kavelo init (a demo token, stored under a throwaway HOME)"
printf '%s\n' "$token" | HOME="$work/home" "$client" init
echo

# The report is kept after the demo (under build/, which is never committed).
report=$(pwd)/build/demo-report.html
echo "== kavelo scan --html build/demo-report.html examples/"
HOME="$work/home" KAVELO_API_URL="$url" "$client" scan --html "$report" examples/
echo
echo "The HTML report of examples/ (open it in a browser): $report"
echo

echo "== kavelo scan --json examples/web/cart.ts"
HOME="$work/home" KAVELO_API_URL="$url" "$client" scan --json examples/web/cart.ts
echo

echo "To scan your own code, start the local service: build/kavelo-service --port 8080 &"
echo "store any well-formed token once (it replaces yours; the service takes any without --tokens): echo kavelo_local_token | build/kavelo init"
echo "and scan: KAVELO_API_URL=http://127.0.0.1:8080 build/kavelo scan path/to/your/code"
