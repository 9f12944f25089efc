"""Many conversions at once: threads of one process, and Dask in its local mode."""

from __future__ import annotations

import concurrent.futures
import threading

import pytest

import mrxt
from conftest import long_stream


def test_thread_pool_converts_in_parallel(tmp):
    inputs = {f"doc{i}": long_stream(60 + 10 * i, tag=f"doc{i}") for i in range(8)}
    expected = {name: mrxt.to_bytes(data) for name, data in inputs.items()}
    reports: dict[str, list[int]] = {name: [] for name in inputs}
    threads: dict[str, set[int]] = {name: set() for name in inputs}
    # The first four runs meet at 10 %: they are in flight at once, or the
    # barrier breaks (its timeout only guards against a hang).
    meeting = threading.Barrier(4, timeout=60)
    meets = list(inputs)[:4]

    def one(name: str) -> bytes:
        def progress(percent: int) -> None:
            reports[name].append(percent)
            threads[name].add(threading.get_ident())
            if percent == 10 and name in meets:
                meeting.wait()
        if name.endswith(("0", "2", "4", "6")):
            path = tmp / f"{name}.mrx"
            path.write_bytes(inputs[name])
            mrxt.convert(path, tmp / f"{name}.doc", progress=progress)
            return (tmp / f"{name}.doc").read_bytes()
        return mrxt.to_bytes(inputs[name], progress=progress)

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = dict(zip(inputs, pool.map(one, inputs)))

    assert results == expected
    for name in inputs:
        # Each run's reports reach its own callback, whole and in order.
        assert reports[name] == sorted(reports[name]) and reports[name][-1] == 100, name
        assert len(threads[name]) == 1, "a run reports on the thread that called it"


def test_dask_bag_over_paths(tmp):
    dask_bag = pytest.importorskip("dask.bag")
    paths = []
    for i in range(6):
        path = tmp / f"in{i}.mrx"
        path.write_bytes(long_stream(20, tag=f"in{i}"))
        paths.append(str(path))
    bag = dask_bag.from_sequence(paths, npartitions=3).map(mrxt.to_bytes)
    documents = bag.compute(scheduler="processes", num_workers=2)
    assert documents == [mrxt.to_bytes(p) for p in paths]
    assert all(mrxt.read(d).well_formed for d in documents)
