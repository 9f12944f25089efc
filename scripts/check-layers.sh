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
# Then the streams: the read buffer's and the push-back's fields are named in
# input/ alone, the output halves' fields in output/ alone, and the
# byte-by-byte setting is read by the two stream modules only (it is set by
# the entry point from the run's settings). Every other file takes the
# streams through their look and take functions.
# Prints every line that crosses a rule and fails when there is one.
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
# name, the folder whose files may name it, a pattern of what names it
fieldRule() {
    local what=$1 home=$2 pattern=$3 hits
    hits=$(grep -rnE "$pattern" . | grep -v "^\./$home/" || true)
    if [ -n "$hits" ]; then
        echo "$what named outside src/$home/:" >&2
        echo "$hits" | sed 's@^\./@  src/@' >&2
        status=1
    fi
}
fieldRule "the input stream's fields" input \
    '\b(readBuffer|readPosition|dataEnd|readSize|pushbackStack|pushbackCount|pushbackCapacity|spillQueue|endCount)\b'
fieldRule "the output halves' fields" output \
    '\b(firstHalf|secondHalf|currentHalf|writePosition|halfLimit|halfSize|firstPending|secondPending)\b'
hits=$(grep -rn '\bbyteByByte\b' . | grep -vE '^\./(input/input_stream|output/output_stream)\.(h|cpp):' |
    grep -vE '^\./core/run_context\.h:[0-9]+: +bool byteByByte = false;' |
    grep -vE '^\./entry/entry_point\.(h:[0-9]+: +bool byteByByte = false;|cpp:[0-9]+: +rc\.byteByByte = settings\.byteByByte;)' || true)
if [ -n "$hits" ]; then
    echo "the byte-by-byte setting read outside the stream modules:" >&2
    echo "$hits" | sed 's@^\./@  src/@' >&2
    status=1
fi

[ $status -eq 0 ] && echo "layers: every include of src/ goes down; the streams are taken through their interfaces"
exit $status
