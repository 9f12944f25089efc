#!/usr/bin/env bash
# Fuzzes for the given number of seconds (default 600) with the given number
# of workers (default 1), keeping what it finds in fuzz/findings/. The target
# is a whole run of the filter, or with `reader` as the third argument the
# document reader, dump and the exports (seeded with tests/golden/*.doc), or
# with `frontends` the Markdown and plain-text front ends (seeded with the
# Markdown corpus and the examples).
# Every target is built with AddressSanitizer and UndefinedBehaviorSanitizer,
# and refused when it is not.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
seconds=${1:-600}
workers=${2:-1}
which=${3:-run}
build="$top/build-fuzz"
. "$here/sanitizers.sh"
CXX=clang++ CC=clang cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMRXT_BUILD_FUZZ=ON -DMRXT_BUILD_TESTS=OFF -DMRXT_BUILD_CLI=OFF >/dev/null
case "$which" in
    run)
        target=mrxt_fuzz_run
        seeds=("$here/corpus")
        ;;
    reader)
        target=mrxt_fuzz_reader
        seeds=("$top/tests/golden" "$here/reader-regressions")
        ;;
    frontends)
        target=mrxt_fuzz_frontends
        # The first byte of an input chooses the front end: 0 Markdown, 1 text.
        seeds=("$build/frontends-seeds")
        mkdir -p "${seeds[0]}"
        for f in "$top"/tests/frontends/corpus/*.md "$top"/examples/*.md; do
            { printf '\000'; cat "$f"; } >"${seeds[0]}/md-$(basename "$f")"
        done
        for f in "$top"/examples/*.txt; do
            { printf '\001'; cat "$f"; } >"${seeds[0]}/text-$(basename "$f")"
        done
        ;;
    *)
        echo "run.sh: the target is run, reader or frontends, not $which" >&2
        exit 2
        ;;
esac
ninja -C "$build" "$target"
mrxt_fuzz_require_sanitizers "$build/fuzz/$target"
work="$here/work-corpus"
[ "$which" = run ] || work="$here/work-corpus-$which"
mkdir -p "$here/findings" "$work"
cd "$here/findings"
"$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -jobs="$workers" -workers="$workers" -print_final_stats=1 \
    "$work" "${seeds[@]}"
