"""Intermediate streams of realistic documents for the preview tests.

A command is ESC GS, its three token characters (named here by their
spelling, "HNL"), each field followed by US, and RS at the end. The
documents are written by the real filter (`mrxt convert`) from these
streams.
"""

ESC, GS, US, RS = b"\x1b", b"\x1d", b"\x1f", b"\x1e"
_ALPHABET = b" ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"

PARAGRAPH_END = "HNL"
PAGE_BREAK = "HNP"
PAGE_HEADER = "HF2"
PAGE_FOOTER = "HF1"
END_OF_PAGE_TEXT = "HFX"
PAGE_LENGTH = "SFL"
TOP_SETTING = "STP"
BOTTOM_SETTING = "SBP"
MARGINS = "RSM"
TAB_STOPS = "NTB"
TAB = "TAB"
CENTRE, CENTRE_END = "CTX", "ECT"
LITERAL = "WWW"
YES_LINE = "BRJ"
PRINTER_LINE = "PCD"
# Attribute flag -> (on, off).
ATTRIBUTES = {1: ("BUL", "EUL"), 2: ("BBT", "EBT"), 4: ("ITO", "ITF"), 8: ("SPS", "EPS")}


def token(code):
    """The token's characters: a spelling as it stands, or those a 16-bit code packs."""
    if isinstance(code, str):
        return code.encode("ascii")
    return bytes([(code & 31) + 64, ((code >> 5) & 31) + 64, _ALPHABET[code >> 10]])


class Stream:
    def __init__(self):
        self.data = bytearray()

    def cmd(self, code, *fields):
        self.data += ESC + GS + token(code)
        for f in fields:
            self.data += (f.encode() if isinstance(f, str) else bytes(f)) + US
        self.data += RS
        return self

    def text(self, t):
        self.data += t.encode("ascii")
        return self

    def para(self, t=""):
        return self.text(t).cmd(PARAGRAPH_END)

    def attr(self, flag, t):
        on, off = ATTRIBUTES[flag]
        return self.cmd(on).text(t).cmd(off)

    def literal(self, byte):
        self.data += ESC + GS + token(LITERAL) + bytes([byte]) + RS
        return self

    def page_lines(self, code, number, *lines):
        self.cmd(code, "0", "0", "0", "0", str(number))
        for i, line in enumerate(lines):
            if i:
                self.cmd(PARAGRAPH_END)
            self.text(line)
        return self.cmd(END_OF_PAGE_TEXT)

    def tab_stops(self, *columns):
        bits = [0] * 32
        for c in columns:
            bits[c // 8] |= 0x80 >> (c % 8)
        return self.cmd(TAB_STOPS, *("%02X" % b for b in bits))


WORDS = ("the quick survey of northern orchards showed that apple and pear yields rose "
         "steadily over the decade while plum harvests fell after two late frosts").split()


def prose(s, words, start=0):
    s.text(" ".join(WORDS[(start + i) % len(WORDS)] for i in range(words)))
    return s.cmd(PARAGRAPH_END)


def report():
    """Three short pages: header and footer with page numbers, margins, a
    table on tab stops, every attribute, code-page characters, text that
    HTML must escape, command lines and a page break."""
    s = Stream()
    s.cmd(PAGE_LENGTH, "0", "0", "30").cmd(TOP_SETTING, "0", "4").cmd(BOTTOM_SETTING, "3")
    s.page_lines(PAGE_HEADER, 1, "Orchard Survey <2026> & Notes          Page #", "Northern district")
    s.page_lines(PAGE_FOOTER, 1, "Sheet # of the survey")
    s.cmd(MARGINS, "0", "0", "12", "72")
    s.tab_stops(30, 45, 60)
    s.cmd(CENTRE, "0", "0", "0").text("Yields <by> \"region\" & 'kind'").cmd(CENTRE_END).cmd(PARAGRAPH_END)
    s.cmd(PARAGRAPH_END)
    prose(s, 60)
    s.cmd(PARAGRAPH_END)
    for row in (("Fruit", "2024", "2025", "Change"), ("Apple", "410", "455", "+11%"),
                ("Pear", "120", "131", "+9%"), ("Plum", "88", "61", "-31%")):
        s.text(row[0])
        for cell in row[1:]:
            s.cmd(TAB).text(cell)
        s.cmd(PARAGRAPH_END)
    s.cmd(PARAGRAPH_END)
    s.text("Marked: ").attr(1, "first").text(" ").attr(2, "second").text(" ")
    s.attr(4, "third").text(" ").attr(8, "fourth").text(" and ")
    s.cmd("SBS").text("both").cmd("EBS").cmd(PARAGRAPH_END)
    s.text("Caf").literal(0x82).text(" prices in ").literal(0x9C).text(" and shades ")
    # Each byte stands alone: a byte from 0xC0 up followed by one that looks
    # like an attribute byte would read as an attributed character.
    for b in (0xB0, 0xB1, 0xB2):
        s.literal(b)
    s.cmd(PARAGRAPH_END)
    s.cmd(YES_LINE)
    prose(s, 70, 5)
    s.cmd(PRINTER_LINE, "LPT1", "66")
    s.cmd(PAGE_BREAK)
    s.para("After the break, a new sheet begins.")
    prose(s, 90, 11)
    return bytes(s.data)


def breaks():
    """Page breaks at the start, twice in a row, right after a page that
    filled up, and at the very end; a page header whose number 0 centres it."""
    s = Stream()
    s.cmd(PAGE_LENGTH, "0", "0", "12").cmd(TOP_SETTING, "0", "2").cmd(BOTTOM_SETTING, "2")
    s.page_lines(PAGE_HEADER, 0, "Centred, page #")
    s.page_lines(PAGE_FOOTER, 1, "- # -")
    s.cmd(PAGE_BREAK)
    s.para("one")
    s.cmd(PAGE_BREAK).cmd(PAGE_BREAK)
    for i in range(8):
        s.para("line %d of a full page" % (i + 1))
    s.cmd(PAGE_BREAK)
    s.para("after the full page")
    s.cmd(PAGE_BREAK)
    return bytes(s.data)


def tall():
    """A page of 1001 lines, wider than the paper: the sheet's size in
    points needs all its digits."""
    s = Stream()
    s.cmd(PAGE_LENGTH, "0", "0", "1001").cmd(TOP_SETTING, "0", "3").cmd(BOTTOM_SETTING, "3")
    s.page_lines(PAGE_HEADER, 1, "A tall page #")
    s.cmd(MARGINS, "0", "0", "30", "95")
    prose(s, 40)
    s.cmd(PAGE_BREAK)
    prose(s, 20, 3)
    return bytes(s.data)


CASES = {"report": report, "breaks": breaks, "tall": tall}
