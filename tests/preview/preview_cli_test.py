#!/usr/bin/env python3
"""The `mrxt preview` command: valid self-contained HTML with every byte of
text escaped, bad documents refused (or drawn with --lenient), outputs that
never replace a file by mistake, --open through xdg-open and --png through
the browser."""
import argparse
import os
import random
import re
import pathlib
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

import html5lib

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import streams  # noqa: E402

MRXT = None
GOLDEN = None


def run(*args, env=None, cwd=None):
    return subprocess.run([MRXT, *map(str, args)], capture_output=True, env=env, cwd=cwd,
                          stdin=subprocess.DEVNULL)


def parse_strict(page):
    """The page as a DOM; any parse error of the HTML standard fails."""
    return html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(page)


def text_of(element):
    return "".join(element.itertext())


class Fixture(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="mrxt-preview-test-"))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def document(self, stream_bytes, name="doc.doc"):
        stream = self.dir / (name + ".mrx")
        stream.write_bytes(stream_bytes)
        doc = self.dir / name
        done = run("convert", "--quiet", stream, "-o", doc)
        self.assertIn(done.returncode, (0, 12), done.stderr)
        return doc


def hostile_stream():
    """Text that HTML must escape, control bytes and code-page bytes given
    through the literal-character command, under attributes too."""
    s = streams.Stream()
    s.page_lines(streams.PAGE_HEADER, 1, "<b>head</b> & \"#\"")
    s.text("<script>alert('x')</script> & &amp; \"q\"").cmd(streams.PARAGRAPH_END)
    for b in (0x00, 0x07, 0x1B, 0x7F, 0x82, 0xFF):
        s.literal(b).text(" ")
    s.cmd(streams.PARAGRAPH_END)
    s.attr(1, "<i>&</i>").cmd(streams.PARAGRAPH_END)
    s.cmd(streams.PRINTER_LINE, "<LPT1>", "&66")
    s.para("end")
    return bytes(s.data)


class Html(Fixture):
    def test_every_document_gives_valid_self_contained_html(self):
        docs = [p for p in sorted(GOLDEN.glob("*.doc")) if p.stat().st_size >= 1536]
        docs.append(self.document(hostile_stream(), "hostile.doc"))
        docs.append(self.document(streams.report(), "report.doc"))
        self.assertGreater(len(docs), 10)
        for doc in docs:
            with self.subTest(doc=doc.name):
                done = run("preview", doc)
                self.assertEqual(done.returncode, 0, done.stderr)
                page = done.stdout
                page.decode("utf-8")  # raises when it is not UTF-8
                dom = parse_strict(page)
                self.assertEqual(dom.find("head/meta").get("charset"), "utf-8")
                for el in dom.iter():
                    self.assertNotIn(el.tag, ("script", "link", "img", "iframe", "object", "embed"), doc)
                    for attr in ("src", "href"):
                        self.assertIsNone(el.get(attr), "%s loads %s" % (doc, el.get(attr)))
                self.assertNotIn(b"url(", page)
                self.assertIn(b"@page", page)

    def test_text_is_escaped_and_every_byte_keeps_its_column(self):
        doc = self.document(hostile_stream(), "hostile.doc")
        dom = parse_strict(run("preview", doc).stdout)
        lines = [text_of(p) for p in dom.iter("p") if "ln" in p.get("class", "").split()]
        self.assertIn("<b>head</b> & \"*1*\"".replace("*1*", "1"), lines)
        self.assertIn("<script>alert('x')</script> & &amp; \"q\"", lines)
        # Control bytes as their pictures, code-page bytes decoded: one
        # character each.
        self.assertIn("\u2400 \u2407 \u241b \u2421 \u00e9 \u00a0", lines)
        self.assertIn("<i>&</i>", lines)
        marks = [text_of(d) for d in dom.iter("div") if "cmd" in d.get("class", "").split()]
        self.assertEqual(marks, ["*PRINTER <LPT1>,&66*"])

    def test_title_from_any_file_name(self):
        src = self.document(streams.report(), "report.doc")
        odd = pathlib.Path(os.fsdecode(bytes(self.dir) + b"/a<b>&\"'\x01\xff.doc"))
        shutil.copy(src, odd)
        done = run("preview", odd)
        self.assertEqual(done.returncode, 0, done.stderr)
        dom = parse_strict(done.stdout)
        self.assertEqual(dom.find("head/title").text, "a<b>&\"'\ufffd\ufffd.doc (preview)")

    def test_code_page(self):
        s = streams.Stream().literal(0xD5).text(" ").literal(0x9B)
        doc = self.document(bytes(s.cmd(streams.PARAGRAPH_END).data))
        for option, want in ((None, "\u2552 \u00a2"), ("437", "\u2552 \u00a2"), ("850", "\u0131 \u00f8")):
            with self.subTest(codepage=option):
                args = ["preview", doc] + (["--codepage", option] if option else [])
                dom = parse_strict(run(*args).stdout)
                lines = [text_of(p) for p in dom.iter("p") if "ln" in p.get("class", "").split()]
                self.assertEqual(lines, [want])
        done = run("preview", "--codepage", "999", doc)
        self.assertEqual(done.returncode, 64)
        self.assertTrue(done.stderr.startswith(b"mrxt: "), done.stderr)
        self.assertIn(b"437", done.stderr)


