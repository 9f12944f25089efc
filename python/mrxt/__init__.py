"""Write documents of the legacy word processor, and read them back.

The filter turns an intermediate stream (text with inline commands) into a
document file; the front ends turn Markdown and plain text into such a
stream first. Everything runs in this process, without the interpreter's
lock, so threads convert in parallel.

    import mrxt
    mrxt.convert("letter.md", "letter.doc")           # a file to a file
    document = mrxt.to_bytes(b"Dear Sir,\\x1b\\x1dHNL\\x1e")  # a stream in memory
    model = mrxt.read("letter.doc")                    # the document's model
    print(model.pages, [line.text for line in model.lines])

A failed run raises :class:`mrxt.Error`, which carries the filter's status
code and its text; a run that dropped content warns with
:class:`mrxt.ConversionWarning`.
"""

from __future__ import annotations

import errno
import os
import secrets
import warnings
from typing import Callable, Literal, Optional, Sequence, Union

from . import _mrxt
from ._mrxt import Document, Header, Line, Problem
# The status codes, as include/mrxt/mrxt.h has them.
from ._mrxt import (STATUS_BAD_INPUT, STATUS_CANCELLED, STATUS_CANNOT_CREATE_DOCUMENT,
                    STATUS_CANNOT_OPEN_INPUT, STATUS_DISK_FULL, STATUS_EXCEPTION_LIST_WRITE_ERROR,
                    STATUS_INVALID_ARGUMENT, STATUS_NO_MEMORY, STATUS_OK, STATUS_READ_ERROR,
                    STATUS_WARNINGS, STATUS_WRITE_ERROR)

__all__ = [
    "convert",
    "to_bytes",
    "read",
    "export",
    "status_text",
    "Error",
    "Cancelled",
    "ConversionWarning",
    "Document",
    "Header",
    "Line",
    "Problem",
    "STATUS_OK",
    "STATUS_CANNOT_CREATE_DOCUMENT",
    "STATUS_READ_ERROR",
    "STATUS_CANNOT_OPEN_INPUT",
    "STATUS_WRITE_ERROR",
    "STATUS_BAD_INPUT",
    "STATUS_EXCEPTION_LIST_WRITE_ERROR",
    "STATUS_NO_MEMORY",
    "STATUS_DISK_FULL",
    "STATUS_WARNINGS",
    "STATUS_CANCELLED",
    "STATUS_INVALID_ARGUMENT",
    "__version__",
]

__version__: str = _mrxt.version()


Kind = Literal["stream", "markdown", "text"]
Progress = Callable[[int], Optional[bool]]
PathLike = Union[str, "os.PathLike[str]"]
Source = Union[bytes, bytearray, memoryview, str, "os.PathLike[str]"]


class Error(Exception):
    """A conversion or a read that failed.

    ``status`` is the filter's status code (``STATUS_BAD_INPUT`` for an
    input the front ends refuse), ``text`` the library's sentence for it,
    ``path`` the input it concerns (``None`` for bytes in memory) and
    ``messages`` what the front ends said, one line each ("LINE:COLUMN:
    text"). The message names the path and the cause: the front ends' first
    error, the reason given, or else the status text.
    """

    def __init__(self, status: int, path: Optional[str] = None, detail: str = "",
                 messages: Sequence[str] = ()) -> None:
        self.status = status
        self.text = status_text(status)
        self.path = path
        self.detail = detail
        self.messages = list(messages)
        super().__init__(self._describe())

    def _describe(self) -> str:
        where = f"{self.path}: " if self.path else ""
        if self.messages:
            # The front ends' own words say what is wrong with Markdown or
            # text (their first error comes as the detail); the status text
            # speaks of streams.
            more = len(self.messages) - 1
            cause = self.detail or self.messages[0]
            if more:
                cause += f" (and {more} more message{'s' if more > 1 else ''})"
        elif self.detail:
            cause = f"{self.text}: {self.detail}"
        else:
            cause = self.text
        return f"{where}{cause} (status {self.status})"


class Cancelled(Error):
    """The progress callback cancelled the run (status 13)."""


class ConversionWarning(UserWarning):
    """The document was written, but content was dropped or a front end warned."""


