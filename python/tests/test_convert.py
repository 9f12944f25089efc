"""convert, to_bytes and read: what the command does, from Python."""

from __future__ import annotations

import errno
import os
import shutil
import subprocess
import sys
import warnings

import pytest

import mrxt
from conftest import command, long_stream, stream

LETTER_MD = """---
margins: 10,75
header: "Report, page {page}"
---
# Quarterly report

The **figures** rose in every region.

- north
- south
"""


def test_stream_file_converts_and_reads_back(tmp):
    source = tmp / "letter.mrx"
    source.write_bytes(stream("Dear Sir,", "Thank you for your letter."))
    before = source.read_bytes()
    assert mrxt.convert(source, tmp / "letter.doc") == mrxt.STATUS_OK

    assert source.read_bytes() == before, "the input is kept as it was"
    umask = os.umask(0o022)
    os.umask(umask)
    assert (tmp / "letter.doc").stat().st_mode & 0o777 == 0o666 & ~umask, "a document has a new file's mode"
    written = (tmp / "letter.doc").read_bytes()
    assert len(written) % 512 == 0
    assert written == mrxt.to_bytes(before), "the file and the memory entry write the same document"
    document = mrxt.read(tmp / "letter.doc")
    assert document.well_formed and not document.problems
    assert [line.text for line in document.lines if line.text.strip()] == [
        "Dear Sir,", "Thank you for your letter."]


@pytest.mark.parametrize("name, kind", [("report.md", None), ("report.txt", "markdown")])
def test_markdown_goes_through_the_front_end(tmp, name, kind):
    source = tmp / name
    source.write_text(LETTER_MD)
    mrxt.convert(source, tmp / "report.doc", kind=kind)
    document = mrxt.read(tmp / "report.doc")
    text = [line.text for line in document.lines]
    assert any("Quarterly report" in t for t in text)
    assert document.header.left_margin == 10 and document.header.right_margin == 75
    assert "Report, page" in document.header.header_lines[0]
    bold = [r for line in document.lines for r in line.runs if r[0] and "figures" in r[1]]
    assert bold, "the strong emphasis is an attributed run"


def test_plain_text_makes_paragraphs_and_takes_page_setup(tmp):
    source = tmp / "notes.txt"
    source.write_text("first line\nsecond line\n\nnext paragraph\n")
    data = mrxt.to_bytes(source, margins=(5, 70), footer="- {page} -")
    document = mrxt.read(data)
    assert [line.text for line in document.lines if line.text.strip()] == [
        "first line second line", "next paragraph"]
    assert (document.header.left_margin, document.header.right_margin) == (5, 70)
    assert document.header.footer_lines[0] == "- *1* -"


def test_text_as_bytes_needs_its_kind():
    as_text = mrxt.read(mrxt.to_bytes(b"plain words\n", kind="text"))
    assert [line.text for line in as_text.lines if line.text.strip()] == ["plain words"]


# Inputs that cannot be converted: each raises Error with the status and its
# text, and leaves an existing target as it was.
BAD_INPUTS = [
    # (file name, contents, status, a piece of the message)
    ("bad.md", b"# Title\n\nbroken \xff\xfe bytes\n", mrxt.STATUS_BAD_INPUT, "3:"),
    ("bad.md", b"---\nmargins: 70,10\n---\ntext\n", mrxt.STATUS_BAD_INPUT, "margins"),
    # A warning (an unknown key) before the error: the message names the error.
    ("bad.md", b"---\ncolour: red\ntabs: 9,3\n---\ntext\n", mrxt.STATUS_BAD_INPUT, "3:7: front matter: tabs"),
    ("bad.txt", b"ok\n\xc3", mrxt.STATUS_BAD_INPUT, "UTF-8"),
    ("missing.mrx", None, mrxt.STATUS_CANNOT_OPEN_INPUT, "missing.mrx"),
]


