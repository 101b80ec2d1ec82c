"""Reference counts and memory: every method, on its success and its error paths, run many
thousands of times, leaves the interpreter's block count, the C heap, the process's resident
size and tracemalloc's view where they were.

A call that leaks one object or one small C++ allocation per call shows up as a steady rise
over a thousand calls; one-off growth (free lists, interned strings, caches of the
interpreter) settles during the warm-up rounds.
"""
import copy
import ctypes
import gc
import os
import sys
import tracemalloc
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

import pytest

import varneltime
from conftest import T

D = varneltime.varnel_duration

SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")

A = T.parse("2024-03-05T14:30:07.042Z", "America/New_York")
B = T.parse("2023-11-03T01:30:00-04:00", "Europe/Paris")
EDGE = T.from_unix_ms(8210266876799999, None)
DUR = D(90, "minute")
AWARE = datetime(2024, 11, 3, 1, 30, 0, 123456, fold=1, tzinfo=ZoneInfo("America/New_York"))
NAIVE = AWARE.replace(tzinfo=None)
FIXED = AWARE.replace(tzinfo=timezone(timedelta(hours=-5)))


class Index:
    def __index__(self):
        return 7


class BadIndex:
    def __index__(self):
        raise TypeError("no index")


NumpyBool = type("bool_", (), {"__module__": "numpy", "__bool__": lambda self: True})
NumpyNoBool = type("bool_", (), {"__module__": "numpy"})


class LyingSeq:
    def __len__(self):
        return 1000

    def __getitem__(self, i):
        if i >= 2:
            raise IndexError
        return "2024-01-15"


