#!/usr/bin/env bash
# Checks that the command (cli/) stands on public headers alone, as any
# other program of the library's users would: every include names a file of
# cli/ itself, a public header (mrxt/... under include/ or under a component's
# include/), or a system header, never a file of src/. The build enforces the
# same by giving cli/ no include path into src/: cli/CMakeLists.txt must not
# link mrxt_internal. Prints every line that breaks the rule and fails when
# there is one.
# The tree checked is the one the script lies in, or the one named by $1.
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"

status=0
# Public headers: mrxt/NAME.h under include/ or */include/ (the generated
# version header is made in the build tree).
public=" mrxt/version.h "
while IFS= read -r header; do
    public+="${header#*include/} "
done < <(find include */include -path '*/mrxt/*.h' 2>/dev/null)

while IFS=: read -r file line form target; do
    if [ "$form" = quote ] && [[ "/$target/" != */../* ]] && [ -e "cli/$target" ]; then
        continue  # a header of the command itself
    fi
    if [[ "$public" == *" $target "* ]]; then
        continue
    fi
    if [[ "$target" == */* && ( -e "src/$target" || "$target" == src/* || "$target" == */src/* ) ]] ||
       [ "$form" = quote ]; then
        echo "$file:$line: includes $target, which is not a public header" >&2
        status=1
    fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' cli |
         sed -E 's/^([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1:\2:quote:\3/;
                 s/^([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]*)>.*/\1:\2:angle:\3/')

if grep -nE '\bmrxt_internal\b' cli/CMakeLists.txt >&2; then
    echo "cli/CMakeLists.txt: the command links mrxt_internal, which opens src/ to it" >&2
    status=1
fi

[ $status -eq 0 ] && echo "cli: every include is the command's own, a public header or a system header"
exit $status