def patched(data, offset, new):
    return data[:offset] + new + data[offset + len(new):]


class BadDocuments(Fixture):
    def bad_documents(self):
        good = self.document(streams.report(), "good.doc").read_bytes()
        body_length = struct.unpack_from("<H", good, 8)[0]
        cases = {
            "empty": b"",
            "truncated": good[:1500],
            "padding not spaces": good[:-1] + b"x",
            "body length beyond the file": patched(good, 8, struct.pack("<H", 60000)),
            "no end-of-text byte": patched(good, 1024 + body_length - 1, b" "),
            # The space after the attributed word "first".
            "attribute byte without its character": good.replace(b"\xf4\xd1 ", b"\xf4\xd1\xd1", 1),
            "page length 0": patched(good, 0, struct.pack("<h", 0)),
            "no line left for the text": patched(good, 2, struct.pack("<h", 40)),
            "margins crossing": patched(good, 10, struct.pack("<hh", 80, 20)),
            "left margin left of the page": patched(good, 10, struct.pack("<h", -3)),
        }
        for name, data in cases.items():
            path = self.dir / (name.replace(" ", "-") + ".doc")
            path.write_bytes(data)
            yield name, path

    def test_refused_with_the_reasons_unless_lenient(self):
        for name, doc in self.bad_documents():
            with self.subTest(case=name):
                out = self.dir / "out.html"
                done = run("preview", doc, "-o", out)
                self.assertEqual(done.returncode, 65, done.stderr)
                self.assertFalse(out.exists())
                lines = done.stderr.decode().splitlines()
                self.assertTrue(lines)
                for line in lines:
                    self.assertTrue(line.startswith("mrxt: %s: offset " % doc), line)

                # Drawn leniently, with the problems as warnings and the status
                # of a run with warnings, as the export gives.
                warned = [re.sub(r"^(mrxt: .*?: offset [0-9]+: )(?!warning: )", r"\1warning: ", line)
                          for line in lines]
                done = run("preview", "--lenient", doc, "-o", out)
                self.assertEqual(done.returncode, 12, done.stderr)
                self.assertEqual(done.stderr.decode().splitlines(), warned)
                dom = parse_strict(out.read_bytes())
                problems = [text_of(li) for li in dom.iter("li")]
                self.assertTrue(problems, "the lenient preview lists no problem")
                self.assertTrue(dom.find(".//main/section") is not None, "no sheet drawn")
                out.unlink()

    def test_damaged_documents_are_drawn_leniently_as_valid_html(self):
        """Random damage to a good document, in a fixed sequence: the lenient
        preview draws whatever it gets, as valid HTML, and never crashes."""
        good = self.document(streams.report(), "good.doc").read_bytes()
        rng = random.Random(19)
        doc = self.dir / "damaged.doc"
        for round_ in range(200):
            data = bytearray(good)
            for _ in range(rng.randint(1, 8)):
                kind = rng.random()
                if kind < 0.4 and len(data) > 0x340:  # a header field
                    at = rng.randrange(0, 0x340)
                    data[at] = rng.randrange(256)
                elif kind < 0.8 and len(data) > 1024:  # a body byte, often one of the meaningful ones
                    at = rng.randrange(1024, len(data))
                    data[at] = rng.choice([12, 13, 14, 0x2A, 0xC1, 0xD2, 0xDF, 0xE1, 0xFF, rng.randrange(256)])
                elif kind < 0.9 and data:
                    del data[rng.randrange(0, len(data)):]
                else:
                    at = rng.randrange(0, len(data) + 1)
                    data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 600)))
            doc.write_bytes(bytes(data))
            done = run("preview", "--lenient", doc)
            self.assertIn(done.returncode, (0, 12), "round %d: %s" % (round_, done.stderr[-500:]))
            try:
                parse_strict(done.stdout)
            except Exception as e:  # the document is kept for a look
                keep = self.dir.parent / ("mrxt-preview-damaged-%d.doc" % round_)
                shutil.copy(doc, keep)
                self.fail("round %d (%s): %s" % (round_, keep, e))

    def test_a_refused_document_leaves_an_existing_output(self):
        doc = dict(self.bad_documents())["truncated"]
        out = self.dir / "kept.html"
        out.write_text("earlier")
        for extra in ([], ["--force"]):
            done = run("preview", doc, "-o", out, *extra)
            self.assertEqual(done.returncode, 65)
            self.assertEqual(out.read_text(), "earlier")

    def test_unreadable_inputs(self):
        # A document of more than 16 MiB, read whole by the preview: refused
        # with the reason, and the export that reads it line by line named.
        large = self.document(b"Plain words of a long text. " * ((17 << 20) // 28), "large.doc")
        for name, path, says in (("missing", self.dir / "none.doc", b"No such file"),
                                 ("directory", self.dir, b"it is a directory"),
                                 ("too long to hold", large, b"too long to be held whole")):
            with self.subTest(case=name):
                done = run("preview", path)
                self.assertEqual(done.returncode, 66, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertTrue(done.stderr.startswith(b"mrxt: %s: " % bytes(path)), done.stderr)
                self.assertIn(says, done.stderr)
        self.assertIn(b"mrxt convert exports it", done.stderr)
        self.assertEqual(run("convert", "--quiet", large, "-o", self.dir / "large.txt").returncode, 0)


class Outputs(Fixture):
    def test_output_choices(self):
        doc = self.document(streams.report())
        page = run("preview", doc).stdout
        self.assertTrue(page.startswith(b"<!DOCTYPE html>"))
        self.assertEqual(run("preview", doc, "-o", "-").stdout, page)
        with open(doc, "rb") as stdin:
            piped = subprocess.run([MRXT, "preview", "-"], stdin=stdin, capture_output=True)
        self.assertEqual(piped.returncode, 0, piped.stderr)
        self.assertEqual(piped.stdout.replace(b"standard input", doc.name.encode()), page)
        out = self.dir / "p.html"
        self.assertEqual(run("preview", doc, "-o", out).returncode, 0)
        self.assertEqual(out.read_bytes(), page)
        self.assertEqual(stat.S_IMODE(out.stat().st_mode), 0o666 & ~current_umask())

        out.write_text("mine")
        done = run("preview", doc, "-o", out)
        self.assertEqual(done.returncode, 77)
        self.assertIn(b"--force", done.stderr)
        self.assertEqual(out.read_text(), "mine")
        self.assertEqual(run("preview", doc, "-o", out, "--force").returncode, 0)
        self.assertEqual(out.read_bytes(), page)

        done = run("preview", doc, "-o", doc, "--force")
        self.assertEqual(done.returncode, 64)
        self.assertEqual(run("preview", doc).stdout, page, "the document was changed")

    def fake_opener(self, status):
        bin_dir = self.dir / "bin"
        bin_dir.mkdir(exist_ok=True)
        opener = bin_dir / "xdg-open"
        opener.write_text('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\nexit %d\n' % (self.dir / "opened", status))
        opener.chmod(0o755)
        env = dict(os.environ, PATH="%s:%s" % (bin_dir, os.environ.get("PATH", "")), TMPDIR=str(self.dir))
        return env

    def test_open_starts_the_browser_on_a_file_of_its_own(self):
        doc = self.document(streams.report(), "letter.doc")
        page = run("preview", doc).stdout
        done = run("preview", "--open", doc, env=self.fake_opener(0))
        self.assertEqual(done.returncode, 0, done.stderr)
        opened = pathlib.Path((self.dir / "opened").read_text().strip())
        self.assertEqual(opened.name, "letter.html")
        self.assertTrue(opened.is_relative_to(self.dir))
        self.assertEqual(opened.read_bytes(), page)
        self.assertEqual(done.stdout, b"")
        self.assertIn(str(opened).encode(), done.stderr)

        out = self.dir / "chosen.html"
        done = run("preview", "--open", doc, "-o", out, env=self.fake_opener(0))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual((self.dir / "opened").read_text().strip(), str(out))
        self.assertEqual(out.read_bytes(), page)

    def test_open_failures_are_reported(self):
        doc = self.document(streams.report())
        done = run("preview", "--open", doc, env=self.fake_opener(3))
        self.assertEqual(done.returncode, 69)
        self.assertIn(b"xdg-open failed (exit status 3)", done.stderr)
        empty = self.dir / "empty-bin"
        empty.mkdir()
        done = run("preview", "--open", doc, env=dict(os.environ, PATH=str(empty), TMPDIR=str(self.dir)))
        self.assertEqual(done.returncode, 69)
        self.assertIn(b"cannot start xdg-open", done.stderr)
        self.assertEqual(len(done.stderr.splitlines()), 2, done.stderr)  # where the preview is, and the failure

    def test_png_through_the_browser(self):
        doc = self.document(streams.report())
        png = self.dir / "p.png"
        done = run("preview", doc, "--png", png, env=dict(os.environ, MRXT_BROWSER="false"))
        self.assertEqual(done.returncode, 69)
        self.assertFalse(png.exists())
        self.assertIn(b"drew no picture", done.stderr)

        if not shutil.which("chromium"):
            self.skipTest("no chromium")
        done = run("preview", doc, "--png", png)
        if done.returncode == 69:
            self.skipTest("the browser cannot start here: %s" % done.stderr.decode(errors="replace"))
        self.assertEqual(done.returncode, 0, done.stderr)
        head = png.read_bytes()[:24]
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        width, height = struct.unpack(">II", head[16:24])
        # Two sheets of 85 columns and 30 lines: 9.6 and 16 pixels each.
        self.assertEqual(width, 816 + 48)
        self.assertEqual(height, 24 + 2 * (30 * 16 + 24))


def current_umask():
    mask = os.umask(0o22)
    os.umask(mask)
    return mask


def main():
    global MRXT, GOLDEN
    p = argparse.ArgumentParser()
    p.add_argument("--mrxt", required=True)
    p.add_argument("--golden", required=True)
    args, rest = p.parse_known_args()
    MRXT = args.mrxt
    GOLDEN = pathlib.Path(args.golden)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
