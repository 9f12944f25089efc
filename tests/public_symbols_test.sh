#!/usr/bin/env bash
# The shared library exports exactly the public functions: the ones the
# header declares with MRXT_API, all of them mrxt_ but MRXT, and nothing of
# the C++ inside. Its soname carries the major version.
set -euo pipefail
library=$1 header=$2 major=$3
expected="MRXT
mrxt_convert
mrxt_convert_buffer
mrxt_free
mrxt_status_text
mrxt_version"
exported=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sed 's/@.*//' | sort)
declared=$(sed -n 's/^MRXT_API [^(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header" | sort)
status=0
if [ "$exported" != "$expected" ]; then
    echo "the library exports another set than the public one:"
    diff <(echo "$expected") <(echo "$exported") || true
    status=1
fi
if [ "$declared" != "$expected" ]; then
    echo "the header declares another set than the public one:"
    diff <(echo "$expected") <(echo "$declared") || true
    status=1
fi
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != "libmrxt.so.$major" ]; then
    echo "soname $soname, not libmrxt.so.$major"
    status=1
fi
[ $status -eq 0 ] && echo "exported: $(echo "$exported" | tr '\n' ' ')soname $soname"
exit $status
