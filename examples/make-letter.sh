#!/usr/bin/env bash
# Writes letter.mrx, the bundled example intermediate file: a short letter with
# a page header, a centred title, paragraphs, an attributed word and a table
# laid out with tab stops. Commands are named as `mrxt commands` lists them;
# examples/letter.mrxs is the same letter in the readable notation.
set -euo pipefail
out="${1:-$(dirname "$0")/letter.mrx}"

ESC=$'\x1b' GS=$'\x1d' US=$'\x1f' RS=$'\x1e'

# A command: ESC GS, its three-character name, each field followed by US, RS.
cmd() {
    local name=$1
    shift
    printf '%s%s%s' "$ESC" "$GS" "$name"
    local f
    for f in "$@"; do printf '%s%s' "$f" "$US"; done
    printf '%s' "$RS"
}

text() { printf '%s' "$*"; }
paragraph_end() { cmd HNL; }
tab() { cmd TAB; }

{
    # Page header (HF2): four fields the filter skips, then the header's
    # number; its text follows up to HFX ("#" becomes the page number).
    cmd HF2 0 0 0 0 1
    text "Meridian Instruments Ltd.                         Page #"
    cmd HFX
    cmd RSM 0 0 10 70          # margins: left 10, right 70
    # Tab stops (NTB) as a bit map of columns, one hex byte per 8 columns:
    # 02 in the fourth byte is column 30, 20 in the seventh is column 50.
    cmd NTB 00 00 00 02 00 00 20 00 00 00 00 00 00 00 00 00 \
            00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
    cmd CTX 0 0 0              # centre what follows, up to ECT
    text "Order Confirmation"
    cmd ECT
    paragraph_end
    paragraph_end
    text "Dear Ms. Calloway,"
    paragraph_end
    paragraph_end
    text "Thank you for your order of the fourteenth. We are glad to confirm that all of the "
    text "items below are in stock and will leave our warehouse within "
    cmd BBT                    # attribute 2 on
    text "three"
    cmd EBT                    # and off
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
