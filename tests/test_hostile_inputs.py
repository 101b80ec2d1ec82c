"""Hostile producers at the column door: hand-made Arrow C data that lies about its lengths,
offsets, buffers and callbacks, NumPy views that are masked, unaligned, forged or huge, and a
second thread writing to the input while a call reads it.

Each case either raises the class it names (ValueError for a broken producer, TypeError for a
layout that is not read), or returns exactly the rows the data holds: never made-up rows,
never SystemError, never a crash. The cases run in child processes, several to a child: a
child that dies takes only the case it was running, which fails, and a new child goes on with
the rest. Under AddressSanitizer the children report to the same log as the suite.
"""
import ctypes
import gc
import json
import os
import re
import resource
import select
import struct
import subprocess
import sys
import tempfile
import threading
import time

import pytest

import arrow_factory as F
import varneltime
from varneltime import columns as C
from conftest import T, parse_rows

np = pytest.importorskip("numpy")
pa = pytest.importorskip("pyarrow")
pd = pytest.importorskip("pandas")

SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")

MAY, SEPTEMBER = 1715000000000, 1727000000000  # 2024-05-06 and 2024-09-22, UTC
MS = [1709649007042, None, 0, -1, MAY]
TEXTS = ["2024-03-05T14:30:07.042Z", None, "2024-03-10 02:30", "1969-12-31T23:59:59.999Z", "2024-01-15"]
LONG_TEXTS = ["2024-03-05T14:30:07.042+01:00", None, "2024-01-15", "2024-03-10T02:30:00.000-05:00", "2024-02-29"]


def iso_rows(values):
    return [None if v is None else T.from_unix_ms(v, "UTC").to_iso() for v in values]


# What the children call: the text of every row, or the epoch ms of every row.
def iso(obj, **kw):
    return C.to_iso(obj, "UTC", errors="null", **kw).to_list()


def parse(obj, **kw):
    return [None if t is None else t.unix_ms() for t in C.parse(obj, "UTC", errors="null", **kw).to_list()]


# ---------------------------------------------------------------- the cases

class Case:
    """make() -> (producers whose exports must all be released once, call() giving the rows).

    expect: a list of rows, or an exception class (a tuple: any of them); rows_or: the rows a
    refusal may instead be, for layouts that may be read right or refused.
    """

    def __init__(self, make, expect, *, chunk=None, text=None, rows_or=None, timeout=60, huge=False):
        self.make, self.expect, self.chunk, self.text = make, expect, chunk, text
        self.rows_or, self.timeout, self.huge = rows_or, timeout, huge


CASES = {}


def case(name, expect, **kw):
    def register(make):
        assert name not in CASES, name
        CASES[name] = Case(make, expect, **kw)
        return make
    return register


def reading(make, read):
    """A case's make(): the producer make() gives, read by `read` (iso or parse)."""
    def run():
        producer = make()
        return [producer], lambda: read(producer)
    return run


def add(name, make, read, expect, **kw):
    """A case: the producer make() gives, read by read()."""
    assert name not in CASES, name
    CASES[name] = Case(reading(make, read), expect, **kw)


def cases(table, read, expect, **kw):
    for name, make in table.items():
        add(name, make, read, expect, **kw)


# -- well-formed producers are read right (the baseline the defects below depart from)

def _offsets_outside_the_slice():
    # Offsets before the slice are garbage: only offsets[offset..offset+length] belong to the rows.
    arr = F.utf8(["x", "y"] + TEXTS, offset=2)
    return arr.forged(buffers={1: struct.pack("<2i", 99, -5) + F.Buffer.read(arr.buffers[1])[8:]})


def _far_offsets(base):
    # large_string offsets past the int32 range, the data pointer placed so that they land in a real buffer.
    data = F.Buffer("".join(t or "" for t in TEXTS).encode())
    offsets, at = [base], base
    for t in TEXTS:
        at += len((t or "").encode())
        offsets.append(at)
    arr = F.large_utf8(TEXTS).forged(buffers={1: struct.pack(f"<{len(offsets)}q", *offsets), 2: data.address - base})
    arr.data = data
    return arr