@pytest.mark.parametrize("name, contents, status, piece", BAD_INPUTS)
def test_bad_input_raises_and_keeps_the_target(tmp, name, contents, status, piece):
    source = tmp / name
    if contents is not None:
        source.write_bytes(contents)
    target = tmp / "kept.doc"
    target.write_bytes(b"an older document")
    with pytest.raises(mrxt.Error) as raised:
        mrxt.convert(source, target)
    error = raised.value
    assert error.status == status
    assert error.text == mrxt.status_text(status) and error.text
    assert piece in str(error)
    assert target.read_bytes() == b"an older document"
    assert sorted(os.listdir(tmp)) == sorted({name, "kept.doc"} if contents is not None else {"kept.doc"}), \
        "no temporary file is left behind"
    if contents is not None:
        with pytest.raises(mrxt.Error) as again:
            mrxt.to_bytes(source)
        assert again.value.status == status


# Runs the library refuses, in memory and to a file: (arguments, status).
REFUSED_RUNS = [
    ({"heap_budget": 16}, mrxt.STATUS_NO_MEMORY),
    ({"target": "no-such-directory/out.doc"}, mrxt.STATUS_CANNOT_CREATE_DOCUMENT),
    ({"target": "in.mrx"}, mrxt.STATUS_CANNOT_CREATE_DOCUMENT),
    ({"target": "a-directory"}, mrxt.STATUS_CANNOT_CREATE_DOCUMENT),
]


@pytest.mark.parametrize("arguments, status", REFUSED_RUNS)
def test_refused_runs_raise_with_their_status(tmp, arguments, status):
    source = tmp / "in.mrx"
    source.write_bytes(stream("text"))
    arguments = dict(arguments)
    target = tmp / arguments.pop("target", "out.doc")
    if target.name == "a-directory":
        target.mkdir()
    with pytest.raises(mrxt.Error) as raised:
        mrxt.convert(source, target, **arguments)
    assert raised.value.status == status and raised.value.text in str(raised.value)
    assert source.read_bytes() == stream("text"), "the input is never changed"
    assert target == source or target.is_dir() or not target.exists()
    assert sorted(p.name for p in tmp.iterdir() if p.name.startswith(".mrxt-")) == [], "no temporary file is left"
    if arguments:
        with pytest.raises(mrxt.Error) as again:
            mrxt.to_bytes(source.read_bytes(), **arguments)
        assert again.value.status == status


def test_dropped_content_warns_with_the_status():
    control_byte = stream("before") + b"\x01" + stream("after")
    with pytest.warns(mrxt.ConversionWarning, match="warnings"):
        data = mrxt.to_bytes(control_byte)
    assert [line.text for line in mrxt.read(data).lines if line.text.strip()] == ["before", "after"]


