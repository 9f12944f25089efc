#!/usr/bin/env bash
# Replays every corpus file through the fuzz target once, then fuzzes for a
# short smoke run (MRXT_FUZZ_SMOKE_SECONDS, 20 by default).
set -euo pipefail
build=${1:?usage: replay.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
target="$build/fuzz/mrxt_fuzz_run"
mapfile -t files < <(find "$here/corpus" "$here/regressions" -type f 2>/dev/null | sort)
echo "replaying ${#files[@]} corpus files"
if [ ${#files[@]} -gt 0 ]; then
    "$target" -runs=0 "${files[@]}" 2>&1 | tail -n 3
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
seconds=${MRXT_FUZZ_SMOKE_SECONDS:-20}
seeds=()
[ -d "$here/corpus" ] && seeds+=("$here/corpus")
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$scratch" "${seeds[@]}" 2>&1 | tail -n 12
