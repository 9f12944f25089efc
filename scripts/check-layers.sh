#!/usr/bin/env bash
# Checks the floors of src/: a folder includes its own headers and those of
# the floors below it, never one above or beside it. The floors, top first:
#   entry    the entry point, the driver, the main loop's fast path
#   tokens   the token table, the dispatcher and the handlers
#   output   the output stream, the wrap, breaks, tabs, command lines
#   input    the input stream, command fields, spill queues
#   fileio, format, options   (one floor, none includes another)
#   core     the run context's ground floor, status and latch, progress
#   platform the budgeted heap and the file services
# Prints every include that crosses a line and fails when there is one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top/src"

declare -A below=(
    [platform]=""
    [core]="platform"
    [fileio]="core platform"
    [format]="core platform"
    [options]="core platform"
    [input]="fileio format options core platform"
    [output]="input fileio format options core platform"
    [tokens]="output input fileio format options core platform"
    [entry]="tokens output input fileio format options core platform mrxt"
)

status=0
for dir in */; do
    dir=${dir%/}
    if [ -z "${below[$dir]+set}" ]; then
        echo "src/$dir: a folder on no floor; add it to scripts/check-layers.sh" >&2
        status=1
        continue
    fi
    allowed=" $dir ${below[$dir]} "
    while IFS=: read -r file line target; do
        folder=${target%%/*}
        if [[ "$target" != */* || "$allowed" != *" $folder "* ]]; then
            echo "src/$file:$line: $dir/ includes $target, which is not below it" >&2
            status=1
        fi
    done < <(grep -n '^#include "' -r "$dir" | sed -E 's/^([^:]*):([0-9]+):#include "([^"]*)".*/\1:\2:\3/')
done
[ $status -eq 0 ] && echo "layers: every include of src/ goes down"
exit $status