def api_calls():
    """(name, call) for every method of both classes: results, errors of the operation and
    errors of the argument binding and conversion."""
    s = A
    calls = {
        # Construction.
        "constructor": lambda: T("2024-01-15T10:30:00Z", "Asia/Tokyo"),
        "constructor now": lambda: T(None, None),
        "constructor bad": lambda: T("nope", None),
        "now": lambda: T.now("Europe/Paris"),
        "now bad zone": lambda: T.now(" Mars/Base "),
        "parse": lambda: T.parse("2024-03-10 02:30", "America/New_York"),
        "parse offset": lambda: T.parse("2024-01-15T10:30:00.123456789+01:00", None),
        "parse bad": lambda: T.parse("2024-02-30", None),
        "parse gap": lambda: T.parse("2011-12-30 12:00", "Pacific/Apia"),
        "parse surrogate": lambda: T.parse("\ud800", None),
        "parse_batch": lambda: T.parse_batch(["2024-01-15", "2024-01-15T10:30:00Z"] * 5, "UTC"),
        "parse_batch tuple": lambda: T.parse_batch(("2024-01-15",), None),
        "parse_batch lying len": lambda: T.parse_batch(LyingSeq(), None),
        "parse_batch bad item": lambda: T.parse_batch(["2024-01-15", "bad"], None),
        "parse_batch wrong item": lambda: T.parse_batch(["2024-01-15", 5], None),
        "parse_batch str": lambda: T.parse_batch("2024-01-15", None),
        "parse_batch not seq": lambda: T.parse_batch(5, None),
        "format_batch": lambda: T.format_batch([0, 86400000, -1], "dddd D MMMM YYYY [at] HH:mm Z", "Asia/Kolkata", "fr"),
        "format_batch bad ms": lambda: T.format_batch([0, 2**62], "YYYY", None, None),
        "format_batch big int": lambda: T.format_batch([0, 2**64], "YYYY", None, None),
        "format_batch bad locale": lambda: T.format_batch([], "YYYY", None, "xx"),
        "from_array": lambda: T.from_array([2024, 1, 30, 25, -1, 61, 1001], "Europe/Paris"),
        "from_array index": lambda: T.from_array([2024, Index()], None),
        "from_array bad index": lambda: T.from_array([2024, BadIndex()], None),
        "from_array empty": lambda: T.from_array([], None),
        "from_array overflow": lambda: T.from_array([2**40], None),
        "from_array float": lambda: T.from_array([2024, 1.5], None),
        "from_unix_ms": lambda: T.from_unix_ms(1705314600123, "Asia/Kolkata"),
        "from_unix_ms bad": lambda: T.from_unix_ms(-9000000000000000000, None),
        "from_unix": lambda: T.from_unix(-1, None),
        "from_unix overflow": lambda: T.from_unix(9223372036854776, None),
        "duration": lambda: T.duration(3, "day"),
        "duration bad unit": lambda: T.duration(3, "fortnight"),
        "min": lambda: T.min(A, B),
        "max": lambda: T.max(A, B),
        # Binding errors.
        "too many args": lambda: s.add(1, "day", 3),
        "unexpected keyword": lambda: s.add(1, units="day"),
        "multiple values": lambda: s.add(1, amount=2),
        "missing args": lambda: T.is_between(s),
        "keywords": lambda: s.add(unit="day", amount=1),
        "no-arg with arg": lambda: s.to_iso(1),
        "type error chain": lambda: s.is_before(None),
        "overflow arg": lambda: s.add(2**63, "day"),
        "numpy bool": lambda: s.from_time(B, NumpyBool()),
        "numpy no bool": lambda: s.from_time(B, NumpyNoBool()),
        "int as bool": lambda: s.from_time(B, 1),
        # Reading.
        "to_iso": s.to_iso, "unix_ms": s.unix_ms, "unix": s.unix, "value_of": s.value_of,
        "timezone": s.timezone, "to_array": s.to_array, "utc_offset": s.utc_offset, "is_utc": s.is_utc,
        "is_dst": s.is_dst, "is_valid": s.is_valid, "repr": lambda: repr(s), "str": lambda: str(s),
        "edge to_iso": EDGE.to_timezone("Asia/Tokyo").to_iso,
        "to_timezone": lambda: s.to_timezone("Asia/Tokyo"),
        "to_timezone bad": lambda: s.to_timezone("Asia/tokyo"),
        "to_timezone none": lambda: s.to_timezone(None),
        "clone_time": s.clone_time,
        # Fields and weeks.
        **{name: getattr(s, name) for name in [
            "days_in_month", "is_leap_year", "year", "month", "date", "day", "hour", "minute", "second",
            "millisecond", "day_of_year", "quarter", "iso_weekday", "iso_week", "iso_week_year", "week_of_year",
            "week", "weeks_in_year", "iso_weeks_in_year", "days_in_year", "is_today", "is_yesterday",
            "is_tomorrow"]},
        **{name: (lambda name=name: getattr(s, name)(3)) for name in [
            "set_year", "set_month", "set_date", "set_day", "set_hour", "set_minute", "set_second",
            "set_millisecond", "set_quarter", "set_iso_weekday", "set_day_of_year", "set_iso_week", "set_week"]},
        **{name + " overflow": (lambda name=name: getattr(s, name)(2**62)) for name in [
            "set_year", "set_month", "set_hour", "set_millisecond", "set_iso_week"]},
        "get": lambda: s.get(" Month "),
        "get bad": lambda: s.get("week"),
        "set": lambda: s.set("M", 5),
        "set bad": lambda: s.set("week", 5),
        # Formatting.
        "format_locale": lambda: s.format_locale("dddd D MMMM YYYY [open] h:m:s A Z ZZ", "pt-BR"),
        "format_locale bad": lambda: s.format_locale("YYYY", "en_US"),
        "calendar": lambda: s.calendar(B, "de"),
        "calendar now": lambda: s.calendar(None, None),
        "calendar bad": lambda: s.calendar(B, "zz"),
        # Arithmetic.
        "add": lambda: s.add(1, "month"),
        "add gap": lambda: T.parse("2011-12-29 12:00", "Pacific/Apia").add(1, "day"),
        "add overflow": lambda: s.add(2 * 10**18, "week"),
        "add bad unit": lambda: s.add(1, "fortnight"),
        "add_duration": lambda: s.add_duration(DUR),
        "subtract": lambda: s.subtract(2, "quarter"),
        "subtract min": lambda: s.subtract(-(2**63), "day"),
        "subtract_duration": lambda: s.subtract_duration(DUR),
        "start_of": lambda: s.start_of("week"),
        "end_of": lambda: s.end_of("quarter"),
        "end_of bad": lambda: s.end_of("wk"),
        "diff": lambda: s.diff(B, "month", True),
        "diff none": lambda: s.diff(B, "hour", None),
        # Comparison.
        **{name: (lambda name=name: getattr(s, name)(B)) for name in [
            "is_before", "is_after", "is_same", "is_same_or_before", "is_same_or_after"]},
        **{name: (lambda name=name: getattr(s, name)(B, "day")) for name in [
            "is_before_unit", "is_after_unit", "is_same_unit", "is_same_or_before_unit", "is_same_or_after_unit"]},
        "is_between": lambda: s.is_between(B, s, "day", "[]"),
        "is_between bad": lambda: s.is_between(B, s, None, "{}"),
        "clamp": lambda: s.clamp(B, s),
        # Relative time.
        "from_time": lambda: s.from_time(B, None),
        "to_time": lambda: s.to_time(B, True),
        "from_now": lambda: s.from_now(False),
        "to_now": lambda: s.to_now(None),
        # Module functions.
        "supported_units": varneltime.supported_units,
        "supported_locales": varneltime.supported_locales,
        # Durations.
        "D": lambda: D(2, " Hours "),
        "D none": lambda: D(-5, None),
        "D bad": lambda: D(5, "fortnight"),
        "D overflow": lambda: D.from_years(292277025),
        **{name: (lambda name=name: getattr(D, name)(3)) for name in [
            "from_milliseconds", "from_seconds", "from_minutes", "from_hours", "from_days", "from_weeks",
            "from_months", "from_years"]},
        **{name: getattr(DUR, name) for name in [
            "as_milliseconds", "as_seconds", "as_minutes", "as_hours", "as_days", "as_weeks", "as_months",
            "as_years", "negate", "abs"]},
        "D repr": lambda: repr(DUR),
        "humanize": lambda: DUR.humanize(True),
        "D add": lambda: DUR.add(DUR),
        "D subtract": lambda: DUR.subtract(DUR),
        "D add overflow": lambda: D.from_milliseconds(2**63 - 1).add(D.from_milliseconds(1)),
        "D negate overflow": lambda: D.from_milliseconds(-(2**63)).negate(),
        "D add wrong": lambda: DUR.add(A),
        # English token language.
        "format": lambda: s.format("dddd, MMMM DD YYYY hh:mm:ss.SSS A ZZ Z"),
        "format bad directive": lambda: s.format("%"),
        "parse_format": lambda: T.parse_format("2024-03-05T14:30:00+05:30", "YYYY-MM-DDTHH:mm:ssZ", None),
        "parse_format bad": lambda: T.parse_format("2024-03-05 14:30 extra", "YYYY-MM-DD HH:mm", None),
        "parse_format_batch": lambda: T.parse_format_batch(["05/03/2024"] * 3, "DD/MM/YYYY", "Europe/Paris"),
        "parse_format_batch bad": lambda: T.parse_format_batch(["2024-01-01", "bad"], "YYYY-MM-DD", None),
        # The rest of Python.
        "to_datetime": s.to_datetime,
        "to_datetime utc": T.from_unix_ms(0, None).to_datetime,
        "to_datetime out of range": EDGE.to_datetime,
        "from_datetime aware": lambda: T.from_datetime(AWARE, None),
        "from_datetime naive": lambda: T.from_datetime(NAIVE, "America/New_York"),
        "from_datetime no name": lambda: T.from_datetime(FIXED, None),
        "from_datetime no zone": lambda: T.from_datetime(NAIVE, None),
        "from_datetime bad zone": lambda: T.from_datetime(AWARE, "Mars/Base"),
        "from_datetime wrong": lambda: T.from_datetime(NAIVE.date(), None),
        "__format__": lambda: format(s, "YYYY-MM-DD HH:mm"),
        "__format__ empty": lambda: format(s, ""),
        "__format__ bad": lambda: format(s, "%"),
        "D __format__ bad": lambda: format(DUR, "HH"),
        "copy": lambda: copy.copy(s),
        "deepcopy": lambda: copy.deepcopy(s),
        "D deepcopy": lambda: copy.deepcopy(DUR),
        "supported_timezones": varneltime.supported_timezones,
    }
    return sorted(calls.items())


