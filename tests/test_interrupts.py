"""Ctrl-C in a long call of the list batch functions and of the column functions: a signal at any
point (reading, computing, building the Python result) stops that very call with
KeyboardInterrupt, and whatever it had made is freed.

The signal comes from a kernel interval timer (SIGALRM, setitimer), as a terminal's Ctrl-C does:
no thread of this process has to run for it to arrive, so it lands wherever the call is at that
moment (a threading.Timer needs the interpreter lock, which the list functions hold). How soon a
call stops is measured by bench/batch_lists.py, never here.
"""
import functools
import gc
import itertools
import signal
import sys
import time
import tracemalloc

import numpy as np
import pandas as pd
import pyarrow as pa
import pytest

import varneltime.columns as C
from conftest import T


pytestmark = pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs setitimer")

ISO = [T.from_unix_ms(1_700_000_000_000 + k * 7_919_000, "Europe/Paris").to_iso() for k in range(1000)]
NAIVE = [text[:19].replace("T", " ") for text in ISO]
MILLIS = [1_700_000_000_000 + k * 7_919_000 for k in range(1000)]
LONG_ISO = "2024-01-15T10:30:00." + "1" * 20_000 + "Z"  # a row of 20,000 digits: blocks bounded by bytes


class Items:
    """A sequence that only iterates (through __getitem__)."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]


def parsing(fn, texts, container, *rest):
    """A parsing call, and the same call with a bad last text: one that reads and parses every row
    but makes no result, so that the time of each phase is known."""
    return fn, (container(texts), *rest), (container(texts[:-1] + ["bad"]), *rest)


# Each makes (function, arguments, the arguments of the call without its last phase or None).
# 10^5 rows for the list functions, which make a Python object a row (each slow to make with
# memory traced); 10^7 for the column functions.
LIST_CALLS = {
    "parse_batch": lambda: parsing(T.parse_batch, ISO * 100, list, "UTC"),
    "parse_batch, naive texts in a NumPy array": lambda: parsing(T.parse_batch, NAIVE * 100, np.array, "Asia/Tokyo"),
    "parse_batch, pandas strings": lambda: parsing(T.parse_batch, ISO * 100, pd.Series, "UTC"),
    "parse_batch, an iterated sequence": lambda: parsing(T.parse_batch, ISO * 100, Items, "UTC"),
    "parse_batch, long rows": lambda: parsing(T.parse_batch, [LONG_ISO] * 5_000, list, None),
    "parse_format_batch": lambda: parsing(T.parse_format_batch, NAIVE * 100, list, "YYYY-MM-DD HH:mm", "Asia/Tokyo"),
    "format_batch": lambda: (T.format_batch, (MILLIS * 100, "dddd D MMMM YYYY HH:mm:ss", "Europe/Paris", "fr"), None),
    "format_batch, a long pattern": lambda: (T.format_batch, (MILLIS * 3, "MMMM" * 5_000, None, None), None),
    "from_array": lambda: (T.from_array, ([2024, 0, 1] * 1_000_000, None), None),
}

COLUMN_CALLS = {
    "parse, a list": lambda: (C.parse, (ISO * 10_000, "UTC"), None),
    "format, a list": lambda: (C.format, (MILLIS * 10_000, "YYYY-MM-DD HH:mm", "Europe/Paris"), None),
    "add, NumPy": lambda: (C.add, (np.array(MILLIS * 10_000), 1, "month", "Europe/Paris"), None),
}

CALLS = {**LIST_CALLS, **{f"columns.{k}": v for k, v in COLUMN_CALLS.items()}}


def timed(fn, args):
    start = time.perf_counter()
    try:
        result = fn(*args)
    except ValueError:  # from_array refuses more than 7 components, once it has read them all
        result = None
    seconds = time.perf_counter() - start
    del result
    return seconds


@functools.lru_cache(maxsize=1)  # one case's inputs at a time: a column case holds 10^7 rows
def prepared(case):
    """The call, and when to send the signal: early, in the middle and late in the call, as it
    runs with memory traced. For the parsers, whose last pass (the Python ints) is most of that
    time, early means halfway through reading and parsing, and the others fall in the last pass."""
    fn, args, without_last_phase = CALLS[case]()
    tracemalloc.start()
    try:
        total = min(timed(fn, args) for _ in range(2))  # the first call also touches fresh memory
        first = timed(fn, without_last_phase) if without_last_phase else 0.2 * total
    finally:
        tracemalloc.stop()
    first = min(first, total)
    points = {"early": first / 2, "middle": (first + total) / 2, "late": first + 0.9 * (total - first)}
    return fn, args, points


def raise_keyboard_interrupt(signum, frame):
    raise KeyboardInterrupt


def interrupted(fn, args, delay):
    """fn(*args) with SIGALRM due `delay` seconds in: "raised" (KeyboardInterrupt from the call itself),
    "returned" (the call ended though the signal had come) or "early" (it ended before the signal).

    The call is made, and its end recorded, by C code (list.extend over starmap): no signal handler
    runs between the call's return and the record, so a KeyboardInterrupt with nothing recorded
    came from inside the call."""
    ended = []
    old = signal.signal(signal.SIGALRM, raise_keyboard_interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, delay)
        try:
            ended.extend(itertools.starmap(fn, [args]))
        except ValueError:  # from_array's, once it has read every item
            ended.append(None)
        signal.setitimer(signal.ITIMER_REAL, 0)
        return "early"
    except KeyboardInterrupt:
        return "returned" if ended else "raised"
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)


@pytest.mark.parametrize("point", ["early", "middle", "late"])
@pytest.mark.parametrize("case", CALLS)
def test_a_signal_stops_the_call_and_what_it_made_is_freed(case, point):
    fn, args, points = prepared(case)
    first = args[0]
    probe = first.items[0] if isinstance(first, Items) else first[0] if isinstance(first, list) else first
    refs = sys.getrefcount(probe)
    tracemalloc.start()
    try:
        gc.collect()
        before = tracemalloc.get_traced_memory()[0]
        # On a busy machine a call may end before a late signal: then again, a little earlier.
        for attempt in range(6):
            got = interrupted(fn, args, points[point] * 0.8**attempt)
            if got != "early":
                break
        gc.collect()
        after = tracemalloc.get_traced_memory()[0]
    finally:
        tracemalloc.stop()
    assert got == "raised"
    assert after - before < 64 * 1024
    assert sys.getrefcount(probe) == refs


@pytest.mark.parametrize("change", ["clear", "the same items moved", "longer texts", "an int"])
def test_a_handler_that_changes_a_list_a_column_call_reads(change):
    # The column functions read a list under the lock, checking for signals as they go: a handler
    # that changes the list then gets an error or the rows as they were, never a stale read.
    n = 1_000_000
    texts = [f"2024-01-{k % 28 + 1:02}" for k in range(n)]  # objects of their own, freed when replaced
    before = C.parse(texts, "UTC").to_numpy()
    start = time.perf_counter()
    C.parse(texts, "UTC")
    seconds = time.perf_counter() - start

    def handler(signum, frame):
        if change == "clear":
            texts.clear()
        elif change == "the same items moved":
            texts.extend(texts)  # its item array reallocated
            del texts[n:]
        elif change == "longer texts":
            texts[:] = ["2024-02-01T10:30:00.123+01:00"] * n
        else:
            texts[n // 2] = 5

    old = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, seconds / 4)  # while the list is read, most times
        try:
            got = C.parse(texts, "UTC").to_numpy()
        except (RuntimeError, TypeError) as e:
            got = e
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    if isinstance(got, Exception):
        expected = {"clear": (RuntimeError, "changed size while it was read"),
                    "longer texts": (RuntimeError, "changed while it was read"),
                    "an int": (TypeError, f"item {n // 2}: 'int' object")}[change]
        assert isinstance(got, expected[0]) and expected[1] in str(got)
    else:
        longer = np.datetime64(T.parse("2024-02-01T10:30:00.123+01:00", None).unix_ms(), "ms")
        assert len(got) == n and ((got == before) | (got == longer)).all()