WELL_FORMED_CASES = {
    "int64 sliced with nulls": (lambda: F.int64([7] + MS, offset=1), iso, iso_rows(MS)),
    "timestamp[us, tz] with nulls": (lambda: F.timestamp([None if v is None else v * 1000 for v in MS], "us",
                                                         "Asia/Tokyo"), iso, iso_rows(MS)),
    "int64 null_count -1 with a bitmap": (lambda: F.int64(MS).forged(null_count=-1), iso, iso_rows(MS)),
    "int64 null_count -1 without a bitmap": (lambda: F.int64([v or 0 for v in MS]).forged(null_count=-1), iso,
                                             iso_rows([v or 0 for v in MS])),
    "int64 empty with NULL buffers": (lambda: F.int64([]).forged(buffers=[None, None]), iso, []),
    "utf8 sliced with nulls": (lambda: F.utf8(["x"] + TEXTS, offset=1), parse, parse_rows(TEXTS, "UTC")),
    "large_utf8 with nulls": (lambda: F.large_utf8(TEXTS), parse, parse_rows(TEXTS, "UTC")),
    "string_view in several variadic buffers": (lambda: F.string_view(["x"] + LONG_TEXTS, offset=1, buffer_limit=32),
                                                parse, parse_rows(LONG_TEXTS, "UTC")),
    "utf8 offsets outside the slice are not read": (_offsets_outside_the_slice, parse, parse_rows(TEXTS, "UTC")),
    "large_utf8 offsets from 2**31 - 4": (lambda: _far_offsets(2**31 - 4), parse, parse_rows(TEXTS, "UTC")),
    "large_utf8 offsets from 2**32": (lambda: _far_offsets(2**32), parse, parse_rows(TEXTS, "UTC")),
    "large_utf8 offsets from 2**40": (lambda: _far_offsets(2**40), parse, parse_rows(TEXTS, "UTC")),
    "utf8 whose data is NULL, every offset equal": (lambda: F.utf8(["", None, ""]).forged(buffers={2: None}), parse,
                                                    parse_rows(["", None, ""], "UTC")),
    "utf8 empty with NULL buffers": (lambda: F.utf8([]).forged(buffers=[None, None, None]), parse, []),
    "null array as times": (lambda: F.null(3), iso, [None] * 3),
    "null array as texts": (lambda: F.null(3), parse, [None] * 3),
    "stream of chunks, one empty": (lambda: F.Stream([F.utf8(TEXTS[:2]), F.utf8([]), F.utf8(["x"] + TEXTS[2:], offset=1),
                                                      F.utf8(TEXTS[:2])]), parse, parse_rows(TEXTS + TEXTS[:2], "UTC")),
}
for _name, (_make, _read, _rows) in WELL_FORMED_CASES.items():
    add("well-formed " + _name, _make, _read, _rows)


# -- structure: lengths, counts, NULL pointers, release (a ValueError naming chunk 0)

def good_int():
    return F.int64(MS)


def good_text():
    return F.utf8(TEXTS)


def good_view():
    return F.string_view(LONG_TEXTS)


BROKEN_INTS = {
    "int64 length -1": lambda: good_int().forged(length=-1),
    "null array length -1": lambda: F.null(3).forged(length=-1, null_count=-1),
    "int64 offset -1": lambda: good_int().forged(offset=-1),
    "int64 offset + length past int64": lambda: good_int().forged(offset=2**63 - 2),
    "int64 offset and length 2**62": lambda: good_int().forged(offset=2**62, length=2**62),
    "int64 n_buffers 1": lambda: good_int().forged(n_buffers=1),
    "int64 n_buffers 0": lambda: good_int().forged(n_buffers=0),
    "int64 NULL buffers pointer": lambda: good_int().forged(buffers=None),
    "int64 NULL values buffer": lambda: good_int().forged(buffers={1: None}),
    "int64 release NULL": lambda: good_int().forged(release=None),
    "int64 null_count 1 without a bitmap": lambda: good_int().forged(buffers={0: None}),
    "int64 null_count -2": lambda: good_int().forged(null_count=-2),
    "timestamp NULL values buffer": lambda: F.timestamp(MS, "ms", "UTC").forged(buffers={1: None}),
}
cases(BROKEN_INTS, iso, ValueError, chunk=0)

BROKEN_TEXTS = {
    "utf8 length -1": lambda: good_text().forged(length=-1),
    "string_view length -1": lambda: good_view().forged(length=-1),
    "utf8 offset -1": lambda: good_text().forged(offset=-1),
    "utf8 offset + length past int64": lambda: good_text().forged(offset=2**63 - 1, length=1),
    "utf8 n_buffers 2": lambda: good_text().forged(n_buffers=2),
    "utf8 n_buffers 1": lambda: good_text().forged(n_buffers=1),
    "large_utf8 n_buffers 2": lambda: F.large_utf8(TEXTS).forged(n_buffers=2),
    "string_view n_buffers 2": lambda: good_view().forged(n_buffers=2),
    "utf8 NULL buffers pointer": lambda: good_text().forged(buffers=None),
    "utf8 NULL offsets buffer": lambda: good_text().forged(buffers={1: None}),
    "utf8 NULL data buffer": lambda: good_text().forged(buffers={2: None}),
    "large_utf8 NULL data buffer": lambda: F.large_utf8(TEXTS).forged(buffers={2: None}),
    "string_view NULL views buffer": lambda: good_view().forged(buffers={1: None}),
    "string_view NULL variadic buffer": lambda: good_view().forged(buffers={2: None}),
    "string_view NULL buffer of sizes": lambda: good_view().forged(buffers={3: None}),
    "utf8 release NULL": lambda: good_text().forged(release=None),
    "utf8 null_count 1 without a bitmap": lambda: good_text().forged(buffers={0: None}),
}
cases(BROKEN_TEXTS, parse, ValueError, chunk=0)


# -- offsets and views used as given (a ValueError naming chunk 0)

def texts_with_offsets(offsets, large=False, data=b"2024-01-152024-02-01"):
    code = "q" if large else "i"
    arr = F.utf8(["x"] * (len(offsets) - 1), large=large)
    return arr.forged(buffers={1: struct.pack(f"<{len(offsets)}{code}", *offsets), 2: data})


def views(*rows, sizes=None, buffers=(b"2024-01-15T10:30:00.000Z2024-02-01T10:30:00.000Z",)):
    """A string_view array of hand-made views over the given variadic buffers (sizes as stated)."""
    sizes = [len(b) for b in buffers] if sizes is None else sizes
    return F.Array("vu", len(rows), [None, b"".join(rows)] + list(buffers) + [struct.pack(f"<{len(sizes)}q", *sizes)])


BAD_CONTENT = {
    "utf8 offsets not monotonic": lambda: texts_with_offsets([0, 15, 10, 20]),
    "large_utf8 offsets not monotonic": lambda: texts_with_offsets([0, 15, 10, 20], large=True),
    "utf8 negative first offset": lambda: texts_with_offsets([-4, 10, 20]),
    "large_utf8 negative first offset": lambda: texts_with_offsets([-4, 10, 20], large=True),
    "utf8 every offset negative": lambda: texts_with_offsets([-20, -10, -5]),
    "utf8 offset past the last one": lambda: texts_with_offsets([0, 30, 20]),
    "large_utf8 offset past int32 then back": lambda: texts_with_offsets([0, 2**33, 20], large=True),
    "string_view buffer index past the variadic buffers": lambda: views(F.view(24, b"2024", 1, 0)),
    "string_view negative buffer index": lambda: views(F.view(24, b"2024", -1, 0)),
    "string_view negative size": lambda: views(F.view(-24, b"2024", 0, 0)),
    "string_view negative view offset": lambda: views(F.view(24, b"2024", 0, -8)),
    "string_view range past the stated size": lambda: views(F.view(24, b"2024", 0, 24), sizes=[40]),
    "string_view range past the buffer": lambda: views(F.view(24, b"2024", 0, 40)),
    "string_view range past int32": lambda: views(F.view(24, b"2024", 0, 2**31 - 8)),
    "string_view view after good ones": lambda: views(F.view(10, b"2024-01-15"), F.view(24, b"2024", 0, 0),
                                                      F.view(24, b"2024", 0, 30)),
}
cases(BAD_CONTENT, parse, ValueError, chunk=0)


# -- streams: chunks that do not fit their schema, failing callbacks

def unreadable(**kw):
    return F.Array("g", 1, [None, struct.pack("<d", 1.5)], **kw)  # float64


add("stream int64 chunk under a string schema", lambda: F.Stream([good_text(), good_int()], format="u"), parse,
    ValueError, chunk=1)
add("stream string chunk under an int64 schema", lambda: F.Stream([good_int(), good_int(), good_text()], format="l"),
    iso, ValueError, chunk=2)
add("stream chunk 2 with a negative length", lambda: F.Stream([good_text(), F.utf8([]), good_text().forged(length=-1)]),
    parse, ValueError, chunk=2)
add("stream chunk 1 with non-monotonic offsets",
    lambda: F.Stream([good_text(), texts_with_offsets([0, 15, 10, 20])]), parse, ValueError, chunk=1)
add("stream get_next failing at chunk 1",
    lambda: F.Stream([good_int(), good_int()], fail_at=1, last_error="disk on fire"), iso, ValueError,
    text="disk on fire")
add("stream get_next failing with no message", lambda: F.Stream([good_int()], fail_at=0, last_error=None), iso,
    ValueError)
add("stream get_schema failing", lambda: F.Stream([good_int()], schema_fails=True), iso, ValueError)
add("stream release NULL", lambda: F.Stream([good_int()], release=None), iso, ValueError)
add("stream schema format NULL", lambda: F.Stream([good_int()], schema=F.Array(None, 0, [])), iso,
    (ValueError, TypeError))
add("array schema format NULL", lambda: good_int().forged(format=None), iso, (ValueError, TypeError))
add("array capsule of the wrong name", lambda: good_int().forged(capsule_name=b"arrow_stream"), iso,
    (ValueError, TypeError))
add("stream capsule of the wrong name", lambda: F.Stream([good_int()], capsule_name=b"arrow_array"), iso,
    (ValueError, TypeError))

# -- release callbacks written in Python: the real error reaches the caller, each export released once

add("release raising after a good read", lambda: good_int().forged(release="raise"), iso, iso_rows(MS))
add("release raising after an unreadable format", lambda: unreadable(release="raise"), iso, TypeError)
add("release after an unreadable format", unreadable, iso, TypeError)
add("release raising after a broken structure", lambda: good_text().forged(n_buffers=2, release="raise"), parse,
    ValueError, chunk=0)
add("release after a row error", lambda: F.utf8(["2024-01-15", "bad"]),
    lambda arr: C.parse(arr, "UTC").to_list(), ValueError, text=r"\(row 1\)")
add("stream release raising after get_next fails",
    lambda: F.Stream([good_int().forged(release="raise"), good_int()], fail_at=1, last_error="disk on fire",
                     release="raise"), iso, ValueError, text="disk on fire")
add("stream release after an unreadable chunk type", lambda: F.Stream([unreadable()]), iso, TypeError)
add("stream release raising after a good read",
    lambda: F.Stream([good_int().forged(release="raise"), good_int()], release="raise"), iso, iso_rows(MS + MS))


# -- types read with their meaning lost: extension and dictionary types, masked arrays

add("extension type on int64 storage",
    lambda: good_int().forged(metadata={"ARROW:extension:name": "example.ticks", "ARROW:extension:metadata": ""}),
    iso, TypeError)
add("extension type on utf8 storage (arrow.json)", lambda: pa.array(['"2024-01-15"', None], pa.json_()), parse,
    TypeError)
add("extension type through a stream", lambda: pa.chunked_array([pa.array(['"2024-01-15"'], pa.json_())]), parse,
    TypeError)
add("pandas Period Series", lambda: pd.Series(pd.period_range("2024-01", periods=3, freq="M")), iso, TypeError)
add("dictionary array by hand",
    lambda: F.Array("i", 2, [None, struct.pack("<2i", 0, 1)], dictionary=F.utf8(["2024-01-15", "2024-02-01"])),
    parse, TypeError)
add("dictionary chunked array",
    lambda: pa.chunked_array([pa.array(["2024-01-15", "2024-02-01"]).dictionary_encode()]), parse, TypeError)
add("pandas categorical Series", lambda: pd.Series(["2024-01-15", "2024-02-01"], dtype="category"), parse, TypeError)

VALUES = [1709649007042, MAY, 0, -1]
MASK = [False, True, False, True]
MASKED_ROWS = [None if m else v for v, m in zip(VALUES, MASK)]
add("masked int64 array", lambda: np.ma.array(VALUES, mask=MASK, dtype=np.int64), iso, TypeError,
    rows_or=iso_rows(MASKED_ROWS))
add("masked datetime64 array", lambda: np.ma.array(np.array(VALUES, dtype="datetime64[ms]"), mask=MASK), iso,
    TypeError, rows_or=iso_rows(MASKED_ROWS))
add("masked text array", lambda: np.ma.array([t or "" for t in TEXTS], mask=MASK + [False]), parse, TypeError,
    rows_or=parse_rows([None if m else t for t, m in zip(TEXTS, MASK + [False])], "UTC"))


# -- unaligned memory: read right or refused

def odd_numpy(dtype):
    """VALUES in memory one byte past an 8-byte boundary, viewed as dtype."""
    raw = np.array(VALUES, dtype=np.int64).tobytes()
    block = np.zeros(len(raw) + 16, dtype=np.uint8)
    start = (-block.ctypes.data) % 8 + 1
    block[start:start + len(raw)] = np.frombuffer(raw, dtype=np.uint8)
    return np.frombuffer(block, dtype=dtype, offset=start, count=len(VALUES))


def shifted(arr, index):
    """The same array with buffer `index` moved to an odd address."""
    return arr.forged(buffers={index: (F.Buffer(b"\0" + arr.buffers[index].read()), 1)})


UNALIGNED = {
    "numpy int64": (lambda: odd_numpy(np.int64), iso, iso_rows(VALUES)),
    "numpy datetime64[ms]": (lambda: odd_numpy("datetime64[ms]"), iso, iso_rows(VALUES)),
    "buffer protocol int64": (lambda: memoryview(odd_numpy(np.int64).view(np.uint8)).cast("q"), iso,
                              iso_rows(VALUES)),
    "pyarrow int64 buffer": (lambda: pa.Array.from_buffers(
        pa.int64(), 4, [None, pa.py_buffer(b"\0" + np.array(VALUES, dtype=np.int64).tobytes()).slice(1)]), iso,
        iso_rows(VALUES)),
    "factory int64 values": (lambda: shifted(F.int64(VALUES), 1), iso, iso_rows(VALUES)),
    "factory utf8 offsets": (lambda: shifted(good_text(), 1), parse, parse_rows(TEXTS, "UTC")),
    "factory large_utf8 offsets": (lambda: shifted(F.large_utf8(TEXTS), 1), parse, parse_rows(TEXTS, "UTC")),
    "factory string_view views": (lambda: shifted(good_view(), 1), parse, parse_rows(LONG_TEXTS, "UTC")),
    "factory string_view sizes": (lambda: shifted(good_view(), 3), parse, parse_rows(LONG_TEXTS, "UTC")),
}
for _name, (_make, _read, _rows) in UNALIGNED.items():
    add("unaligned " + _name, _make, _read, (TypeError, ValueError), rows_or=_rows)


# -- forged __array_interface__ item sizes

class HandMadeInterface:
    def __init__(self, typestr):
        self.data = np.zeros(64, dtype=np.uint8)
        self.__array_interface__ = {"shape": (2,), "typestr": typestr, "data": (self.data.ctypes.data, True),
                                    "version": 3}


for _typestr in ["<U4611686018427387904", "<U99999999999999999999999", "<S99999999999999999999999", "<U-4"]:
    add(f"forged item size {_typestr}", (lambda t: lambda: HandMadeInterface(t))(_typestr), parse, TypeError)


# -- huge logical lengths: MemoryError before any row is walked

def capped(call):
    """Runs call with the address space capped 4 GiB above what the process uses (not under ASan),
    so that the outcome does not depend on how much memory the machine would overcommit."""
    if SANITIZED:
        return call()
    used = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (used + (4 << 30), hard))
    try:
        return call()
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))


def broadcast():
    return np.broadcast_to(np.int64(MAY), (10**10,))  # 10**10 rows in 8 bytes


HUGE = {
    "10**10-row broadcast view to to_iso": (broadcast, lambda a: C.to_iso(a, "UTC")),
    "10**10-row broadcast view to format": (broadcast, lambda a: C.format(a, "MMMM", "UTC")),
    "10**10-row broadcast view to get": (broadcast, lambda a: C.get(a, "year", "UTC")),
    "2**40-row null array to to_iso": (lambda: F.null(2**40), lambda a: C.to_iso(a, "UTC")),
    "2**40-row null array to parse": (lambda: F.null(2**40), lambda a: C.parse(a, "UTC")),
}
for _name, (_make, _call) in HUGE.items():
    add(_name, _make, (lambda c: lambda a: capped(lambda: c(a)))(_call), MemoryError, timeout=30, huge=True)


