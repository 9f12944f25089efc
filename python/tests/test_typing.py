"""The package's type hints reach a type checker: py.typed is installed, the
stubs of the compiled module agree with the Python code that calls it and
with the module itself."""

from __future__ import annotations

import pathlib
import subprocess
import sys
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
    """mypy --strict over `source`, or over the installed package for ""."""
    api = pytest.importorskip("mypy.api")
    path = tmp / "use.py"
    path.write_text(source)
    target = [str(path)] if source else ["-p", "mrxt"]
    out, err, status = api.run(["--strict", "--no-incremental", "--cache-dir", str(tmp / "cache"), *target])
    return out + err, status


@pytest.mark.parametrize("source", [USE, ""], ids=["a caller", "the package against its stubs"])
def test_package_is_typed(tmp, source):
    report, status = mypy(tmp, source)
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


def test_stubs_match_the_compiled_module():
    pytest.importorskip("mypy.stubtest")
    allowlist = pathlib.Path(__file__).with_name("stubtest-allowlist.txt")
    run = subprocess.run([sys.executable, "-m", "mypy.stubtest", "--allowlist", str(allowlist), "mrxt._mrxt"],
                         capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr
