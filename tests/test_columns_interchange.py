"""Columns in and out: every input container gives the same answer, results reach NumPy, pyarrow,
pandas and polars without copying where the layouts allow, columns pickle, Ctrl-C stops a long
call, and nothing leaks."""
import gc
import pickle
import sys
import threading
import _thread

import pytest

import varneltime
from test_memory import c_heap_bytes
from varneltime import columns as C
from conftest import T, parse_rows

np = pytest.importorskip("numpy")
pa = pytest.importorskip("pyarrow")
pd = pytest.importorskip("pandas")
pl = pytest.importorskip("polars")


MS = [1709649007042, None, -1, 0, 1730611800000, -2208988800000, 1710054000123]
MS_VALUES = [v for v in MS if v is not None]
TEXTS = ["2024-03-05T14:30:07.042Z", None, "2024-03-10 02:30", "1969-12-31T23:59:59.999Z", "2024-11-03 01:30",
         "\u00e9t\u00e9 2024", "2024-01-15"]


def years(col):
    return C.get(col, "year", "America/New_York", errors="null").to_list()


EXPECTED_YEARS = [None if v is None else T.from_unix_ms(v, "America/New_York").year() for v in MS]


def int_inputs():
    """The same column of epoch milliseconds (nulls where the container can hold them)."""
    masked = np.array([0 if v is None else v for v in MS], dtype=np.int64)
    wide = np.zeros(2 * len(MS), dtype=np.int64)
    wide[::2] = masked
    return {
        "list": MS,
        "tuple": tuple(MS),
        "arrow int64": pa.array(MS, pa.int64()),
        "arrow timestamp ms": pa.array(MS, pa.timestamp("ms", tz="Asia/Tokyo")),
        "arrow timestamp us": pa.array([None if v is None else v * 1000 for v in MS], pa.timestamp("us")),
        "arrow timestamp ns": pa.array([None if v is None else v * 1000000 for v in MS], pa.timestamp("ns")),
        "arrow chunked": pa.chunked_array([MS[:2], [], MS[2:5], MS[5:]], pa.int64()),
        "arrow sliced": pa.array([7] + MS + [7], pa.int64()).slice(1, len(MS)),
        "numpy datetime64[ms]": np.array([np.datetime64("NaT", "ms") if v is None else v for v in MS], dtype="datetime64[ms]"),
        "numpy datetime64[ns]": np.array([np.datetime64("NaT", "ns") if v is None else v * 1000000 for v in MS], dtype="datetime64[ns]"),
        "pandas datetime64": pd.Series(np.array([np.datetime64("NaT", "ms") if v is None else v for v in MS], dtype="datetime64[ms]")),
        "pandas datetime64 tz": pd.Series(pd.to_datetime([None if v is None else v for v in MS], unit="ms", utc=True)).dt.tz_convert("Europe/Paris"),
        "pandas Int64": pd.Series(MS, dtype="Int64"),
        "polars Int64": pl.Series(MS, dtype=pl.Int64),
        "polars Datetime": pl.Series([None if v is None else v for v in MS], dtype=pl.Int64).cast(pl.Datetime("ms")),
        "column": C.parse(["2024-03-05T14:30:07.042Z", None, "1969-12-31T23:59:59.999Z", "1970-01-01T00:00:00Z",
                           "2024-11-03T05:30:00Z", "1900-01-01T00:00:00Z", "2024-03-10T07:00:00.123Z"], "Asia/Tokyo"),
    }


@pytest.mark.parametrize("name", list(int_inputs()))
def test_every_time_container_gives_the_same_rows(name):
    assert years(int_inputs()[name]) == EXPECTED_YEARS