def test_unknown_commands_go_to_the_exception_list(tmp):
    listing = tmp / "unknown.lst"
    source = tmp / "in.mrx"
    source.write_bytes(stream("text") + command("ZZQ", "1"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", mrxt.ConversionWarning)
        mrxt.convert(source, tmp / "out.doc", exceptions=listing)
    assert b"ZZQ" in listing.read_bytes()
    with pytest.raises(ValueError, match="one extra option"):
        mrxt.convert(source, tmp / "out.doc", exceptions=listing, mark_unknown=True)


@pytest.mark.parametrize("in_memory", [False, True], ids=["convert", "to_bytes"])
def test_the_exception_list_names_the_document_as_given(tmp, in_memory):
    # Never the temporary file or memory file the run wrote: the target, or
    # "-" for a document that is only returned.
    listing = tmp / "unknown.lst"
    source = tmp / "in.mrx"
    source.write_bytes(stream("text") + command("ZZQ", "1"))
    target = tmp / "out.doc"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", mrxt.ConversionWarning)
        if in_memory:
            mrxt.to_bytes(source, exceptions=listing)
        else:
            mrxt.convert(source, target, exceptions=listing)
    named = listing.read_bytes().split(b"For file ==> \0", 1)[1].split(b"\r", 1)[0]
    assert named == (b"-" if in_memory else os.fsencode(target))


def test_progress_reports_rise_to_100():
    seen: list[int] = []
    mrxt.to_bytes(long_stream(300), progress=seen.append)
    assert seen == sorted(seen) and seen[-1] == 100 and len(seen) > 10
    assert all(p % 2 == 0 for p in seen)


def test_progress_callback_cancels(tmp):
    source = tmp / "long.mrx"
    source.write_bytes(long_stream(300))
    target = tmp / "long.doc"
    target.write_bytes(b"an older document")
    seen: list[int] = []

    def stop_at_half(percent: int) -> bool:
        seen.append(percent)
        return percent < 50

    with pytest.raises(mrxt.Cancelled) as raised:
        mrxt.convert(source, target, progress=stop_at_half)
    assert raised.value.status == mrxt.STATUS_CANCELLED
    assert seen[-1] == 50, "no report comes after the one that cancelled"
    assert target.read_bytes() == b"an older document"
    with pytest.raises(mrxt.Cancelled):
        mrxt.to_bytes(source, progress=stop_at_half)


def test_an_exception_in_the_callback_cancels_and_is_raised(tmp):
    calls = []

    def broken(percent: int) -> None:
        calls.append(percent)
        raise KeyError("from the callback")

    with pytest.raises(KeyError, match="from the callback"):
        mrxt.to_bytes(long_stream(300), progress=broken)
    assert len(calls) == 1, "the run stops at the first report"


class Unanswerable:
    """An answer whose truth cannot be told."""

    def __bool__(self) -> bool:
        raise ValueError("no truth in this answer")


# What the progress callback answers, and what the run then does: None or a
# true value goes on, a false value cancels, an answer that raises is raised.
PROGRESS_ANSWERS = [
    (None, None),
    (True, None),
    ("go on", None),
    (1, None),
    (False, mrxt.Cancelled),
    (0, mrxt.Cancelled),
    ([], mrxt.Cancelled),
    (Unanswerable(), ValueError),
]


@pytest.mark.parametrize("answer, raised", PROGRESS_ANSWERS, ids=lambda x: repr(x)[:20])
def test_any_progress_answer_ends_the_run_cleanly(tmp, monkeypatch, answer, raised):
    # The private directories of the runs go under TMPDIR: none is left.
    private = tmp / "private"
    private.mkdir()
    monkeypatch.setenv("TMPDIR", str(private))
    source = tmp / "long.mrx"
    source.write_bytes(long_stream(50))
    target = tmp / "long.doc"
    target.write_bytes(b"an older document")

    def answering(percent: int) -> object:
        return answer

    runs = [lambda: mrxt.convert(source, target, progress=answering),
            lambda: mrxt.to_bytes(source, progress=answering)]
    for run in runs:
        if raised is None:
            run()
        else:
            with pytest.raises(raised):
                run()
        assert os.listdir(private) == []
    assert source.read_bytes() == long_stream(50)
    if raised is None:
        assert mrxt.read(target).well_formed
    else:
        assert target.read_bytes() == b"an older document"
        assert sorted(os.listdir(tmp)) == ["long.doc", "long.mrx", "private"]


# Calls refused before anything runs: (arguments, what the message says).
WRONG_CALLS = [
    ({"margins": (5, 70)}, "not to a stream"),
    ({"header": "page {page}", "kind": "stream"}, "not to a stream"),
    ({"exceptions": "x.lst", "mark_unknown": True}, "one extra option"),
    ({"kind": "pdf"}, "kind takes"),
]


@pytest.mark.parametrize("arguments, piece", WRONG_CALLS)
def test_wrong_calls_are_refused_before_anything_is_touched(tmp, arguments, piece):
    source = tmp / "in.mrx"
    source.write_bytes(stream("text"))
    target = tmp / "out.doc"
    target.write_bytes(b"an older document")
    for call in (lambda: mrxt.convert(source, target, **arguments),
                 lambda: mrxt.to_bytes(source, **arguments)):
        with pytest.raises(ValueError, match=piece):
            call()
    assert target.read_bytes() == b"an older document"
    assert sorted(p.name for p in tmp.iterdir()) == ["in.mrx", "out.doc"]


@pytest.mark.parametrize("error, status", [(errno.ENOSPC, mrxt.STATUS_DISK_FULL), (errno.EIO, mrxt.STATUS_WRITE_ERROR)])
def test_a_failed_write_of_a_document_from_markdown_raises_and_keeps_the_target(tmp, monkeypatch, error, status):
    source = tmp / "in.md"
    source.write_text("# Title\n\nSome text.\n")
    target = tmp / "out.doc"
    target.write_bytes(b"an older document")
    real_open = open

    def failing_open(path, mode="r", *args, **kwargs):
        if "w" in mode:
            raise OSError(error, os.strerror(error))
        return real_open(path, mode, *args, **kwargs)

    monkeypatch.setattr(mrxt, "open", failing_open, raising=False)
    with pytest.raises(mrxt.Error) as raised:
        mrxt.convert(source, target)
    assert raised.value.status == status and str(target) in str(raised.value)
    assert target.read_bytes() == b"an older document"
    assert sorted(p.name for p in tmp.iterdir()) == ["in.md", "out.doc"], "no temporary file is left"


def test_read_gives_problems_of_a_damaged_document(tmp):
    good = mrxt.to_bytes(stream("some text"))
    damaged = good[:700]
    document = mrxt.read(damaged)
    assert not document.well_formed
    assert any(p.error for p in document.problems)
    with pytest.raises(mrxt.Error) as raised:
        mrxt.read(tmp / "absent.doc")
    assert raised.value.status == mrxt.STATUS_CANNOT_OPEN_INPUT and "absent.doc" in str(raised.value)
    with pytest.raises(mrxt.Error) as exported:
        mrxt.export(tmp / "absent.doc")
    assert exported.value.status == mrxt.STATUS_CANNOT_OPEN_INPUT and "absent.doc" in str(exported.value)


# A document seen as the exports write it: (format, arguments, what it holds).
EXPORTS = [
    ("text", {}, "Some bold words."),
    ("markdown", {}, "Some **bold** words."),
    ("html", {"title": "Minutes"}, "<title>Minutes</title>"),
    ("text", {"pages": True}, "\n          Some bold words."),
]


@pytest.mark.parametrize("format, arguments, piece", EXPORTS)
def test_export_writes_the_document_as_the_command_does(tmp, format, arguments, piece):
    path = tmp / "minutes.doc"
    path.write_bytes(mrxt.to_bytes(b"# Minutes\n\nSome **bold** words.\n", kind="markdown"))
    assert piece in mrxt.export(path, format, **arguments)
    assert mrxt.export(path.read_bytes(), format, **arguments) == mrxt.export(path, format, **arguments)


def test_export_refuses_a_damaged_document_unless_lenient():
    damaged = mrxt.to_bytes(stream("some text"))[:700]
    with pytest.raises(mrxt.Error, match="byte 700") as raised:
        mrxt.export(damaged)
    assert raised.value.status == mrxt.STATUS_READ_ERROR
    with pytest.warns(mrxt.ConversionWarning, match="problem"):
        mrxt.export(damaged, lenient=True)
    with pytest.raises(ValueError, match="pages"):
        mrxt.export(mrxt.to_bytes(stream("x")), "html", pages=True)


def test_version_and_status_texts():
    from importlib import metadata
    assert mrxt.__version__ == metadata.version("mrxt"), "the package's version is the library's"
    codes = [getattr(mrxt, name) for name in mrxt.__all__ if name.startswith("STATUS_")]
    texts = {code: mrxt.status_text(code) for code in codes}
    assert len(set(texts.values())) == len(texts), "each status has its own text"


def test_the_module_exports_its_entry_alone():
    nm = shutil.which("nm")
    if nm is None or not sys.platform.startswith("linux"):
        pytest.skip("needs nm on Linux")
    listed = subprocess.run([nm, "-D", "--defined-only", mrxt._mrxt.__file__], capture_output=True, text=True,
                            check=True, stdin=subprocess.DEVNULL).stdout
    assert [line.split()[-1] for line in listed.splitlines()] == ["PyInit__mrxt"]
