#!/usr/bin/env bash
# Builds the library and the command, converts the bundled example and shows
# the document it produced.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
mrxt_install_deps
build="$top/build-example"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMRXT_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" mrxt_cli >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/cli/mrxt" convert "$top/examples/letter.mrx" -o "$out/letter.doc"
echo "converted examples/letter.mrx into a $(stat -c %s "$out/letter.doc")-byte document:"
"$build/cli/mrxt" dump "$out/letter.doc"
