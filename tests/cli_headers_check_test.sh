#!/usr/bin/env bash
# scripts/check-cli-headers.sh passes the repository and fails a small tree
# whose command reaches into src/ in each of the ways it can: a quoted or an
# angled include of a file of src/, a path through src/ itself, and a build
# that links the internal view of the library.
set -euo pipefail
check=$1 repository=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$check" "$repository" >/dev/null || { echo "the repository fails the check"; exit 1; }

tree() {  # a tree whose command includes $1 and whose build links $2
    rm -rf "$work/tree"
    mkdir -p "$work/tree/cli" "$work/tree/src/entry" "$work/tree/include/mrxt"
    touch "$work/tree/src/entry/entry_point.h" "$work/tree/include/mrxt/mrxt.h" "$work/tree/cli/own.h"
    printf '#include "own.h"\n#include <string>\n%s\n' "$1" >"$work/tree/cli/main.cpp"
    printf 'target_link_libraries(mrxt_cli PRIVATE %s)\n' "$2" >"$work/tree/cli/CMakeLists.txt"
}
status=0
expect() {  # expect pass|fail, include line, library
    local want=$1 line=$2 library=$3 got=pass
    tree "$line" "$library"
    bash "$check" "$work/tree" >/dev/null 2>&1 || got=fail
    if [ "$got" != "$want" ]; then
        echo "'$line' with $library: the check says $got, not $want"
        status=1
    fi
}
expect pass '#include "mrxt/mrxt.h"' mrxt_static
expect pass '#include <mrxt/version.h>' mrxt_static
expect fail '#include "entry/entry_point.h"' mrxt_static
expect fail '#include <entry/entry_point.h>' mrxt_static
expect fail '  #  include "../src/entry/entry_point.h"' mrxt_static
expect fail '#include "missing.h"' mrxt_static
expect fail '#include "mrxt/mrxt.h"' mrxt_internal
[ $status -eq 0 ] && echo "the check passes the repository and fails each way into src/"
exit $status