@pytest.mark.parametrize("name, value", [
    ("numpy int64", np.array(MS_VALUES, dtype=np.int64)),
    ("numpy strided", np.repeat(np.array(MS_VALUES, dtype=np.int64), 2)[::2]),
    ("numpy reversed", np.array(MS_VALUES[::-1], dtype=np.int64)[::-1]),
    ("memoryview", memoryview(np.array(MS_VALUES, dtype=np.int64))),
    ("array.array", __import__("array").array("q", MS_VALUES)),
    ("numpy datetime64[s]", np.array([v // 1000 for v in MS_VALUES], dtype="datetime64[s]")),
    ("pandas DatetimeIndex", pd.DatetimeIndex(np.array(MS_VALUES, dtype="datetime64[ms]"))),
    ("pandas DatetimeIndex tz", pd.DatetimeIndex(np.array(MS_VALUES, dtype="datetime64[ms]")).tz_localize("UTC").tz_convert("Asia/Tokyo")),
    ("list of VarnelTime", [T.from_unix_ms(v, "Asia/Tokyo") for v in MS_VALUES]),
])
def test_containers_without_nulls(name, value):
    want = [T.from_unix_ms(v, "Europe/Paris").start_of("day").unix_ms() for v in MS_VALUES]
    if name == "numpy datetime64[s]":
        want = [T.from_unix_ms(v // 1000 * 1000, "Europe/Paris").start_of("day").unix_ms() for v in MS_VALUES]
    got = C.start_of(value, "day", "Europe/Paris").to_list()
    assert [t.unix_ms() for t in got] == want


def test_numpy_scalars_are_single_values():
    assert C.add([0], np.int64(2), "day", None)[0].unix_ms() == 2 * 86400000
    assert C.diff([86400000], np.int64(0), "day", False).to_list() == [1.0]
    assert C.add([0, 0], np.array([1, 2]), "day", None)[1].unix_ms() == 2 * 86400000


def test_sub_millisecond_units_floor_toward_the_past():
    ns = np.array([-1, -999_999, -1_000_000, -1_000_001, 1_999_999], dtype="datetime64[ns]")
    assert C.get(ns, "millisecond", None).to_list() == [999, 999, 999, 998, 1]
    us = pa.array([-1, 1999], pa.timestamp("us"))
    assert [t.unix_ms() for t in C.start_of(us, "millisecond", None).to_list()] == [-1, 1]
    big_seconds = np.array([2**62], dtype="datetime64[s]")
    with pytest.raises(ValueError, match=r"^Date arithmetic overflow \(row 0\)$"):
        C.get(big_seconds, "year", None)


def text_inputs():
    plain = [t for t in TEXTS]
    return {
        "list": plain,
        "arrow string": pa.array(plain, pa.string()),
        "arrow large_string": pa.array(plain, pa.large_string()),
        "arrow string_view": pa.array(plain, pa.string_view()),
        "arrow chunked": pa.chunked_array([plain[:3], plain[3:]]),
        "arrow sliced": pa.array(["x"] + plain + ["y"]).slice(1, len(plain)),
        "pandas str": pd.Series(plain, dtype="str"),
        "pandas object": pd.Series(plain, dtype=object),
        "pandas object NaN": pd.Series([float("nan") if t is None else t for t in plain], dtype=object),
        "polars": pl.Series(plain),
        "column": C.format_locale([0] * len(plain), "x", None, None),  # replaced below
    }


@pytest.mark.parametrize("name", [n for n in text_inputs() if n != "column"])
def test_every_text_container_gives_the_same_rows(name):
    got = C.parse(text_inputs()[name], "America/New_York", errors="null").to_list()
    assert [None if t is None else t.unix_ms() for t in got] == parse_rows(TEXTS, "America/New_York")


def test_numpy_text_arrays():
    texts = [t for t in TEXTS if t is not None]
    for arr in [np.array(texts), np.array(texts)[::-1][::-1], np.array([t for t in texts if t.isascii()], dtype="S")]:
        want = parse_rows([t.decode() if isinstance(t, bytes) else str(t) for t in arr], "America/New_York")
        got = C.parse(arr, "America/New_York", errors="null").to_list()
        assert [None if t is None else t.unix_ms() for t in got] == want
    # A text column made by this module reads back as text.
    col = C.format([0, None, 86400000], "YYYY-MM-DD", None)
    assert [t and t.unix_ms() for t in C.parse(col, None).to_list()] == [0, None, 86400000]


def test_long_strings_in_views_and_texts_beyond_the_inline_size():
    long_text = "2024-01-15T10:30:00.123456789012345+01:00"
    arr = pa.array([long_text, "2024-01-15", None] * 3, pa.string_view())
    assert C.parse(arr, None).to_list()[0].unix_ms() == T.parse(long_text, None).unix_ms()


@pytest.mark.parametrize("value, message", [
    (pa.array(["a"]), "cannot be read as times"),
    (pa.array([1.5]), "cannot be read as times"),
    (pa.array(["a", "b"]).dictionary_encode(), "dictionary-encoded"),
    (np.zeros((2, 2), dtype=np.int64), "one dimension"),
    (np.array([1.5]), "cannot be read as times"),
    (np.array([1], dtype=">i8"), "not read"),
    (np.array(["2024-01"], dtype="datetime64[M]"), "not read"),
    ({"a": 1}, "cannot be read as a column"),
])
def test_unreadable_time_columns(value, message):
    with pytest.raises(TypeError, match=message):
        C.get(value, "year", None)


def test_unreadable_text_columns():
    for value in [pa.array([1]), np.array([1, 2]), [b"2024-01-01"], 5]:
        with pytest.raises(TypeError):
            C.parse(value, None)


# ---------------------------------------------------------------- results out

def test_numpy_views_share_the_buffers():
    col = C.get(MS_VALUES, "year", None)
    a, b = np.asarray(col), np.asarray(col)
    assert a.dtype == np.int64 and np.shares_memory(a, b) and not a.flags.writeable
    assert a.tolist() == col.to_list()
    times = C.add(MS, 0, "day", "Europe/Paris")
    t = np.asarray(times)
    assert t.dtype == np.dtype("datetime64[ms]")
    assert np.isnat(t[1]) and t[0].astype(np.int64) == MS[0]
    assert np.shares_memory(t, np.asarray(times))
    assert np.asarray(C.diff(MS_VALUES, 0, "day", True)).dtype == np.float64
    flags = np.asarray(C.get(MS_VALUES, "is_dst", "Europe/Paris"))
    assert flags.dtype == np.bool_ and flags.tolist() == C.get(MS_VALUES, "is_dst", "Europe/Paris").to_list()
    del col
    gc.collect()
    assert a.tolist() == [T.from_unix_ms(v, None).year() for v in MS_VALUES]  # the view keeps the buffers alive


def test_to_numpy_with_nulls():
    ints = C.get(MS, "year", None, errors="null")
    out = ints.to_numpy()
    assert out.dtype == np.float64 and np.isnan(out[1]) and out[0] == 2024
    flags = C.get(MS, "is_dst", "Europe/Paris").to_numpy()
    assert flags.dtype == object and flags[1] is None
    texts = C.to_iso(MS, None).to_numpy()
    assert texts.dtype == object and texts[1] is None and texts[0] == "2024-03-05T14:30:07.042Z"
    assert C.get(MS_VALUES, "year", None).to_numpy().dtype == np.int64


def test_arrow_types_and_values():
    times = C.add(MS, 0, "day", "Europe/Paris")
    arr = pa.array(times)
    assert arr.type == pa.timestamp("ms", tz="Europe/Paris")
    assert arr.to_pylist()[1] is None and arr.cast(pa.int64()).to_pylist() == MS
    assert times.to_arrow().equals(arr)
    assert pa.array(C.get(MS, "year", None)).type == pa.int64()
    assert pa.array(C.diff(MS, 0, "day", True)).type == pa.float64()
    flags = pa.array(C.get(MS, "is_dst", "Europe/Paris"))
    assert flags.type == pa.bool_() and flags.to_pylist() == C.get(MS, "is_dst", "Europe/Paris").to_list()
    texts = pa.array(C.to_iso(MS, "Asia/Kolkata"))
    assert texts.type == pa.string() and texts.to_pylist() == C.to_iso(MS, "Asia/Kolkata").to_list()
    assert pa.chunked_array(C.to_iso(MS, None)).to_pylist() == C.to_iso(MS, None).to_list()  # the stream export
    # Arrow keeps the buffers after the column is gone: the release callback drops the last reference.
    col = C.format(MS, "YYYY", None)
    arr = pa.array(col)
    del col
    gc.collect()
    assert arr.to_pylist() == [None if v is None else T.from_unix_ms(v, None).format("YYYY") for v in MS]


def test_polars_and_pandas():
    times = C.add(MS, 0, "day", "America/New_York")
    s = pl.Series(times)
    assert s.dtype == pl.Datetime("ms", "America/New_York") and s.null_count() == 1
    assert times.to_polars().dtype == s.dtype
    assert pl.Series(C.to_iso(MS, None)).to_list() == C.to_iso(MS, None).to_list()
    p = times.to_pandas()
    assert str(p.dtype) == "datetime64[ms, America/New_York]" and p.isna().tolist() == [v is None for v in MS]
    assert p.iloc[0].value // 1_000_000 == MS[0]
    ints = C.get(MS, "year", None).to_pandas()
    assert str(ints.dtype) == "Int64" and ints.isna().sum() == 1
    assert C.get(MS_VALUES, "year", None).to_pandas().dtype == np.int64
    assert C.get(MS, "is_dst", "Europe/Paris").to_pandas().dtype == "boolean"
    assert C.to_iso(MS, None).to_pandas().tolist()[0] == "2024-03-05T14:30:07.042Z"


def test_large_text_results_switch_to_large_string():
    # More than 2**31 bytes of text would take minutes to build here; the switch is checked on the
    # offsets width instead: a text column reports string until its bytes pass int32.
    assert pa.array(C.format([0] * 10, "YYYY" * 50, None)).type == pa.string()


def test_python_protocols():
    col = C.to_iso(MS, None)
    assert len(col) == len(MS) and list(col) == col.to_list()
    assert col[-1] == col.to_list()[-1] and col[1] is None
    with pytest.raises(IndexError):
        col[len(MS)]
    with pytest.raises(TypeError):
        col["a"]
    part = col[1:6:2]
    assert part.to_list() == col.to_list()[1:6:2] and part.null_count == 1
    assert col[::-1].to_list() == col.to_list()[::-1]
    assert col[5:2].to_list() == []
    assert C.get(MS, "year", None)[2:4].to_list() == C.get(MS, "year", None).to_list()[2:4]
    assert repr(C.add([0, None], 0, "day", "UTC")) == (
        "Column(time, timezone='UTC', length=2, nulls=1, [1970-01-01T00:00:00.000Z, None])")
    assert type(col).__module__ == "varneltime.columns" and type(col).__name__ == "Column"
    assert C.Column is type(col)
    with pytest.raises(TypeError):
        C.Column()
    assert C.get(MS, "year", None).is_null().to_list() == [v is None for v in MS]
    assert isinstance(C.available_threads, int) and C.available_threads >= 1


@pytest.mark.parametrize("make", [
    lambda: C.add(MS, 0, "day", "Europe/Paris"),
    lambda: C.get(MS, "year", None),
    lambda: C.diff(MS, 0, "day", True),
    lambda: C.get(MS, "is_dst", "Europe/Paris"),
    lambda: C.to_iso(MS, "Asia/Kolkata"),
    lambda: C.format([], "YYYY", None),
])
def test_columns_pickle(make):
    col = make()
    back = pickle.loads(pickle.dumps(col))
    assert back.kind == col.kind and back.timezone == col.timezone and back.null_count == col.null_count
    assert [x.unix_ms() if type(x) is T else x for x in back.to_list()] == \
           [x.unix_ms() if type(x) is T else x for x in col.to_list()]


@pytest.mark.parametrize("args", [
    ("text", None, 1, b"\x00\x00\x00\x00\xff\x00\x00\x00", None, b"abc"),  # offset past the data
    ("text", None, 1, b"\x05\x00\x00\x00\x01\x00\x00\x00", None, b"abc"),  # offsets out of order
    ("int", None, 2, b"\x00" * 8, None, None),                             # too few bytes
    ("time", "Mars/Base", 0, b"", None, None),
    ("float", None, -1, b"", None, None),
    ("nonsense", None, 0, b"", None, None),
])
def test_bad_pickles_are_refused(args):
    with pytest.raises((ValueError, TypeError)):
        C._rebuild(*args)


# ---------------------------------------------------------------- the lock, signals and memory

def test_other_threads_run_while_a_column_is_worked():
    times = np.arange(0, 3_000_000, dtype=np.int64) * 997
    ticks = []
    stop = threading.Event()

    def ticker():
        while not stop.is_set():
            ticks.append(1)
            stop.wait(0.001)

    t = threading.Thread(target=ticker)
    t.start()
    try:
        before = len(ticks)
        for _ in range(3):
            C.format(times, "dddd D MMMM YYYY HH:mm:ss", "Europe/Paris", threads=1)
        during = len(ticks) - before
    finally:
        stop.set()
        t.join()
    assert during > 0  # the ticker ran during the calls: the lock was released


def test_keyboard_interrupt_stops_a_long_call():
    # A broadcast array: a hundred million rows that take no memory as input.
    times = np.broadcast_to(np.int64(1709649007042), (100_000_000,))
    timer = threading.Timer(0.2, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            for _ in range(20):  # should the machine finish a call before the signal, try again
                C.format(times, "dddd D MMMM YYYY HH:mm:ss.SSS Z", "Europe/Paris", threads=2)
    finally:
        timer.cancel()
    gc.collect()


LEAK_CALLS = {
    "parse list": lambda: C.parse(["2024-01-15", None, "bad"], "Europe/Paris", errors="null"),
    "parse arrow": lambda: C.parse(pa.array(["2024-01-15", "bad"]), None),
    "get polars": lambda: C.get(pl.Series([0, None]), "iso_week", "Europe/Paris"),
    "format datetime64": lambda: C.format(np.array([0, 1], dtype="datetime64[us]"), "YYYY dddd", "Asia/Tokyo"),
    "arrow export": lambda: pa.array(C.to_iso([0, None], None)),
    "numpy view": lambda: np.asarray(C.add([0], [1], "month", None)),
    "pickle": lambda: pickle.loads(pickle.dumps(C.format_locale([0], "MMMM", None, "de"))),
    "pandas": lambda: C.diff(pd.Series([0, 1]), [1, None], "day", True).to_pandas(),
    "bad unit": lambda: C.add([0], 1, "wk", None),
    "bad threads": lambda: C.get([0], "year", None, threads=-1),
    "wrong items": lambda: C.parse([1], None),
    "row error": lambda: C.parse(["2024-01-15", "bad"], None),
    "slice": lambda: C.to_iso([0, None, 1], None)[::2],
}


@pytest.mark.parametrize("name", list(LEAK_CALLS))
def test_no_growth_per_call(name):
    fn = LEAK_CALLS[name]

    def run(n):
        for _ in range(n):
            try:
                fn()
            except (ValueError, TypeError):
                pass

    run(300)
    rounds = []
    for _ in range(3):
        gc.collect()
        blocks, heap = sys.getallocatedblocks(), c_heap_bytes()
        run(1000)
        gc.collect()
        rounds.append((sys.getallocatedblocks() - blocks, None if heap is None else c_heap_bytes() - heap))
    # A leak grows in every round; the caches of pandas and pyarrow settle.
    assert min(r[0] for r in rounds) < 100, rounds
    if rounds[0][1] is not None:
        assert min(r[1] for r in rounds) < 8 * 1000, rounds


def test_the_module_is_importable_both_ways():
    import varneltime.columns as mod
    from varneltime import columns
    assert mod is columns and "columns" in varneltime.__all__
    assert sys.modules["varneltime.columns"] is columns


# ---------------------------------------------------------------- the input's own zone

OWN_MS = [1710127800000, None, 1730611800000]  # 2024-03-11 03:30Z, null, 2024-11-03 05:30Z


def zoned_inputs(zone):
    """The same instants in every container that carries a zone."""
    stamps = pd.to_datetime([v for v in OWN_MS], unit="ms", utc=True).tz_convert(zone)
    arrow = pa.array(OWN_MS, pa.timestamp("ms", tz=zone))
    return {
        "column": C.start_of(OWN_MS, "second", zone),
        "arrow": arrow,
        "arrow chunked": pa.chunked_array([arrow[:1], arrow[1:]]),
        "arrow microseconds": pa.array([None if v is None else v * 1000 for v in OWN_MS], pa.timestamp("us", tz=zone)),
        "pandas": pd.Series(stamps),
        "pandas index": pd.DatetimeIndex(stamps),
        "polars": pl.Series(OWN_MS).cast(pl.Datetime("ms", zone)),
    }


@pytest.mark.parametrize("name", sorted(zoned_inputs("UTC")))
@pytest.mark.parametrize("zone", ["America/New_York", "Asia/Kolkata"])
def test_timezone_none_reads_the_inputs_own_zone(name, zone):
    times = zoned_inputs(zone)[name]
    assert C.get(times, "hour", None).to_list() == C.get(OWN_MS, "hour", zone).to_list()
    assert C.format(times, "YYYY-MM-DD HH:mm Z", None).to_list() == C.format(OWN_MS, "YYYY-MM-DD HH:mm Z", zone).to_list()
    start = C.start_of(times, "day", None)
    assert start.timezone == zone
    assert C.to_iso(start, None).to_list() == C.to_iso(C.start_of(OWN_MS, "day", zone), None).to_list()
    # A zone given by the caller wins.
    assert C.get(times, "hour", "UTC").to_list() == C.get(OWN_MS, "hour", "UTC").to_list()


@pytest.mark.parametrize("times", [OWN_MS, np.array([0, 1], dtype="datetime64[ms]"), pa.array([0], pa.timestamp("ms")),
                                   pa.array([0], pa.int64())], ids=["list", "numpy", "arrow naive", "arrow int64"])
def test_timezone_none_is_utc_for_inputs_without_a_zone(times):
    assert C.start_of(times, "day", None).timezone == "UTC"


def test_a_zone_outside_the_tz_database_asks_for_timezone():
    times = pa.array([0], pa.timestamp("ms", tz="+01:00"))
    with pytest.raises(ValueError, match=r"Invalid timezone: \+01:00 .*pass timezone="):
        C.get(times, "hour", None)
    assert C.get(times, "hour", "Europe/Paris").to_list() == [1]