def status_text(status: int) -> str:
    """The library's sentence for a status code."""
    return _mrxt.status_text(status)


def _raise_for(status: int, path: Optional[str], detail: str = "") -> None:
    if status == STATUS_CANCELLED:
        raise Cancelled(status, path, detail)
    raise Error(status, path, detail)


def _filter_option(exceptions: Optional[PathLike], mark_unknown: bool, option: Optional[str]) -> str:
    given = [x for x in (exceptions is not None, mark_unknown, option is not None) if x]
    if len(given) > 1:
        raise ValueError("the filter takes one extra option per run: give at most one of "
                         "exceptions, mark_unknown and option")
    if exceptions is not None:
        return "/PE=" + os.fspath(exceptions)
    if mark_unknown:
        return "/PC"
    return option or ""


def _page_keys(kind: Kind, page_length: Optional[int], margins: Optional[tuple[int, int]],
               tabs: Optional[Sequence[int]], header: Optional[str],
               footer: Optional[str]) -> list[tuple[str, str]]:
    """The page set-up keys for the front ends; a stream takes none."""
    keys = []
    if page_length is not None:
        keys.append(("page-length", str(page_length)))
    if margins is not None:
        left, right = margins
        keys.append(("margins", f"{left},{right}"))
    if tabs is not None:
        keys.append(("tabs", ",".join(str(t) for t in tabs)))
    if header is not None:
        keys.append(("header", header))
    if footer is not None:
        keys.append(("footer", footer))
    if kind == "stream" and keys:
        raise ValueError("page set-up applies to Markdown and text, not to a stream")
    return keys


def _kind_of(path: Optional[str], kind: Optional[Kind]) -> Kind:
    if kind is not None:
        if kind not in ("stream", "markdown", "text"):
            raise ValueError(f"kind takes 'stream', 'markdown' or 'text', not {kind!r}")
        return kind
    if path is None:
        return "stream"
    lower = path.lower()
    if lower.endswith((".md", ".markdown")):
        return "markdown"
    if lower.endswith(".txt"):
        return "text"
    return "stream"


def _read_input(path: str) -> bytes:
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        raise Error(STATUS_CANNOT_OPEN_INPUT, path, e.strerror or str(e)) from e


def _stream_of(kind: Kind, text: bytes, path: Optional[str], codepage: int,
               page: list[tuple[str, str]]) -> bytes:
    """The stream the front end makes of Markdown or text; raises Error when it refuses."""
    if not _mrxt.has_front_ends:
        raise Error(STATUS_BAD_INPUT, path, "this build has no front ends for Markdown and text")
    ok, stream, messages = _mrxt.front_end(kind, text, codepage, page)
    lines = [message for _, message in messages]
    if not ok:
        first_error = next((message for error, message in messages if error), "")
        raise Error(STATUS_BAD_INPUT, path, first_error, lines)
    for line in lines:
        warnings.warn(f"{path or '<bytes>'}: {line}", ConversionWarning, stacklevel=3)
    return stream


def _run_settings(progress: Optional[Progress], host_version: Optional[str], option: str,
                  heap_budget: Optional[int], spill_dir: Optional[PathLike]) -> _mrxt.FilterRun:
    run = _mrxt.FilterRun()
    run.version = host_version or ""
    run.option = option
    run.heap_budget = heap_budget or 0
    run.spill_dir = os.fspath(spill_dir) if spill_dir is not None else ""
    run.progress = progress
    return run


def _settled(status: int, path: Optional[str]) -> int:
    if status not in (STATUS_OK, STATUS_WARNINGS):
        _raise_for(status, path)
    if status == STATUS_WARNINGS:
        warnings.warn(f"{path or '<bytes>'}: {status_text(status)}", ConversionWarning, stacklevel=3)
    return status


def _new_file_beside(directory: str, target: str) -> str:
    """A new empty file in `directory` for the document on its way to `target`.

    Made with mode 0666 less the umask, as any new file, so that the
    document gets the mode the command gives its documents; tempfile's
    files are 0600.
    """
    for _ in range(100):
        path = os.path.join(directory, f".mrxt-{secrets.token_hex(8)}.tmp")
        try:
            os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_CLOEXEC", 0), 0o666))
            return path
        except FileExistsError:
            continue
        except OSError as e:
            raise Error(STATUS_CANNOT_CREATE_DOCUMENT, target, e.strerror or str(e)) from e
    raise Error(STATUS_CANNOT_CREATE_DOCUMENT, target, "no free name for a temporary file beside it")


def _write_document(temporary: str, target: str, document: bytes) -> None:
    """Writes a document made in memory to its temporary file; a failure is an Error, as the filter's are."""
    try:
        with open(temporary, "wb") as f:
            f.write(document)
    except OSError as e:
        status = STATUS_DISK_FULL if e.errno == errno.ENOSPC else STATUS_WRITE_ERROR
        raise Error(status, target, e.strerror or str(e)) from e


def convert(source: PathLike, target: PathLike, *, kind: Optional[Kind] = None,
            progress: Optional[Progress] = None, exceptions: Optional[PathLike] = None,
            mark_unknown: bool = False, option: Optional[str] = None,
            host_version: Optional[str] = None, codepage: int = 437,
            page_length: Optional[int] = None, margins: Optional[tuple[int, int]] = None,
            tabs: Optional[Sequence[int]] = None, header: Optional[str] = None,
            footer: Optional[str] = None, heap_budget: Optional[int] = None,
            spill_dir: Optional[PathLike] = None) -> int:
    """Convert the file ``source`` into the document file ``target``, as ``mrxt convert`` does.

    ``kind`` is ``"stream"``, ``"markdown"`` or ``"text"``; by default it
    follows the suffix (``.md`` and ``.markdown`` are Markdown, ``.txt`` is
    text, anything else a stream). The source is never changed. The target
    appears whole or not at all: a failed run leaves an existing target as
    it was.

    ``progress(percent)`` is called with even percentages from 0 to 100;
    returning ``False`` (or any other false value but ``None``) cancels the
    run (:class:`Cancelled` is raised), and an exception it raises cancels
    the run and is raised again.
    ``exceptions`` names an exception list the filter appends unknown
    commands to (runs that overlap should each have their own); ``mark_unknown`` marks them in the document instead;
    ``option`` passes one extra option string as it stands. At most one of
    the three can be given. ``codepage``, ``page_length``, ``margins``
    (left, right), ``tabs``, ``header`` and ``footer`` set up the page of a
    Markdown or text input (``{page}`` stands for the page number).
    ``heap_budget`` sets the bytes of the filter's heap (the library's
    default when ``None``); ``spill_dir`` is where its spill files go (a
    private directory, always removed, by default).

    Returns ``STATUS_OK`` or ``STATUS_WARNINGS`` (then a
    :class:`ConversionWarning` is issued too); raises :class:`Error`.
    """
    path = os.fspath(source)
    out = os.fspath(target)
    if os.path.exists(out) and os.path.exists(path) and os.path.samefile(path, out):
        raise Error(STATUS_CANNOT_CREATE_DOCUMENT, out, "the target is the input, which is never overwritten")
    what = _kind_of(path, kind)
    extra = _filter_option(exceptions, mark_unknown, option)
    run = _run_settings(progress, host_version, extra, heap_budget, spill_dir)
    # The document is written to a temporary file first: the exception list
    # names the target, as the command does.
    run.document_name = out
    page = _page_keys(what, page_length, margins, tabs, header, footer)

    # The document is written beside the target and renamed over it when the
    # run succeeded, so that a failed run destroys nothing.
    directory = os.path.dirname(os.path.abspath(out))
    temporary = _new_file_beside(directory, out)
    try:
        if what == "stream":
            status = _mrxt.convert_file(path, temporary, run)
        else:
            stream = _stream_of(what, _read_input(path), path, codepage, page)
            status, document = _mrxt.convert_buffer(stream, run)
            if status in (STATUS_OK, STATUS_WARNINGS):
                _write_document(temporary, out, document)
        status = _settled(status, path)
        try:
            os.replace(temporary, out)
        except OSError as e:
            raise Error(STATUS_CANNOT_CREATE_DOCUMENT, out, e.strerror or str(e)) from e
        temporary = ""
        return status
    finally:
        if temporary:
            try:
                os.unlink(temporary)
            except FileNotFoundError:
                pass  # the filter removes the document of a failed run itself


