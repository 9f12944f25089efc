"""The package's type hints reach a type checker: py.typed is installed, and
the stubs of the compiled module agree with the Python code that calls it."""

from __future__ import annotations

import textwrap

import pytest

USE = textwrap.dedent("""
    import mrxt
    data: bytes = mrxt.to_bytes(b"text\\x1e", progress=lambda percent: percent < 50)
    document: mrxt.Document = mrxt.read(data)
    texts: list[str] = [line.text for line in document.lines]
    status: int = mrxt.convert("in.md", "out.doc", margins=(10, 60), tabs=[8, 16])
    try:
        mrxt.to_bytes("in.txt")
    except mrxt.Error as error:
        code: int = error.status
""")


def mypy(tmp, source: str) -> tuple[str, int]:
    api = pytest.importorskip("mypy.api")
    path = tmp / "use.py"
    path.write_text(source)
    out, err, status = api.run(["--strict", "--no-incremental", "--cache-dir", str(tmp / "cache"),
                                str(path)])
    return out + err, status


def test_package_is_typed_for_its_callers(tmp):
    report, status = mypy(tmp, USE)
    assert status == 0, report


@pytest.mark.parametrize("wrong", [
    'mrxt.to_bytes(b"", margins=5)',
    'mrxt.read(b"").lines[0].text + 1',
    'mrxt.convert("a", "b", progress="no")',
])
def test_a_wrong_call_is_caught(tmp, wrong):
    report, status = mypy(tmp, "import mrxt\n" + wrong + "\n")
    assert status == 1 and "error:" in report, report
    assert "py.typed" not in report and "missing library stubs" not in report, report