# -- a second thread writing to the input while the call reads it

def race(read, whole, seconds=0.4):
    """Runs read() repeatedly while a thread flips the int64 input between MAY and SEPTEMBER; every
    row must be one whole rendering of one of the two."""
    n = 50_000
    a = np.full(n, MAY, dtype=np.int64)
    may, september = a.copy(), np.full(n, SEPTEMBER, dtype=np.int64)
    stop = threading.Event()

    def writer():
        # A ufunc's loop stores each 8-byte row whole; a copy goes through memcpy, which under
        # AddressSanitizer's interceptor may write a row in halves (torn by the writer itself).
        while not stop.is_set():
            np.add(september, 0, out=a)
            np.add(may, 0, out=a)

    t = threading.Thread(target=writer)
    t.start()
    bad, calls = set(), 0
    try:
        end = time.monotonic() + seconds
        while time.monotonic() < end or calls < 3:
            bad.update(set(read(a)) - whole)
            calls += 1
    finally:
        stop.set()
        t.join()
    return sorted(bad)[:5]


RACES = {
    "format": (lambda a, k: C.format(a, "MMMM", "UTC", threads=k), lambda t: t.format("MMMM")),
    "format_locale": (lambda a, k: C.format_locale(a, "MMMM", "UTC", "fr", threads=k),
                      lambda t: t.format_locale("MMMM", "fr")),
    "to_iso": (lambda a, k: C.to_iso(a, "UTC", threads=k), lambda t: t.to_iso()),
}
for _fn, (_column, _scalar) in RACES.items():
    for _threads in (1, 2):
        @case(f"writer racing {_fn} with threads={_threads}", [])
        def _racing(column=_column, scalar=_scalar, threads=_threads):
            whole = {scalar(T.from_unix_ms(v, "UTC")) for v in (MAY, SEPTEMBER)}
            return [], lambda: race(lambda a: column(a, threads).to_list(), whole)


class Index:
    """An int whose conversion runs Python code, so the writer thread may run while a list is read."""

    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


def list_race(read, first, second, seconds=0.4):
    """Rows of read(list) while a thread swaps the list's items between first and second (and
    now and then adds an item and takes it away): each row one of the row's two values, or a
    RuntimeError for the size."""
    lst = list(first)
    stop = threading.Event()

    def writer():
        k = 0
        while not stop.is_set():
            lst[:] = second if k % 2 else first
            k += 1
            if k % 64 == 0:
                lst.append(first[0])
                del lst[-1]

    want_first, want_second = read(first), read(second)
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    t = threading.Thread(target=writer)
    t.start()
    bad, calls = [], 0
    try:
        end = time.monotonic() + seconds
        while time.monotonic() < end or calls < 3:
            calls += 1
            try:
                rows = read(lst)
            except RuntimeError as e:
                if "changed size" not in str(e):
                    raise
                continue
            # A read while the list held its extra item has that item's row last.
            if len(rows) == len(first) + 1 and rows[-1] == want_first[0]:
                rows = rows[:-1]
            if len(rows) != len(first):
                bad.append(f"{len(rows)} rows")
            bad += [i for i, (r, a, b) in enumerate(zip(rows, want_first, want_second)) if r not in (a, b)]
    finally:
        stop.set()
        t.join()
        sys.setswitchinterval(old)
    return bad[:5]


@case("writer racing a list of ints read by to_iso", [])
def _list_ints():
    first = [Index(MAY + i) for i in range(2000)]
    second = [Index(SEPTEMBER - i) for i in range(2000)]
    return [], lambda: list_race(lambda lst: C.to_iso(lst, "UTC").to_list(), first, second)


@case("writer racing a list of texts read by parse", [])
def _list_texts():
    first = [f"2024-05-{1 + i % 28:02d}" for i in range(2000)]
    second = [f"2024-09-{1 + i % 30:02d}T10:00:00.000+02:00" for i in range(2000)]
    return [], lambda: list_race(parse, first, second)


# ---------------------------------------------------------------- running the cases in children

