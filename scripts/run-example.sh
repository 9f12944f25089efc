#!/usr/bin/env bash
# Builds the library and the command, converts the bundled examples (the
# letter as an intermediate stream and in Markdown, the plain-text minutes)
# and shows the documents they produced.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
mrxt_install_deps
build="$top/build-example"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMRXT_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" mrxt_cli >/dev/null
mrxt="$build/cli/mrxt"
echo "the built command: $mrxt"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for input in letter.mrx letter.md notes.txt; do
    document="$out/${input%.*}-${input##*.}.doc"
    # Status 12 (converted with warnings) still gives a document to show.
    status=0
    "$mrxt" convert "$top/examples/$input" -o "$document" || status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 12 ]; then
        echo "converting examples/$input failed with status $status" >&2
        exit "$status"
    fi
    echo
    echo "== converted examples/$input into a $(stat -c %s "$document")-byte document:"
    "$mrxt" dump "$document"
    echo
    echo "== examples/$input as text:"
    "$mrxt" convert "$document" -o - --to text
done
