#!/usr/bin/env bash
# Writes letter.mrx, the bundled example intermediate file: a short letter with
# a page header, a centred title, paragraphs, an attributed word and a table
# laid out with tab stops. Commands are named by their token codes.
set -euo pipefail
out="${1:-$(dirname "$0")/letter.mrx}"

ESC=$'\x1b' GS=$'\x1d' US=$'\x1f' RS=$'\x1e'
ALPHABET=" ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"

# The three token characters whose packed code is $1.
token() {
    local code=$(($1))
    printf "\\x$(printf %02x $(((code & 31) + 64)))\\x$(printf %02x $((((code >> 5) & 31) + 64)))"
    printf '%s' "${ALPHABET:$((code >> 10)):1}"
}

# A command: ESC GS, the token, each field followed by US, then RS.
cmd() {
    local code=$1
    shift
    printf '%s%s' "$ESC" "$GS"
    token "$code"
    local f
    for f in "$@"; do printf '%s%s' "$f" "$US"; done
    printf '%s' "$RS"
}

text() { printf '%s' "$*"; }
paragraph_end() { cmd 0x31C8; }
tab() { cmd 0x0834; }

{
    # Page header: four fields the filter skips, then the header's number;
    # its text follows up to the closing command ("#" becomes the page number).
    cmd 0x74C8 0 0 0 0 1
    text "Meridian Instruments Ltd.                         Page #"
    cmd 0x60C8
    cmd 0x3672 0 0 10 70       # margins: left 10, right 70
    # Tab stops as a bit map of columns, one hex byte per 8 columns: 30 and 50.
    cmd 0x0A8E 00 00 00 02 00 00 20 00 00 00 00 00 00 00 00 00 \
               00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
    cmd 0x6283 0 0 0           # centre what follows, up to the closing command
    text "Order Confirmation"
    cmd 0x5065
    paragraph_end
    paragraph_end
    text "Dear Ms. Calloway,"
    paragraph_end
    paragraph_end
    text "Thank you for your order of the fourteenth. We are glad to confirm that all of the "
    text "items below are in stock and will leave our warehouse within "
    cmd 0x5042                 # attribute flag 2 on
    text "three"
    cmd 0x5045                 # and off
    text " working days."
    paragraph_end
    paragraph_end
    text "Item"; tab; text "Quantity"; tab; text "Price"; paragraph_end
    text "Desk lamp"; tab; text "2"; tab; text "38.00"; paragraph_end
    text "Drafting board"; tab; text "1"; tab; text "112.50"; paragraph_end
    paragraph_end
    text "Should you have any questions, please write to us at the address above."
    paragraph_end
    paragraph_end
    text "Yours sincerely,"
    paragraph_end
    paragraph_end
    text "R. Okonkwo"
    paragraph_end
} > "$out"