CALLS = api_calls()


def run(fn, n):
    for _ in range(n):
        try:
            fn()
        except (ValueError, TypeError, OverflowError):
            pass


def c_heap_bytes():
    """Bytes the C allocator has handed out (glibc's mallinfo2), or None where it is not known."""
    if SANITIZED or not sys.platform.startswith("linux"):
        return None
    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                     "fordblks", "keepcost")]
    try:
        fn = ctypes.CDLL(None).mallinfo2
    except AttributeError:
        return None
    fn.restype = MallInfo2
    info = fn()
    return info.uordblks + info.hblkhd


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_every_call_runs():
    """The table reaches both outcomes: most calls return, and every error path raises."""
    errors = 0
    for name, fn in CALLS:
        try:
            fn()
        except (ValueError, TypeError, OverflowError):
            errors += 1
    assert 40 <= errors < len(CALLS) - 100


@pytest.mark.parametrize("name, fn", CALLS, ids=[name for name, _ in CALLS])
def test_no_growth_per_call(name, fn):
    n = 300 if SANITIZED else 1000
    run(fn, 200)
    rounds = []
    for _ in range(2):
        gc.collect()
        blocks, heap = sys.getallocatedblocks(), c_heap_bytes()
        run(fn, n)
        gc.collect()
        rounds.append((sys.getallocatedblocks() - blocks, None if heap is None else c_heap_bytes() - heap))
    # A leak grows in every round; noise of the interpreter shows in one at most.
    assert min(r[0] for r in rounds) < n // 10, (name, rounds)
    if rounds[0][1] is not None:
        assert min(r[1] for r in rounds) < 8 * n, (name, rounds)


