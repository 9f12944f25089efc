#!/usr/bin/env python3
"""Writes Markdown for bench/compare: documents of about SIZE bytes with the
elements people write (headings, paragraphs with emphasis, links and code,
lists nested and with tasks, tables, code blocks, quotes, a few accented
letters and curly quotes), the same for every run (a fixed seed).

usage: make_markdown.py SIZE OUT.md
       make_markdown.py --batch DIR COUNT SIZE
"""
import random
import sys

WORDS = ("the of and to in is that for it as with was on be by this are from at or an have not which but "
         "report harbour trust committee budget quarter figures meeting water supply council members "
         "garden planting season order confirmation warehouse delivery invoice customer account balance "
         "review section appendix summary results method survey analysis proposal schedule library "
         "café naïve résumé").split()


def sentence(rng, words=None):
    n = words or rng.randint(6, 18)
    ws = [rng.choice(WORDS) for _ in range(n)]
    for i in range(len(ws)):
        r = rng.random()
        if r < 0.03:
            ws[i] = "*" + ws[i] + "*"
        elif r < 0.05:
            ws[i] = "**" + ws[i] + "**"
        elif r < 0.06:
            ws[i] = "`" + ws[i] + "`"
        elif r < 0.07:
            ws[i] = "[" + ws[i] + "](https://example.org/" + ws[i].replace("é", "e") + ")"
        elif r < 0.075:
            ws[i] = "\u201c" + ws[i] + "\u201d"
    s = " ".join(ws)
    return s[0].upper() + s[1:] + "."


def paragraph(rng):
    text = " ".join(sentence(rng) for _ in range(rng.randint(2, 6)))
    # Lines wrapped near 72 columns, as people type them.
    out, line = [], ""
    for w in text.split(" "):
        if line and len(line) + 1 + len(w) > 72:
            out.append(line)
            line = w
        else:
            line = (line + " " + w) if line else w
    out.append(line)
    return "\n".join(out) + "\n"


def block(rng, level):
    r = rng.random()
    if r < 0.45:
        return paragraph(rng)
    if r < 0.60:
        items = []
        for _ in range(rng.randint(2, 6)):
            items.append("- " + sentence(rng))
            if rng.random() < 0.25:
                items.append("  1. " + sentence(rng, 6))
                items.append("  2. " + sentence(rng, 5))
        return "\n".join(items) + "\n"
    if r < 0.67:
        return "\n".join("%d. %s" % (i + 1, sentence(rng)) for i in range(rng.randint(2, 5))) + "\n"
    if r < 0.71:
        return "\n".join("- [%s] %s" % (rng.choice(" x"), sentence(rng, 5)) for _ in range(rng.randint(2, 4))) + "\n"
    if r < 0.80:
        rows = ["| Item | Quantity | Price |", "|------|---------:|------:|"]
        for _ in range(rng.randint(2, 6)):
            rows.append("| %s %s | %d | %d.%02d |" % (rng.choice(WORDS), rng.choice(WORDS), rng.randint(1, 99),
                                                      rng.randint(1, 500), rng.randint(0, 99)))
        return "\n".join(rows) + "\n"
    if r < 0.88:
        lines = ["```"] + ["    %s = %s(%d)" % (rng.choice(WORDS), rng.choice(WORDS), rng.randint(0, 99))
                           for _ in range(rng.randint(2, 8))] + ["```"]
        return "\n".join(lines) + "\n"
    if r < 0.94:
        return "> " + sentence(rng) + "\n> " + sentence(rng) + "\n"
    return "#" * min(level + 1, 6) + " " + sentence(rng, 3)[:-1] + "\n"


def document(rng, size):
    parts = ["# " + sentence(rng, 4)[:-1] + "\n"]
    total = len(parts[0])
    while total < size:
        if rng.random() < 0.12:
            b = "## " + sentence(rng, 3)[:-1] + "\n"
        else:
            b = block(rng, 2)
        parts.append(b)
        total += len(b.encode("utf-8")) + 1
    return "\n".join(parts)


def main():
    if sys.argv[1] == "--batch":
        folder, count, size = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
        rng = random.Random(18)
        for i in range(count):
            with open("%s/doc%04d.md" % (folder, i), "w", encoding="utf-8") as f:
                f.write(document(rng, size))
    else:
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            f.write(document(random.Random(18), int(sys.argv[1])))


main()
