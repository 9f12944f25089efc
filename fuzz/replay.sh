#!/usr/bin/env bash
# Replays every corpus file through the fuzz target once, then fuzzes for a
# short smoke run (MRXT_FUZZ_SMOKE_SECONDS, 20 by default). Each target must
# carry the sanitizers.
set -euo pipefail
build=${1:?usage: replay.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
target="$build/fuzz/mrxt_fuzz_run"
. "$here/sanitizers.sh"
for built in "$build"/fuzz/mrxt_fuzz_*; do
    mrxt_fuzz_require_sanitizers "$built"
done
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

# The notation and the checker: the same corpus, the bundled notations, and a
# short smoke run of their own.
notation="$build/fuzz/mrxt_fuzz_notation"
if [ -x "$notation" ]; then
    mapfile -t notations < <(find "$here/../examples" -name '*.mrxs' -type f 2>/dev/null | sort)
    echo "replaying ${#files[@]} corpus files and ${#notations[@]} notations through the notation target"
    "$notation" -runs=0 "${files[@]}" "${notations[@]}" 2>&1 | tail -n 1
    scratch2=$(mktemp -d)
    trap 'rm -rf "$scratch" "$scratch2"' EXIT
    cp "${notations[@]}" "$scratch2/" 2>/dev/null || true
    "$notation" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "$scratch2" "${seeds[@]}" 2>&1 | tail -n 12
fi

# The document reader, dump and the exports: the golden documents and the
# reader's regressions, then a short smoke run of their own.
reader="$build/fuzz/mrxt_fuzz_reader"
if [ -x "$reader" ]; then
    mapfile -t documents < <(find "$here/../tests/golden" -name '*.doc' -type f; find "$here/reader-regressions" -type f)
    echo "replaying ${#documents[@]} documents through the reader target"
    "$reader" -runs=0 "${documents[@]}" 2>&1 | tail -n 1
    scratch3=$(mktemp -d)
    trap 'rm -rf "$scratch" "${scratch2:-}" "$scratch3"' EXIT
    "$reader" -max_total_time="${MRXT_FUZZ_SMOKE_SECONDS:-20}" -max_len=12000 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$scratch3" "$here/reader-regressions" 2>&1 | tail -n 3
fi

# The front ends: the Markdown corpus and the examples, each behind the byte
# that chooses its front end (0 Markdown, 1 plain text), then a short smoke run.
frontends="$build/fuzz/mrxt_fuzz_frontends"
if [ -x "$frontends" ]; then
    scratch4=$(mktemp -d)
    seeds4=$(mktemp -d)
    trap 'rm -rf "$scratch" "${scratch2:-}" "${scratch3:-}" "$scratch4" "$seeds4"' EXIT
    for f in "$here"/../tests/frontends/corpus/*.md "$here"/../examples/*.md; do
        { printf '\000'; cat "$f"; } >"$seeds4/md-$(basename "$f")"
    done
    for f in "$here"/../examples/*.txt; do
        { printf '\001'; cat "$f"; } >"$seeds4/text-$(basename "$f")"
    done
    mapfile -t fronts < <(find "$seeds4" "$here/frontends-regressions" -type f 2>/dev/null | sort)
    echo "replaying ${#fronts[@]} inputs through the front-end target"
    "$frontends" -runs=0 "${fronts[@]}" 2>&1 | tail -n 1
    "$frontends" -max_total_time="${MRXT_FUZZ_SMOKE_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$scratch4" "$seeds4" 2>&1 | tail -n 3
fi
