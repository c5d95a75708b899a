#!/usr/bin/env bash
# The fuzz targets of fuzz/, built by clang with libFuzzer.
#   fuzz.sh build CXX BUILD_DIR            configure and build every target in BUILD_DIR
#   fuzz.sh run BUILD_DIR NAME SECONDS     run fuzz_NAME for SECONDS on its seeds
# New inputs go to BUILD_DIR/corpus/NAME, a crashing one to BUILD_DIR/crash-*; the
# committed seeds in fuzz/seeds/NAME are only read.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  build)
    cxx=$2 dir=$3
    cmake -S "$root/fuzz" -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build "$dir" -j "$(nproc)"
    ;;
  run)
    dir=$2 name=$3 seconds=$4
    mkdir -p "$dir/corpus/$name"
    seeds=()
    [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
    "$dir/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/" "$dir/corpus/$name" "${seeds[@]}"
    ;;
  *)
    echo "usage: $0 build CXX BUILD_DIR | run BUILD_DIR NAME SECONDS" >&2
    exit 2
    ;;
esac
