"""Fixtures of the package's tests: streams made here, in a temporary directory."""

from __future__ import annotations

import pathlib

import pytest

ESC, GS, US, RS = b"\x1b", b"\x1d", b"\x1f", b"\x1e"


def command(name: str, *fields: str) -> bytes:
    """One command of the stream: ESC GS, its name, each field followed by US, RS."""
    return ESC + GS + name.encode() + b"".join(f.encode() + US for f in fields) + RS


def stream(*paragraphs: str) -> bytes:
    """A stream of plain paragraphs, each ended by a hard new line."""
    return b"".join(p.encode() + command("HNL") for p in paragraphs)


def long_stream(paragraphs: int, tag: str = "") -> bytes:
    """A stream long enough for many progress reports; `tag` makes each one differ."""
    return stream(*(f"{tag} paragraph {i}: " + "some words to wrap " * 8 for i in range(paragraphs)))


@pytest.fixture
def tmp(tmp_path: pathlib.Path) -> pathlib.Path:
    return tmp_path
