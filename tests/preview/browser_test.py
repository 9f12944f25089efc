#!/usr/bin/env python3
"""Renders the preview of one document in headless Chromium and checks what
the browser drew against what the document says.

The browser is driven through its own command line, in one run: `--dump-dom`
on a copy of the preview with measure.js appended (the script writes the
boxes of every drawn character into the page, and changes nothing that is
drawn), `--print-to-pdf` and `--screenshot` of the same page. No client library is needed, so nothing is
fetched from a registry and nothing has to keep in step with the system's
browser. What the document says comes from `mrxt dump --json`, read
independently of the preview.

Checks: one sheet per page; every character of the page header, the body
and the page footer at the row and column where the document puts it
(body text from the left margin on, the header's "*1*" replaced by the
sheet's number); attributes drawn, each in a look of its own; the PDF has
as many pages as there are sheets, of the sheet's size, each with its page
header and footer text and without the command lines.

Exit status: 0 passed, 1 failed, 77 skipped (the browser cannot start).
"""
import argparse
import html.parser
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import streams  # noqa: E402

SKIP = 77
COLUMNS_PER_INCH = 10
ROWS_PER_INCH = 6
SHEET_COLUMNS = 85  # 8.5 inches of paper
SCREENSHOT_SHEETS = 3
SCREENSHOT_HEIGHT = 8000  # pixels: a person looks at the top of a tall sheet
ONE_MARK = "*1*"


class Failure(Exception):
    pass


class BrowserUnavailable(Exception):
    pass


# --- what the document says -------------------------------------------------

def body_char(code):
    """The character a body byte stands for on the sheet (the JSON gives the
    body's bytes as code points 0 to 255)."""
    if code < 32:
        return chr(0x2400 + code)
    if code == 127:
        return "\u2421"
    if code < 127:
        return chr(code)
    return bytes([code]).decode("cp437")


def page_lines(block):
    """The page header or footer lines in use: both when the second has text."""
    lines = block["lines"]
    if lines[1]["length"] > 0:
        return [lines[0]["text"], lines[1]["text"]]
    return [lines[0]["text"]] if lines[0]["length"] > 0 else []


def expected_sheets(dump):
    """The sheets as rows of text: [{row: (column, text, flags per character)}]."""
    h = dump["header"]
    length = h["pageLength"]
    left, right = h["leftMargin"], h["rightMargin"]
    head = page_lines(h["pageHeader"])
    foot = page_lines(h["pageFooter"])
    # The page settings are the lines above and below the text; the page
    # header stands at the top of the lines above, the footer at the bottom
    # of those below, taking lines from the text when they need more.
    top = max(0, h["pageSettings"][0], len(head))
    bottom = max(0, h["pageSettings"][1], len(foot))
    text_lines = length - top - bottom
    if text_lines < 1:
        raise Failure("the test does not cover pages without room for a text line")

    lines = [l for l in dump["body"]["lines"] if not l["afterEndMark"]]
    if lines and not lines[-1]["ended"] and lines[-1]["text"] == " " and lines[-1]["kind"] == "text":
        lines.pop()  # the space the closing sequence puts before the end mark
    sheets = [[]]
    marks = [{}]  # per sheet: {boundary row: [command lines]}
    pending_break = False
    for line in lines:
        if line["kind"] == "command":
            # A mark between the lines, where the command stands: below the
            # last line of the sheet so far.
            marks[-1].setdefault(top + len(sheets[-1]), []).append("".join(body_char(ord(c)) for c in line["text"]))
            pending_break = pending_break or line["text"] == "*N*"
            continue
        if pending_break or len(sheets[-1]) == text_lines:
            sheets.append([])
            marks.append({})
            pending_break = False
        chars, flags = [], []
        for run in line["runs"]:
            for ch in run["text"]:
                chars.append(body_char(ord(ch)))
                flags.append(sum(run["flags"]))
        sheets[-1].append(("".join(chars), flags))

    def place(text, number):
        if number != 0:
            return left
        return left + max(0, (right - left + 1 - len(text)) // 2)

    out = []
    for page, body in enumerate(sheets, 1):
        rows = {}
        for i, text in enumerate(head):
            t = text.replace(ONE_MARK, str(page))
            rows[i] = (place(t, h["pageHeader"]["number"]), t, [0] * len(t))
        for i, (text, flags) in enumerate(body):
            rows[top + i] = (left, text, flags)
        for i, text in enumerate(foot):
            t = text.replace(ONE_MARK, str(page))
            rows[length - len(foot) + i] = (place(t, h["pageFooter"]["number"]), t, [0] * len(t))
        out.append(rows)
    widest = max([c + len(t) for s in out for (c, t, _) in s.values()] + [SHEET_COLUMNS])
    return out, marks, length, widest


# --- the browser ------------------------------------------------------------

def find_browser():
    for name in (os.environ.get("MRXT_CHROMIUM"), "/usr/lib/chromium/chromium", "chromium",
                 "chromium-browser"):
        if name and shutil.which(name):
            return shutil.which(name)
    raise BrowserUnavailable("no Chromium found (install the Debian package chromium)")


class Browser:
    def __init__(self, work):
        self.path = find_browser()
        self.work = work
        self.runs = 0

    def run(self, args, url):
        self.runs += 1
        profile = self.work / ("profile-%d" % self.runs)
        cmd = [self.path, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
               "--no-default-browser-check", "--disable-extensions", "--hide-scrollbars",
               "--user-data-dir=%s" % profile] + args + [url]
        try:
            done = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        except subprocess.TimeoutExpired:
            raise Failure("chromium did not finish within 120 s: %s" % " ".join(cmd))
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        if done.returncode != 0:
            self.check_starts()
            raise Failure("chromium exited with %d: %s" % (done.returncode, done.stderr.decode(errors="replace")[-2000:]))
        return done.stdout

    def check_starts(self):
        """Tells a browser that cannot start (a skip) from one that failed on
        the page (a failure)."""
        profile = self.work / "profile-probe"
        try:
            done = subprocess.run([self.path, "--headless", "--no-sandbox", "--disable-gpu",
                                   "--user-data-dir=%s" % profile, "--dump-dom", "about:blank"],
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        except (OSError, subprocess.TimeoutExpired) as e:
            raise BrowserUnavailable("chromium cannot start: %s" % e)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        if done.returncode != 0 or b"<html" not in done.stdout:
            raise BrowserUnavailable("chromium cannot start: %s" % done.stderr.decode(errors="replace")[-1000:])


class MeasuredText(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.text = None

    def handle_starttag(self, tag, attrs):
        if tag == "html":
            self.text = dict(attrs).get("data-mrxt-measured")


def render(browser, preview, work, shot_size):
    """One browser run over a copy of the preview with measure.js appended:
    the measured boxes, the printed PDF, and a screenshot of the size given
    (or none)."""
    page = preview.read_text(encoding="utf-8")
    script = (HERE / "measure.js").read_text(encoding="utf-8")
    at = page.rfind("</body>")
    if at < 0:
        raise Failure("the preview has no </body>")
    copy = work / "measured.html"
    copy.write_text(page[:at] + "<script>\n" + script + "</script>\n" + page[at:], encoding="utf-8")
    pdf, png = work / "printed.pdf", work / "screenshot.png"
    args = ["--dump-dom", "--no-pdf-header-footer", "--print-to-pdf=%s" % pdf]
    if shot_size:
        args += ["--window-size=%d,%d" % shot_size, "--screenshot=%s" % png]
    dom = browser.run(args, copy.as_uri()).decode("utf-8")
    parser = MeasuredText()
    parser.feed(dom)
    if not parser.text:
        raise Failure("the measuring script wrote nothing (did the page load?)")
    if not pdf.exists() or (shot_size and not png.exists()):
        raise Failure("the browser wrote no PDF or no screenshot")
    return json.loads(parser.text), pdf, png


# --- the checks -------------------------------------------------------------

def drawn_rows(sheet, column, row, name):
    """The characters of a sheet by row and column, from their boxes."""
    rows = {}
    for ch, x, y, w, look in sheet["chars"]:
        c, r = x / column, y / row - 0.5
        if abs(c - round(c)) > 0.1 or abs(r - round(r)) > 0.1:
            raise Failure("%s: %r drawn at column %.2f, row %.2f: off the grid" % (name, ch, c, r))
        if abs(w - column) > 0.1 * column and ch != " ":
            raise Failure("%s: %r is %.2f columns wide, not one" % (name, ch, w / column))
        cells = rows.setdefault(round(r), {})
        if round(c) in cells:
            raise Failure("%s: two characters drawn at row %d, column %d" % (name, round(r), round(c)))
        cells[round(c)] = (ch, look)
    return rows


def row_text(cells):
    if not cells:
        return ""
    line = [" "] * (max(cells) + 1)
    for c, (ch, _) in cells.items():
        if c >= 0:
            line[c] = ch
    return "".join(line).rstrip()


def check_marks(marks, left, measured):
    """Each command line as a mark at the boundary of the lines where it
    stands, in the left margin, and hidden by the check box."""
    inch = measured["inch"]
    column, row = inch / COLUMNS_PER_INCH, inch / ROWS_PER_INCH
    for number, (want, got) in enumerate(zip(marks, measured["sheets"]), 1):
        drawn = {}
        for mark in got["marks"]:
            r = mark["middle"] / row
            if abs(r - round(r)) > 0.1:
                raise Failure("sheet %d: the mark %r stands at row %.2f, not between two lines" % (number, mark["texts"], r))
            if mark["right"] > max(left, 1) * column + 0.5:
                raise Failure("sheet %d: the mark %r reaches into the text" % (number, mark["texts"]))
            drawn[round(r)] = mark["texts"]
        if drawn != want:
            raise Failure("sheet %d: command marks\n  document: %r\n  drawn:    %r" % (number, want, drawn))
    count = sum(len(m) for m in marks)
    if measured["marksShown"] != count or measured["marksHidden"] != 0:
        raise Failure("%d marks, %d shown, %d left when the check box is cleared" %
                      (count, measured["marksShown"], measured["marksHidden"]))


def check_sheets(expected, length, widest, measured):
    inch = measured["inch"]
    column, row = inch / COLUMNS_PER_INCH, inch / ROWS_PER_INCH
    sheets = measured["sheets"]
    if len(sheets) != len(expected):
        raise Failure("%d sheets drawn, the document has %d pages" % (len(sheets), len(expected)))
    looks = {}
    for number, (want, got) in enumerate(zip(expected, sheets), 1):
        name = "sheet %d" % number
        if abs(got["height"] - length * row) > 0.5 or abs(got["width"] - widest * column) > 0.5:
            raise Failure("%s is %.1f x %.1f px, not %d columns x %d rows" %
                          (name, got["width"], got["height"], widest, length))
        rows = drawn_rows(got, column, row, name)
        for r in sorted(set(rows) | set(want)):
            left, text, flags = want.get(r, (0, "", []))
            expect = (" " * left + text).rstrip()
            drawn = row_text(rows.get(r, {}))
            if drawn != expect:
                raise Failure("%s, row %d:\n  document: %r\n  drawn:    %r" % (name, r, expect, drawn))
            cells = rows.get(r, {})
            for i, f in enumerate(flags):
                if text[i] == " ":
                    continue
                look = cells[left + i][1]
                looks.setdefault(f, set()).add(look)
    # Each attribute combination has one look of its own, plain text another.
    seen = {}
    for f, ls in looks.items():
        if len(ls) != 1:
            raise Failure("characters with the attribute flags %d are drawn in %d different looks: %s" %
                          (f, len(ls), [measured["looks"][i] for i in ls]))
        (look,) = ls
        if look in seen:
            raise Failure("the attribute flags %d and %d are drawn alike: %s" % (f, seen[look], measured["looks"][look]))
        seen[look] = f


def check_pdf(pdf, expected, length, widest, commands):
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
    fields = dict(l.split(":", 1) for l in info.splitlines() if ":" in l)
    pages = int(fields["Pages"])
    if pages != len(expected):
        raise Failure("printing gives %d pages for %d sheets" % (pages, len(expected)))
    size = fields["Page size"].split()
    w, h = float(size[0]), float(size[2])
    if abs(w - widest * 72 / COLUMNS_PER_INCH) > 1 or abs(h - length * 72 / ROWS_PER_INCH) > 1:
        raise Failure("printed pages are %s, not %d columns x %d rows" % (fields["Page size"].strip(), widest, length))
    printed = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True,
                             check=True).stdout.split("\f")
    # Compared without white space: the extraction spaces out the letters of
    # smaller type (superscripts), which keep the grid's wider steps.
    for number, sheet in enumerate(expected, 1):
        flat = "".join(printed[number - 1].split())
        for r in sorted(sheet):
            line = "".join(sheet[r][1].split())
            if line and line not in flat:
                raise Failure("printed page %d lacks the line %r" % (number, line))
        lines = "\n".join("".join(row[1].split()) for row in sheet.values())
        for c in commands:
            c = "".join(c.split())
            if c in flat and c not in lines:
                raise Failure("printed page %d shows the command line %r" % (number, c))


def screenshot_size(sheets, length, widest):
    """The window for the screenshot: the sheets with room beside them, the
    bar above them and at most a few sheets (the layout of the page: 24 px
    above, below and between the sheets; 9.6 px a column, 16 px a line)."""
    bar = 160
    height = bar + 24 + min(sheets, SCREENSHOT_SHEETS) * (length * 16 + 24)
    return int(widest * 9.6) + 48, min(height, SCREENSHOT_HEIGHT)


def run(args, work):
    doc = pathlib.Path(args.doc) if args.doc else None
    name = args.name or (doc.stem if doc else args.case or pathlib.Path(args.stream).stem)
    if args.case or args.stream:
        stream = pathlib.Path(args.stream) if args.stream else work / (args.case + ".mrx")
        if args.case:
            stream.write_bytes(streams.CASES[args.case]())
        doc = work / (name + ".doc")
        subprocess.run([args.mrxt, "convert", "--quiet", str(stream), "-o", str(doc)], check=True)
    dumped = subprocess.run([args.mrxt, "dump", "--json", str(doc)], capture_output=True)
    if dumped.returncode != 0:
        raise Failure("mrxt dump refuses %s: %s" % (doc, dumped.stderr.decode(errors="replace")))
    dump = json.loads(dumped.stdout.decode("utf-8"))
    expected, marks, length, widest = expected_sheets(dump)
    commands = sorted({l["text"] for l in dump["body"]["lines"] if l["kind"] == "command" and not l["afterEndMark"]})

    preview = work / (name + ".html")
    done = subprocess.run([args.mrxt, "preview", str(doc), "-o", str(preview)], capture_output=True)
    if done.returncode != 0:
        raise Failure("mrxt preview exited with %d: %s" % (done.returncode, done.stderr.decode(errors="replace")))

    browser = Browser(work)
    size = screenshot_size(len(expected), length, widest) if args.shots else None
    measured, pdf, png = render(browser, preview, work, size)
    check_sheets(expected, length, widest, measured)
    check_marks(marks, dump["header"]["leftMargin"], measured)
    check_pdf(pdf, expected, length, widest, commands)
    if args.shots:
        shots = pathlib.Path(args.shots)
        shots.mkdir(parents=True, exist_ok=True)
        shutil.copy(png, shots / (name + ".png"))
    return "%s: %d sheets of %d rows, every line where the document puts it; printed as %d pages" % (
        name, len(expected), length, len(expected))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--mrxt", required=True)
    src = p.add_mutually_exclusive_group(required=True)
    src.add_argument("--doc", help="a document file")
    src.add_argument("--case", choices=sorted(streams.CASES), help="a document written from a stream of streams.py")
    src.add_argument("--stream", help="a document written from this intermediate file")
    p.add_argument("--name", help="the name of the screenshot (default: the document's)")
    p.add_argument("--shots", help="directory for the screenshot")
    args = p.parse_args()
    with tempfile.TemporaryDirectory(prefix="mrxt-browser-") as tmp:
        try:
            print(run(args, pathlib.Path(tmp)))
        except BrowserUnavailable as e:
            print("SKIPPED: %s" % e)
            return SKIP
        except Failure as e:
            print("FAILED: %s" % e)
            return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