def to_bytes(source: Source, *, kind: Optional[Kind] = None, progress: Optional[Progress] = None,
             exceptions: Optional[PathLike] = None, mark_unknown: bool = False,
             option: Optional[str] = None, host_version: Optional[str] = None,
             codepage: int = 437, page_length: Optional[int] = None,
             margins: Optional[tuple[int, int]] = None, tabs: Optional[Sequence[int]] = None,
             header: Optional[str] = None, footer: Optional[str] = None,
             heap_budget: Optional[int] = None, spill_dir: Optional[PathLike] = None) -> bytes:
    """Convert in memory and return the document's bytes.

    ``source`` is the input itself as bytes (a stream unless ``kind`` says
    otherwise), or the path of a file (``str`` or path-like; the kind then
    follows the suffix as in :func:`convert`). No document file is written.
    The other arguments are those of :func:`convert`. Raises :class:`Error`.
    """
    if isinstance(source, (bytes, bytearray, memoryview)):
        path = None
        data = bytes(source)
    else:
        path = os.fspath(source)
        data = _read_input(path)
    what = _kind_of(path, kind)
    page = _page_keys(what, page_length, margins, tabs, header, footer)
    if what != "stream":
        data = _stream_of(what, data, path, codepage, page)
    run = _run_settings(progress, host_version, _filter_option(exceptions, mark_unknown, option),
                        heap_budget, spill_dir)
    status, document = _mrxt.convert_buffer(data, run)
    _settled(status, path)
    return document


def _unreadable(path: Optional[str], message: str) -> Error:
    """The error of a document the reader could not read: a path that names no file cannot be opened."""
    status = STATUS_CANNOT_OPEN_INPUT if path is not None and not os.path.isfile(path) else STATUS_READ_ERROR
    return Error(status, path, message)


def read(source: Union[PathLike, bytes], *, codepage: int = 437,
         largest_body: int = 16 << 20) -> Document:
    """Read a document file (a path, or its bytes) into its model.

    A document with problems is read all the same: they stand in
    ``Document.problems`` (``Document.well_formed`` is ``False`` when one is
    an error). Texts are read in ``codepage`` (437 or 850). Raises
    :class:`Error` when the file cannot be read or its body is longer than
    ``largest_body`` bytes.
    """
    if isinstance(source, (bytes, bytearray, memoryview)):
        path = None
        ok, model, message = _mrxt.read(bytes(source), codepage, largest_body)
    else:
        path = os.fspath(source)
        ok, model, message = _mrxt.read(path, codepage, largest_body)
    if not ok:
        raise _unreadable(path, message)
    assert model is not None
    return model


def export(source: Union[PathLike, bytes], format: Literal["text", "markdown", "html"] = "text", *,
           pages: bool = False, lenient: bool = False, codepage: int = 437, title: str = "") -> str:
    """A document file (a path, or its bytes) as text, Markdown or HTML, as ``mrxt convert --to`` writes it.

    ``pages`` lays the text out on the printed pages (margins, page header
    and footer, form feeds). A document with errors raises :class:`Error`
    naming the first one, unless ``lenient``: then what cannot be read is
    marked, and a :class:`ConversionWarning` names the problems. ``title``
    is the HTML page's title.
    """
    path = None if isinstance(source, (bytes, bytearray, memoryview)) else os.fspath(source)
    data: Union[str, bytes] = bytes(source) if path is None else path  # type: ignore[arg-type]
    ok, text, problems, message = _mrxt.export(data, format, pages, lenient, codepage, title)
    errors = [p for p in problems if p.error]
    if not ok:
        if message:
            raise _unreadable(path, message)
        first = errors[0]
        raise Error(STATUS_READ_ERROR, path, f"not a well-formed document: byte {first.offset}: {first.reason}")
    if problems:
        first = errors[0] if errors else problems[0]
        warnings.warn(f"{path or '<bytes>'}: {len(problems)} problem(s), the first at byte {first.offset}: "
                      f"{first.reason}", ConversionWarning, stacklevel=2)
    return text
