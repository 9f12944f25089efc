#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs a small C
# program against the installed tree: through find_package (shared and
# static library) and through pkg-config. Exits 77 (skipped) when pkg-config
# is missing, after the find_package checks have passed. The command, its man
# pages and its bash completion are looked for only where the build makes it
# (the fifth argument ON, as by default).
set -euo pipefail
build=$1 cmake=$2 cc=$3 generator=${4:-Ninja} command=${5:-ON} version=${6:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

installed=(include/mrxt/mrxt.h include/mrxt/version.h)
[ "$command" = ON ] && installed+=(bin/mrxt)
for f in "${installed[@]}"; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
# The change log starts with the release being installed.
changelog="$prefix/share/doc/mrxt/CHANGELOG.md"
[ -s "$changelog" ] || { echo "not installed: share/doc/mrxt/CHANGELOG.md"; exit 1; }
newest=$(sed -n 's/^## \([0-9][0-9.]*\).*/\1/p' "$changelog" | head -n1)
[ "$newest" = "$version" ] || { echo "CHANGELOG.md starts with release '$newest', not $version"; exit 1; }
if [ "$command" = ON ]; then
    said=$("$prefix/bin/mrxt" --version)
    [ "$said" = "mrxt $version" ] || { echo "mrxt --version says '$said', not 'mrxt $version'"; exit 1; }
    # A man page for the command and for each command it lists, each one
    # that roff reads without a complaint.
    man1="$prefix/share/man/man1"
    pages=(mrxt)
    while read -r name; do pages+=("mrxt-$name"); done < <(
        "$prefix/bin/mrxt" --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
    [ "${#pages[@]}" -ge 3 ] || { echo "mrxt --help lists no commands"; exit 1; }
    for page in "${pages[@]}"; do
        [ -s "$man1/$page.1" ] || { echo "not installed: share/man/man1/$page.1"; exit 1; }
        if command -v groff >/dev/null; then
            complaints=$(groff -man -Tutf8 -ww -z "$man1/$page.1" 2>&1)
            [ -z "$complaints" ] || { echo "$page.1: $complaints"; exit 1; }
        fi
    done
    [ "$(ls "$man1" | wc -l)" -eq "${#pages[@]}" ] || { echo "man pages of no command: $(ls "$man1")"; exit 1; }
    grep -qF 'mrxt-convert\fR(1)' "$man1/mrxt.1" || { echo "mrxt.1 names no command page"; exit 1; }

    # The completion answers for commands, options and their values.
    completion="$prefix/share/bash-completion/completions/mrxt"
    [ -s "$completion" ] || { echo "not installed: share/bash-completion/completions/mrxt"; exit 1; }
    mkdir "$work/complete" && touch "$work/complete/letter.mrx" && mkdir "$work/complete/docs"
    complete_line() {
        (cd "$work/complete" && bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _mrxt;
                                         [ "${#COMPREPLY[@]}" -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completion" "$@")
    }
    expect_completion() {
        local want=$1; shift
        local got; got=$(complete_line "$@")
        [ "$got" = "$want" ] || { echo "completing '$*': got '$got', want '$want'"; exit 1; }
    }
    expect_completion "convert " mrxt conv
    expect_completion "help " mrxt he
    expect_completion "dump " mrxt help du
    expect_completion "--outdir --output " mrxt convert --out
    expect_completion "docs " mrxt convert --outdir d
    expect_completion "letter.mrx " mrxt convert l
    expect_completion "" mrxt convert -j ""
    expect_completion "" mrxt convert --header ""
    expect_completion "letter.mrx " mrxt stream encode -o l
fi

ls "$prefix"/lib*/libmrxt.a "$prefix"/lib*/libmrxt.so >/dev/null 2>&1 ||
    ls "$prefix"/lib/*/libmrxt.a "$prefix"/lib/*/libmrxt.so >/dev/null

mkdir "$work/app"
cat > "$work/app/convert.c" <<'C'
/* Converts the two characters "AB": a one-block document of 1536 bytes. */
#include <mrxt/mrxt.h>
#include <stdio.h>
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    FILE* in = fopen(argv[1], "wb");
    if (in == NULL) return 2;
    fputs("AB", in);
    fclose(in);
    int16_t status = MRXT(argv[1], argv[2], "1.0", "", NULL);
    FILE* out = fopen(argv[2], "rb");
    long size = -1;
    if (out != NULL) {
        fseek(out, 0, SEEK_END);
        size = ftell(out);
        fclose(out);
    }
    /* The settings interface, in memory: the same document. */
    mrxt_settings settings;
    mrxt_settings_init(&settings);
    settings.version_text = "1.0";
    unsigned char* document = NULL;
    size_t length = 0;
    int inMemory = mrxt_convert_buffer("AB", 2, &document, &length, &settings);
    mrxt_free(document);
    printf("status %d, %ld bytes; in memory: %s, %zu bytes; version %s\n", status, size,
           mrxt_status_text(inMemory), length, mrxt_version());
    return status == MRXT_STATUS_OK && size == 1536 && inMemory == MRXT_STATUS_OK && length == 1536 ? 0 : 1;
}
C
cat > "$work/app/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.20)
project(mrxt_install_check C)
find_package(mrxt ${MRXT_EXPECTED_VERSION} EXACT REQUIRED)
add_executable(with_shared convert.c)
target_link_libraries(with_shared PRIVATE mrxt::mrxt)
add_executable(with_static convert.c)
target_link_libraries(with_static PRIVATE mrxt::mrxt_static)
CM
"$cmake" -S "$work/app" -B "$work/app-build" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_PREFIX_PATH="$prefix" -DMRXT_EXPECTED_VERSION="$version" >/dev/null
"$cmake" --build "$work/app-build" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libmrxt.so' | head -n1)")
for program in with_shared with_static; do
    said=$(LD_LIBRARY_PATH="$libdir" "$work/app-build/$program" "$work/in.mrx" "$work/$program.doc")
    echo "find_package, $program: $said"
    [ "${said##* version }" = "$version" ] || { echo "$program runs a library of another version"; exit 1; }
done

if ! command -v pkg-config >/dev/null; then
    echo "pkg-config is not installed (scripts/run-tests.sh installs it): skipping its check"
    exit 77
fi
pc_dir=$(dirname "$(find "$prefix" -name mrxt.pc | head -n1)")
export PKG_CONFIG_PATH="$pc_dir"
[ "$(pkg-config --modversion mrxt)" = "$version" ] || { echo "pkg-config reports a wrong version"; exit 1; }
# shellcheck disable=SC2046
"$cc" -o "$work/with_pc" "$work/app/convert.c" $(pkg-config --cflags --libs mrxt)
echo "pkg-config, shared: $(LD_LIBRARY_PATH="$libdir" "$work/with_pc" "$work/in.mrx" "$work/pc.doc")"
# shellcheck disable=SC2046
"$cc" -o "$work/with_pc_static" "$work/app/convert.c" $(pkg-config --cflags mrxt) \
    "$(pkg-config --variable=libdir mrxt)/libmrxt.a" $(pkg-config --static --libs-only-l mrxt | sed 's/-lmrxt//')
echo "pkg-config, static: $("$work/with_pc_static" "$work/in.mrx" "$work/pc-static.doc")"
# A program built by another compiler links the static library as well (an
# optimised build's objects carry machine code, not only their link-time form).
other=""
case "$(basename "$cc")" in
    clang*) command -v gcc >/dev/null && other=gcc ;;
    *) command -v clang >/dev/null && other=clang ;;
esac
if [ -n "$other" ]; then
    # shellcheck disable=SC2046
    "$other" -o "$work/with_other" "$work/app/convert.c" $(pkg-config --cflags mrxt) \
        "$(pkg-config --variable=libdir mrxt)/libmrxt.a" $(pkg-config --static --libs-only-l mrxt | sed 's/-lmrxt//')
    echo "pkg-config, static, $other: $("$work/with_other" "$work/in.mrx" "$work/other.doc")"
fi
