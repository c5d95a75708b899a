#!/usr/bin/env bash
# What the local service reports on the bench corpora: findings per rule, the share of
# magic_number, dynamic_evaluation per language (every hit listed) and line-count
# agreement. Uses the file lists that scripts/bench.sh made under build/_deps/bench/lists;
# BENCH_LISTS points elsewhere, BENCH_BUILD (default build/release) at the programs.
# Arguments go to the program: `--list unclear_name` lists that rule's findings too.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build/release}
lists=${BENCH_LISTS:-$root/build/_deps/bench/lists}
report=$build/bench/findings_report

if [ ! -x "$report" ]; then
  echo "findings report: $report is missing; run make bench" >&2
  exit 1
fi
for language in python javascript typescript go java; do
  if [ ! -f "$lists/$language.txt" ]; then
    echo "findings report: $lists/$language.txt is missing; run make bench first" >&2
    exit 1
  fi
done

echo "Findings of the local service on the bench corpora (the client's own analysis of each"
echo "file, then the service's rules, as a scan would run them)."
"$report" "$@" "$lists"/{python,javascript,typescript,go,java}.txt