CHILD = """
import gc, json, sys
sys.path.insert(0, {tests!r})
import test_hostile_inputs as h
for name in json.loads(sys.argv[1]):
    print("BEGIN", json.dumps(name), flush=True)
    producers, read = h.CASES[name].make()
    try:
        out = {{"rows": read()}}
    except BaseException as e:
        out = {{"raised": [c.__name__ for c in type(e).__mro__], "message": str(e)}}
    read = None
    gc.collect()
    out["unreleased"] = [type(p).__name__ for p in producers if isinstance(p, h.F.Array) and
                         (p.outstanding or p.double_releases) or isinstance(p, h.F.Stream) and not p.all_released()]
    print("END", json.dumps(out), flush=True)
"""


def module_dir():
    """Where the varneltime this process imported lies, for children to import the same."""
    where = os.path.dirname(os.path.abspath(varneltime.__file__))
    return os.path.dirname(where) if os.path.basename(varneltime.__file__).startswith("__init__.") else where


def run_in_children(names):
    """{name: outcome} where outcome is the child's record, or {"died": ...} for a case whose child
    died or overran its time."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([module_dir(), os.environ.get("PYTHONPATH", "")]))
    outcomes, todo = {}, list(names)
    code = CHILD.format(tests=os.path.dirname(os.path.abspath(__file__)))
    while todo:
        errors = tempfile.TemporaryFile("w+")  # not a pipe: nobody reads it until the child ends
        p = subprocess.Popen([sys.executable, "-c", code, json.dumps(todo)], stdout=subprocess.PIPE,
                             stderr=errors, env=env, text=True)
        current, deadline = None, time.monotonic() + 60
        lines = []
        while True:
            ready, _, _ = select.select([p.stdout], [], [], max(0.0, deadline - time.monotonic()))
            line = p.stdout.readline() if ready else None
            if line is None:  # overran its time
                p.kill()
                break
            if not line:
                break
            kind, _, rest = line.rstrip("\n").partition(" ")
            if kind == "BEGIN":
                current = json.loads(rest)
                deadline = time.monotonic() + CASES[current].timeout * (5 if SANITIZED else 1)
            elif kind == "END":
                outcomes[current] = json.loads(rest)
                todo.remove(current)
                current = None
                deadline = time.monotonic() + 60
            else:
                lines.append(line)
        p.wait()
        p.stdout.close()
        errors.seek(0)
        stderr = errors.read()
        errors.close()
        if current is not None:
            outcomes[current] = {"died": p.returncode, "stderr": stderr[-3000:], "stdout": "".join(lines)[-1000:]}
            todo.remove(current)
        elif todo:
            # Died before starting a case.
            for name in todo:
                outcomes[name] = {"died": p.returncode, "stderr": stderr[-3000:]}
            break
    return outcomes


@pytest.fixture(scope="module")
def outcomes(request):
    # The cases of the tests selected in this run, all at once.
    names = [item.callspec.params["name"] for item in request.session.items
             if getattr(item, "originalname", None) == "test_hostile_case"]
    return run_in_children([n for n in names if not (CASES[n].huge and SANITIZED)])


def check(name, out):
    c = CASES[name]
    assert "died" not in out, f"the child died (exit {out['died']}) on {name}:\n{out.get('stderr')}"
    assert not out["unreleased"], f"exports not released exactly once: {out['unreleased']}"
    if "rows" in out:
        if isinstance(c.expect, list):
            assert out["rows"] == c.expect
        else:
            assert c.rows_or is not None, f"rows {out['rows'][:5]} where {c.expect} was expected"
            assert out["rows"] == c.rows_or
        return
    raised = out["raised"]
    assert "SystemError" not in raised, out["message"]
    expected = c.expect if isinstance(c.expect, tuple) else (c.expect,)
    assert not isinstance(c.expect, list), f"raised {raised[0]}: {out['message']}"
    assert any(e.__name__ in raised for e in expected), f"raised {raised[0]}: {out['message']}"
    if c.chunk is not None:
        assert re.search(rf"\bchunk {c.chunk}\b", out["message"]), out["message"]
    if c.text is not None:
        assert re.search(c.text, out["message"]), out["message"]


@pytest.mark.parametrize("name", list(CASES))
def test_hostile_case(name, outcomes):
    if CASES[name].huge and SANITIZED:
        pytest.skip("ASan dies on an allocation it cannot make instead of failing it")
    check(name, outcomes[name])


@pytest.mark.skipif(SANITIZED, reason="RLIMIT_AS cannot apply under AddressSanitizer")
def test_to_arrow_without_the_memory_to_import_pyarrow():
    # A fresh interpreter, so that pyarrow is imported by to_arrow() itself, under a cap.
    code = """if True:
        import resource
        from varneltime import columns as C
        col = C.to_iso([0, None], "UTC")
        used = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (used + (16 << 20), resource.getrlimit(resource.RLIMIT_AS)[1]))
        try:
            col.to_arrow()
            print("no error")
        except BaseException as e:
            print(type(e).__name__, e)
    """
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120,
                       env=dict(os.environ, PYTHONPATH=os.pathsep.join([module_dir(), os.environ.get("PYTHONPATH", "")])))
    assert r.returncode == 0, r.stderr[-2000:]
    assert r.stdout.startswith("MemoryError"), r.stdout


# ---------------------------------------------------------------- the factory itself, against pyarrow

WELL_FORMED = {
    "int64": (lambda: F.int64([7] + MS, offset=1), pa.array(MS, pa.int64())),
    "timestamp": (lambda: F.timestamp(MS, "ms", "Europe/Paris"), pa.array(MS, pa.timestamp("ms", "Europe/Paris"))),
    "utf8": (lambda: F.utf8(["x"] + TEXTS, offset=1), pa.array(TEXTS, pa.string())),
    "large_utf8": (lambda: F.large_utf8(TEXTS), pa.array(TEXTS, pa.large_string())),
    "string_view": (lambda: F.string_view(["x"] + LONG_TEXTS, offset=1, buffer_limit=32),
                    pa.array(LONG_TEXTS, pa.string_view())),
    "null": (lambda: F.null(4), pa.nulls(4)),
    "offsets outside the slice": (_offsets_outside_the_slice, pa.array(TEXTS, pa.string())),
    "large_utf8 offsets from 2**32": (lambda: _far_offsets(2**32), pa.array(TEXTS, pa.large_string())),
}


@pytest.mark.parametrize("name", list(WELL_FORMED))
def test_factory_arrays_are_what_pyarrow_reads(name):
    make, want = WELL_FORMED[name]
    producer = make()
    got = pa.array(producer)
    got.validate(full=True)
    assert got.type == want.type and got.to_pylist() == want.to_pylist()
    assert producer.__arrow_c_schema__() is not None
    del got
    gc.collect()
    assert not producer.outstanding and producer.double_releases == 0


def test_factory_stream_is_what_pyarrow_reads():
    s = F.Stream([F.utf8(TEXTS[:2]), F.utf8([]), F.utf8(TEXTS[2:])])
    got = pa.chunked_array(s)
    got.validate(full=True)
    assert got.num_chunks == 3 and got.to_pylist() == TEXTS
    del got
    gc.collect()
    assert s.all_released()


def test_factory_counts_each_release():
    arr = good_int()
    schema, capsule = arr.__arrow_c_array__()
    del schema  # its capsule releases it
    get = ctypes.pythonapi.PyCapsule_GetPointer
    get.restype, get.argtypes = ctypes.c_void_p, [ctypes.py_object, ctypes.c_char_p]
    first = F.ArrowArray.from_buffer_copy(F.ArrowArray.from_address(get(capsule, b"arrow_array")))
    second = F.ArrowArray.from_buffer_copy(first)  # a consumer's stale copy
    F.ArrowArray.from_address(get(capsule, b"arrow_array")).release = F.ARRAY_RELEASE()  # moved out
    del capsule
    assert len(arr.outstanding) == 1 and arr.double_releases == 0
    first.release(ctypes.addressof(first))
    assert not arr.outstanding and arr.double_releases == 0 and not first.release
    second.release(ctypes.addressof(second))
    assert arr.double_releases == 1


@pytest.mark.parametrize("name", list(BAD_CONTENT))
def test_factory_content_defects_are_what_pyarrow_refuses(name):
    # The offsets and views above are defects by pyarrow's full validation too.
    got = pa.array(BAD_CONTENT[name]())
    with pytest.raises((pa.ArrowInvalid, pa.ArrowIndexError)):
        got.validate(full=True)
