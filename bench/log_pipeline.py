"""The log example's polars job at scale: how much of its CPU time varneltime's calls take.

Run: python3 bench/log_pipeline.py [--rows 10000000] [--csv PATH] [--keep]

Writes a log of `rows` lines as examples/dataframe_logs.py generates it (in pieces of a million
lines), then runs that example's polars job on it (`run_polars`: scan the CSV, parse the times,
count requests and bytes per local hour in Paris and New York, label the hours in French). Each
varneltime column function is wrapped: it runs with threads=1, and the CPU time of the thread
that runs it is summed. The job's own CPU time is the process's, all threads, around the job.
"""
import argparse
import os
import pathlib
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "examples"))

import dataframe_logs  # noqa: E402
from varneltime import columns as C  # noqa: E402


class Timed:
    """The column functions, each run with threads=1 and its thread's CPU time summed per name."""

    def __init__(self):
        self.cpu = {}
        self.calls = {}
        self._lock = threading.Lock()

    def __getattr__(self, name):
        fn = getattr(C, name)

        def call(*args, **kw):
            kw["threads"] = 1
            start = time.thread_time()
            try:
                return fn(*args, **kw)
            finally:
                spent = time.thread_time() - start
                with self._lock:
                    self.cpu[name] = self.cpu.get(name, 0.0) + spent
                    self.calls[name] = self.calls.get(name, 0) + 1
        return call


def write_log(path, rows):
    piece = 1_000_000
    for k, start in enumerate(range(0, rows, piece)):
        frame = dataframe_logs.sample_log(min(piece, rows - start), seed=k)
        frame.to_csv(path, index=False, header=k == 0, mode="w" if k == 0 else "a")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--rows", type=int, default=10_000_000)
    p.add_argument("--csv", type=pathlib.Path, help="a log CSV to use (written first if it does not exist)")
    p.add_argument("--keep", action="store_true", help="keep the generated CSV")
    a = p.parse_args()
    path = a.csv or pathlib.Path(tempfile.mkdtemp()) / "access_log.csv"
    if not path.exists():
        started = time.perf_counter()
        write_log(path, a.rows)
        print(f"wrote {a.rows:,} lines ({path.stat().st_size / 1e6:.0f} MB) in {time.perf_counter() - started:.0f} s")
    timed = Timed()
    dataframe_logs.C = timed
    cpu, wall = time.process_time(), time.perf_counter()
    table, lost = dataframe_logs.run_polars(path)
    cpu, wall = time.process_time() - cpu, time.perf_counter() - wall
    ours = sum(timed.cpu.values())
    print(f"job: {wall:.2f} s wall, {cpu:.2f} s CPU (all threads); {len(table)} hourly rows, {lost} lines unread")
    for name in sorted(timed.cpu, key=timed.cpu.get, reverse=True):
        print(f"  {name:14} {timed.calls[name]:4} calls {timed.cpu[name]:7.3f} s CPU  {100 * timed.cpu[name] / cpu:5.1f}%")
    print(f"varneltime: {ours:.3f} s of {cpu:.2f} s CPU = {100 * ours / cpu:.1f}% of the job")
    if a.csv is None and not a.keep:
        os.remove(path)


if __name__ == "__main__":
    main()
