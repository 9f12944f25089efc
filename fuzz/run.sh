#!/usr/bin/env bash
# Fuzzes a whole run for the given number of seconds (default 600) with the
# given number of workers (default 1), keeping what it finds in fuzz/findings/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
seconds=${1:-600}
workers=${2:-1}
build="$top/build-fuzz"
CXX=clang++ CC=clang cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMRXT_BUILD_FUZZ=ON -DMRXT_BUILD_TESTS=OFF -DMRXT_BUILD_CLI=OFF >/dev/null
ninja -C "$build" mrxt_fuzz_run
mkdir -p "$here/findings" "$here/work-corpus"
cd "$here/findings"
"$build/fuzz/mrxt_fuzz_run" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -jobs="$workers" -workers="$workers" -print_final_stats=1 \
    "$here/work-corpus" "$here/corpus"