@pytest.mark.skipif(SANITIZED, reason="the sanitizer's allocator keeps freed memory in quarantine")
def test_resident_size_stays_flat():
    for _ in range(2):
        for _, fn in CALLS:
            run(fn, 50)
    gc.collect()
    before = rss_bytes()
    for _ in range(4):
        for _, fn in CALLS:
            run(fn, 250)
    gc.collect()
    # About 150,000 calls: a leak of 16 bytes a call would add more than 2 MB.
    assert rss_bytes() - before < 2 * 1024 * 1024


def test_tracemalloc_shows_no_growth():
    for _, fn in CALLS:
        run(fn, 20)
    tracemalloc.start()
    try:
        for _, fn in CALLS:
            run(fn, 20)
        gc.collect()
        first = tracemalloc.take_snapshot()
        for _, fn in CALLS:
            run(fn, 200)
        gc.collect()
        second = tracemalloc.take_snapshot()
    finally:
        tracemalloc.stop()
    # Whatever a call allocates and keeps is traced to the line of its lambda above.
    mine = [tracemalloc.Filter(True, __file__)]
    growth = [d for d in second.filter_traces(mine).compare_to(first.filter_traces(mine), "lineno") if d.count_diff > 0]
    assert max((d.count_diff for d in growth), default=0) < 50, [str(d) for d in growth[:5]]
    # And in all: 200 more calls of each of ~150 methods, 30,000 calls.
    everything = [tracemalloc.Filter(False, tracemalloc.__file__)]
    total = sum(d.size_diff for d in second.filter_traces(everything).compare_to(first.filter_traces(everything), "filename"))
    assert total < 128 * 1024, total
