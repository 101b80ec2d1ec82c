"""varneltime.columns against the scalar methods: row i of every column function is what the
VarnelTime method of the same name gives for row i (with times read as from_unix_ms), a failing
row raises the scalar message plus " (row N)" or becomes null, and the answer is the same for
every input container and every thread count."""
import inspect
import datetime
import random

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from varneltime import columns as C
from conftest import MAX_MS, MIN_MS, T


# Zones of every kind: fixed, ordinary daylight saving, a skipped day (Apia), a
# half-hour shift (Lord Howe), negative daylight saving (Dublin), odd local mean
# time offsets (Monrovia), far-future footer rules (New York).
ZONES = ["UTC", "Europe/Paris", "America/New_York", "Pacific/Apia", "Australia/Lord_Howe", "Europe/Dublin",
         "Africa/Monrovia", "Asia/Kolkata", "America/St_Johns"]


def outcome(fn):
    try:
        return ("ok", fn())
    except ValueError as e:
        return ("error", str(e))


def plain(v):
    """A comparable form of a row or scalar result."""
    if type(v) is T:
        return v.unix_ms()
    return v


def interesting_times(seed, n):
    """Random instants over the whole range, around the present and near transitions, with the
    ends of the range and a few just outside it."""
    rng = random.Random(seed)
    out = []
    for _ in range(n):
        r = rng.random()
        if r < 0.4:
            out.append(rng.randint(-2208988800000, 4102444800000))  # 1900 .. 2100
        elif r < 0.55:
            out.append(rng.randint(MIN_MS, MAX_MS))
        elif r < 0.8:
            # Around the changes of 2024 in New York and Paris, and Apia's lost day.
            base = rng.choice([1710054000000, 1730613600000, 1711846800000, 1729990800000, 1325239200000])
            out.append(base + rng.randint(-4, 4) * 1800000 + rng.randint(-1000, 1000))
        else:
            out.append(rng.choice([MIN_MS, MAX_MS, MIN_MS - 1, MAX_MS + 1, 0, -1, 2**62, -(2**62)]))
    return out


TIMES = interesting_times(1, 400) + [None, None]
random.Random(2).shuffle(TIMES)


def scalar_rows(times, zone, method):
    return [None if ms is None else outcome(lambda ms=ms: plain(method(T.from_unix_ms(ms, zone)))) for ms in times]


def check_against_scalar(column_fn, times, expected, label=""):
    """errors='null' gives every scalar answer and a null for every scalar error; errors='raise'
    raises the first scalar error with its row, or gives the same column."""
    got = [plain(v) for v in column_fn(errors="null").to_list()]
    want = [None if e is None or e[0] == "error" else e[1] for e in expected]
    assert got == want, label
    first = next((i for i, e in enumerate(expected) if e is not None and e[0] == "error"), None)
    if first is None:
        assert [plain(v) for v in column_fn(errors="raise").to_list()] == want
    else:
        with pytest.raises(ValueError) as info:
            column_fn(errors="raise")
        assert str(info.value) == f"{expected[first][1]} (row {first})", label
        assert type(info.value) is ValueError


GET_FIELDS = ["millisecond", "second", "minute", "hour", "day", "date", "month", "quarter", "year", " Month ", "M",
              "weekday", "day_of_year", "iso_week", "iso_week_year", "iso_weekday", "week", "utc_offset", "is_dst"]
SCALAR_READING = {"day_of_year": "day_of_year", "iso_week": "iso_week", "iso_week_year": "iso_week_year",
                  "iso_weekday": "iso_weekday", "week": "week", "utc_offset": "utc_offset", "is_dst": "is_dst"}


def scalar_get(field):
    if field in SCALAR_READING:
        return lambda t: getattr(t, SCALAR_READING[field])()
    return lambda t: t.get(field)


@pytest.mark.parametrize("zone", ZONES)
@pytest.mark.parametrize("field", GET_FIELDS)
def test_get_equals_scalar(zone, field):
    expected = scalar_rows(TIMES, zone, scalar_get(field))
    check_against_scalar(lambda **kw: C.get(TIMES, field, zone, **kw), TIMES, expected, (zone, field))


# Rows in time order, as columns of logs mostly are (the readers keep the zone's
# stretch of history from one row to the next): a walk through decades of
# clock changes reads as the scalar methods read it.
WALK = list(range(-157766400000, 1893456000000, 29 * 3600_000 + 17 * 60_000 + 1_001))  # 1965 .. 2030


@pytest.mark.parametrize("zone", ["Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Africa/Monrovia"])
def test_readings_of_rows_in_time_order_equal_scalar(zone):
    values = [T.from_unix_ms(ms, zone) for ms in WALK]
    assert C.get(WALK, "utc_offset", zone).to_list() == [v.utc_offset() for v in values]
    assert C.get(WALK, "hour", zone).to_list() == [v.hour() for v in values]
    assert C.to_iso(WALK, zone).to_list() == [v.to_iso() for v in values]
    assert C.format(WALK, "YYYY-MM-DD HH:mm:ss", zone).to_list() == [v.format("YYYY-MM-DD HH:mm:ss") for v in values]


ARITH = [(1, "month"), (-13, "month"), (1, "day"), (7, "week"), (1, "quarter"), (-2, "year"), (3, "hour"),
         (-90, "minute"), (1, "millisecond"), (0, "year"), (2 * 10**18, "week"), (-(2**63), "day")]


@pytest.mark.parametrize("zone", ZONES)
@pytest.mark.parametrize("amount, unit", ARITH)
def test_add_and_subtract_equal_scalar(zone, amount, unit):
    added = scalar_rows(TIMES, zone, lambda t: t.add(amount, unit))
    check_against_scalar(lambda **kw: C.add(TIMES, amount, unit, zone, **kw), TIMES, added, (zone, amount, unit))
    subtracted = scalar_rows(TIMES, zone, lambda t: t.subtract(amount, unit))
    check_against_scalar(lambda **kw: C.subtract(TIMES, amount, unit, zone, **kw), TIMES, subtracted)


@pytest.mark.parametrize("zone", ["Europe/Paris", "Pacific/Apia"])
def test_add_with_an_amount_column(zone):
    rng = random.Random(3)
    amounts = [rng.choice([None, 0, 1, -1, 12, -400, 2**40, -(2**63)]) for _ in TIMES]
    for unit in ["day", "month", "hour"]:
        expected = [None if ms is None or a is None else outcome(lambda ms=ms, a=a: T.from_unix_ms(ms, zone).subtract(a, unit).unix_ms())
                    for ms, a in zip(TIMES, amounts)]
        check_against_scalar(lambda **kw: C.subtract(TIMES, amounts, unit, zone, **kw), TIMES, expected, unit)


UNITS = ["millisecond", "second", "minute", "hour", "day", "week", "month", "quarter", "year"]


@pytest.mark.parametrize("zone", ZONES)
@pytest.mark.parametrize("unit", UNITS)
def test_start_and_end_of_equal_scalar(zone, unit):
    check_against_scalar(lambda **kw: C.start_of(TIMES, unit, zone, **kw), TIMES,
                         scalar_rows(TIMES, zone, lambda t: t.start_of(unit)), (zone, unit))
    check_against_scalar(lambda **kw: C.end_of(TIMES, unit, zone, **kw), TIMES,
                         scalar_rows(TIMES, zone, lambda t: t.end_of(unit)), (zone, unit))


@pytest.mark.parametrize("unit", UNITS)
@pytest.mark.parametrize("as_float", [True, False, None])
def test_diff_equals_scalar(unit, as_float):
    others = list(reversed(TIMES))
    expected = []
    for a, b in zip(TIMES, others):
        if a is None or b is None:
            expected.append(None)
            continue
        expected.append(outcome(lambda a=a, b=b: T.from_unix_ms(a, None).diff(T.from_unix_ms(b, None), unit, as_float)))
    check_against_scalar(lambda **kw: C.diff(TIMES, others, unit, as_float, **kw), TIMES, expected, unit)
    one = T.from_unix_ms(1709649007042, "Asia/Tokyo")
    expected = [None if a is None else outcome(lambda a=a: T.from_unix_ms(a, None).diff(one, unit, as_float)) for a in TIMES]
    check_against_scalar(lambda **kw: C.diff(TIMES, 1709649007042, unit, as_float, **kw), TIMES, expected)
    check_against_scalar(lambda **kw: C.diff(TIMES, one, unit, as_float, **kw), TIMES, expected)


def test_diff_keeps_the_sign_of_a_negative_zero():
    got = C.diff([0], 30 * 60000, "hour", False).to_list()
    assert str(got[0]) == "-0.0"


FORMATS = ["YYYY-MM-DD HH:mm:ss.SSS", "YYYY-MM-DDTHH:mm:ssZ", "dddd, MMMM DD YYYY hh:mm A ZZ", "YY %j %e %u %w %F %T",
           "[at] a", "", "%% x", "MMMMM YYYYY"]


@pytest.mark.parametrize("zone", ZONES)
def test_format_and_to_iso_equal_scalar(zone):
    for pattern in FORMATS:
        check_against_scalar(lambda **kw: C.format(TIMES, pattern, zone, **kw), TIMES,
                             scalar_rows(TIMES, zone, lambda t: t.format(pattern)), (zone, pattern))
    check_against_scalar(lambda **kw: C.to_iso(TIMES, zone, **kw), TIMES, scalar_rows(TIMES, zone, lambda t: t.to_iso()))


LOCALE_PATTERNS = ["dddd D MMMM YYYY [at] h:mm:ss A", "YYYY-MM-DD HH:mm:ss.SSS ZZ Z", "ddd, D MMM YY", "Do Q x",
                   "[unclosed", ""]


@pytest.mark.parametrize("zone", ["UTC", "Europe/Paris", "Africa/Monrovia", "Pacific/Apia"])
@pytest.mark.parametrize("locale", ["en", "fr", "de", " pt-BR ", None])
def test_format_locale_equals_scalar(zone, locale):
    for pattern in LOCALE_PATTERNS:
        check_against_scalar(lambda **kw: C.format_locale(TIMES, pattern, zone, locale, **kw), TIMES,
                             scalar_rows(TIMES, zone, lambda t: t.format_locale(pattern, locale)), (zone, pattern))


def some_texts(seed, n):
    rng = random.Random(seed)
    pieces = ["2024-01-15T10:30:00Z", "2024-01-15t10:30:00.5z", "2024-03-10 02:30", "2024-11-03T01:30:00",
              "2011-12-30 12:00", "2024-1-5", " 2024-01-15", "2024-01-15 ", "+12345-06-01", "12345-06-01",
              "2024-02-30", "2024-01-15T10:30:00.123456789+01:00", "2024-01-15T10:30:00\u221205:00", "bad", "",
              "2024-01-15T10:30:00.5", "1969-12-31T23:59:59.999Z", "2024-01-15   10:30", "\u00e9t\u00e9", None]
    out = [rng.choice(pieces) for _ in range(n)]
    for _ in range(n // 2):
        ms = rng.randint(-62135596800000, 253402300799999)
        out.append(T.from_unix_ms(ms, rng.choice(ZONES)).format(rng.choice(
            ["YYYY-MM-DDTHH:mm:ss.SSSZ", "YYYY-MM-DD HH:mm:ss", "YYYY-MM-DD HH:mm:ss.SSS", "YYYY-MM-DD"])))
    rng.shuffle(out)
    return out


TEXTS = some_texts(4, 300)


@pytest.mark.parametrize("zone", ZONES)
def test_parse_equals_scalar(zone):
    expected = [None if s is None else outcome(lambda s=s: T.parse(s, zone).unix_ms()) for s in TEXTS]
    check_against_scalar(lambda **kw: C.parse(TEXTS, zone, **kw), TEXTS, expected, zone)


def clock_changes(zone):
    """The instants (to the second) where the zone's offset changes, 1890 to 2110 (at most 400)."""
    changes, ms, step = [], -2524521600000, 86400000 * 7  # 1890, by weeks
    off = T.from_unix_ms(ms, zone).utc_offset()
    while ms < 4417977600000 and len(changes) < 400:  # 2110
        ms += step
        if T.from_unix_ms(ms, zone).utc_offset() != off:
            lo, hi = ms - step, ms  # the change lies in (lo, hi]: find its instant
            while hi - lo > 1000:
                mid = (lo + hi) // 2
                lo, hi = (mid, hi) if T.from_unix_ms(mid, zone).utc_offset() == off else (lo, mid)
            changes.append(hi)
            off = T.from_unix_ms(ms, zone).utc_offset()
    return changes


def long_text_column(zone, seed):
    """Over 8192 texts of the everyday fixed-width shapes (the long-column readers take those),
    naive ones on a half-hour grid around every clock change of the zone from 1890 to 2110 and
    in years 0001-9999, and a few rows of other shapes or damaged."""
    rng = random.Random(seed)
    changes = clock_changes(zone)
    instants = [c + k * 600000 for c in changes for k in range(-30, 30, 3)]
    instants += [rng.randint(-62135596800000, 253402300799999) for _ in range(2000)]
    instants += [rng.randint(-2240524800000, 4449513600000) for _ in range(2000)]
    naive_in = [zone, "UTC", "Asia/Kolkata"]
    texts = []
    for i, ms in enumerate(instants):
        t = T.from_unix_ms(ms, naive_in[i % 3])
        texts.append(t.format(["YYYY-MM-DD HH:mm:ss", "YYYY-MM-DDTHH:mm:ss.SSS"][i % 2]))
    for ms in instants[::4]:
        t = T.from_unix_ms(ms, rng.choice(ZONES))
        texts.append(t.format(rng.choice(["YYYY-MM-DDTHH:mm:ssZ", "YYYY-MM-DDTHH:mm:ss.SSSZ"])))
        texts.append(T.from_unix_ms(ms, "UTC").format(rng.choice(["YYYY-MM-DDTHH:mm:ss", "YYYY-MM-DD HH:mm:ss.SSS"])) + "Z")
    while len(texts) < 9000:
        texts.append(T.from_unix_ms(rng.randint(946684800000, 1893456000000), zone).format("YYYY-MM-DD HH:mm:ss"))
    odd = ["2024-13-01 00:00:00", "2024-02-30 10:00:00", "2024-03-10t02:30:00", "2024-03-10 02:30:60",
           "2024-03-10 24:00:00", "2024-03-10 02:30:0x", "2024-03-10T02:30:00+24:00", "2024-03-10T02:30:00.5Z"]
    for k, o in enumerate(odd):
        texts.insert(rng.randrange(len(texts)), o)
    return texts


@pytest.mark.parametrize("zone", ZONES)
def test_parse_of_long_columns_of_everyday_shapes_equals_scalar(zone):
    pa = pytest.importorskip("pyarrow")
    texts = long_text_column(zone, 7)
    expected = [outcome(lambda s=s: T.parse(s, zone).unix_ms()) for s in texts]
    want = [None if e[0] == "error" else e[1] for e in expected]
    assert any(e[0] == "error" for e in expected)
    mixed = texts[:]
    random.Random(8).shuffle(mixed)
    want_mixed = [None if e[0] == "error" else e[1] for e in
                  (outcome(lambda s=s: T.parse(s, zone).unix_ms()) for s in mixed)]
    for kind in [None, pa.string(), pa.large_string()]:
        for rows, w in [(texts, want), (mixed, want_mixed)]:
            col = rows if kind is None else pa.array(rows, kind)
            for threads in [1, 2]:
                got = C.parse(col, zone, errors="null", threads=threads).to_list()
                assert [plain(v) for v in got] == w, (kind, threads)


@pytest.mark.parametrize("pattern", ["YYYY-MM-DD HH:mm:ss", "YYYY-MM-DDTHH:mm:ss.SSS", "YYYY-MM-DDTHH:mm:ss[Z]",
                                     "YYYY-MM-DDTHH:mm:ss.SSS[Z]", "YYYY-MM-DDTHH:mm:ssZ", "YYYY-MM-DDTHH:mm:ss.SSSZ"])
def test_parse_of_long_columns_of_one_shape_equals_scalar(pattern):
    # A column of one shape is read four rows at a time: fours with a time in a gap or an overlap,
    # a year outside 1900-2099, a damaged text or a text of another length among them.
    pa = pytest.importorskip("pyarrow")
    zone = "America/New_York"
    rng = random.Random(11)
    instants = [c + k * 600000 for c in clock_changes(zone) for k in range(-12, 12)]
    instants += [rng.randint(-2524521600000, 4417977600000) for _ in range(3000)]
    instants += [rng.randint(-62135596800000, 253402300799999) for _ in range(300)]
    rng.shuffle(instants)
    in_utc = "[Z]" in pattern
    texts = [T.from_unix_ms(ms, "UTC" if in_utc else zone).format(pattern) for ms in instants]
    for k in range(0, len(texts), 97):
        t = texts[k]
        at = rng.randrange(len(t))
        texts[k] = t[:at] + rng.choice("x9-: ") + t[at + 1:] if k % 2 else t[:-1]
    expected = [outcome(lambda s=s: T.parse(s, zone).unix_ms()) for s in texts]
    want = [None if e[0] == "error" else e[1] for e in expected]
    first = next(k for k, e in enumerate(expected) if e[0] == "error")
    for kind in [pa.string(), pa.large_string()]:
        col = pa.array(texts, kind)
        for threads in [1, 2]:
            got = C.parse(col, zone, errors="null", threads=threads).to_list()
            assert [plain(v) for v in got] == want, (kind, threads)
            with pytest.raises(ValueError) as info:
                C.parse(col, zone, threads=threads)
            assert str(info.value) == f"{expected[first][1]} (row {first})"


@pytest.mark.parametrize("zone", ZONES)
def test_readings_of_long_columns_equal_scalar(zone):
    # Long columns read the zone's history through a table of their own: instants around every
    # clock change, just outside the table's years (1901-2106), and far away.
    rng = random.Random(9)
    times = [c + d for c in clock_changes(zone) for d in (-3600001, -1, 0, 1, 1799999)]
    times += [rng.randint(-2240524800000, 4449513600000) for _ in range(6000)]
    times += [rng.randint(-62135596800000, 253402300799999) for _ in range(1000)]
    times += [-2147483648000 + d for d in (-1, 0, 1)] + [4294967296000 + d for d in (-1, 0, 1)]
    times += [rng.randint(946684800000, 1893456000000) for _ in range(max(0, 9000 - len(times)))]
    rng.shuffle(times)
    pattern = "YYYY-MM-DD HH:mm:ss.SSS Z"
    assert C.format(times, pattern, zone).to_list() == [T.from_unix_ms(ms, zone).format(pattern) for ms in times]
    assert C.to_iso(times, zone, threads=2).to_list() == [T.from_unix_ms(ms, zone).to_iso() for ms in times]
    assert C.format_locale(times, "LLLL", zone, "fr").to_list() == [
        T.from_unix_ms(ms, zone).format_locale("LLLL", "fr") for ms in times]
    for field in ["hour", "year", "date"]:
        assert C.get(times, field, zone).to_list() == [T.from_unix_ms(ms, zone).get(field) for ms in times]
    for reading in ["day_of_year", "iso_week", "iso_week_year", "iso_weekday", "week", "utc_offset", "is_dst"]:
        assert C.get(times, reading, zone).to_list() == [getattr(T.from_unix_ms(ms, zone), reading)() for ms in times]
    # Arithmetic reads the history and resolves wall-clock times through the tables as well.
    for name, column, scalar in [
            ("add month", lambda **kw: C.add(times, 1, "month", zone, **kw), lambda t: t.add(1, "month")),
            ("subtract day", lambda **kw: C.subtract(times, 1, "day", zone, **kw), lambda t: t.subtract(1, "day")),
            ("add 7 hours", lambda **kw: C.add(times, 7, "hour", zone, **kw), lambda t: t.add(7, "hour")),
            ("start of day", lambda **kw: C.start_of(times, "day", zone, **kw), lambda t: t.start_of("day")),
            ("start of hour", lambda **kw: C.start_of(times, "hour", zone, **kw), lambda t: t.start_of("hour")),
            ("end of month", lambda **kw: C.end_of(times, "month", zone, **kw), lambda t: t.end_of("month")),
            ("end of day", lambda **kw: C.end_of(times, "day", zone, **kw), lambda t: t.end_of("day"))]:
        want = [outcome(lambda ms=ms: plain(scalar(T.from_unix_ms(ms, zone)))) for ms in times]
        got = [plain(v) for v in column(errors="null", threads=2).to_list()]
        assert got == [None if w[0] == "error" else w[1] for w in want], name


PARSE_PATTERNS = [("YYYY-MM-DD HH:mm:ss.SSS", "2024-03-05 14:30:07.042"), ("YYYY-MM-DDTHH:mm:ssZ", "2024-03-05T14:30:00+05:30"),
                  ("DD/MM/YYYY", "05/03/2024"), ("YYYY-MM-DD hh:mm", "2024-03-05 02:30"), ("DD MMMM YY", "05 march 24"),
                  ("YYYY-MM-DD HH:mm", "2024-03-10 02:30")]


@pytest.mark.parametrize("zone", ["UTC", "America/New_York", "Pacific/Apia"])
@pytest.mark.parametrize("pattern, sample", PARSE_PATTERNS)
def test_parse_format_equals_scalar(zone, pattern, sample):
    texts = [sample, None, "bad", sample + " extra", "2011-12-30 12:00"] + TEXTS[:40]
    expected = [None if s is None else outcome(lambda s=s: T.parse_format(s, pattern, zone).unix_ms()) for s in texts]
    check_against_scalar(lambda **kw: C.parse_format(texts, pattern, zone, **kw), texts, expected, pattern)


@pytest.mark.parametrize("pattern, zone", [("DD/MMM/YYYY:HH:mm:ss ZZ", "UTC"), ("DD/MM/YYYY HH:mm", "America/New_York"),
                                           ("ddd, DD MMM YYYY HH:mm:ss Z", "Europe/Paris"),
                                           ("MMMM DD YYYY hh:mm:ss.SSS a", "Australia/Lord_Howe")])
def test_parse_format_of_long_columns_equals_scalar(pattern, zone):
    # Long columns of one pattern are read by its fixed-width layouts: times around every clock
    # change, offsets of both forms, names of every length, damaged and shortened texts and nulls
    # among them, in every text layout (and without nulls).
    pa = pytest.importorskip("pyarrow")
    rng = random.Random(12)
    instants = [c + k * 600000 for c in clock_changes(zone) for k in range(-12, 12)]
    instants += [rng.randint(-2524521600000, 4417977600000) for _ in range(6000)]
    rng.shuffle(instants)
    texts = [T.from_unix_ms(ms, rng.choice(ZONES)).format(pattern.replace("ZZ", rng.choice(["Z", "ZZ"])))
             for ms in instants]
    for k in range(0, len(texts), 97):
        t = texts[k]
        at = rng.randrange(len(t))
        texts[k] = t[:at] + rng.choice("x9-: ") + t[at + 1:] if k % 2 else t[:-1]
    for k in range(5, len(texts), 89):
        texts[k] = None
    expected = [("ok", None) if s is None else outcome(lambda s=s: T.parse_format(s, pattern, zone).unix_ms())
                for s in texts]
    want = [None if e[0] == "error" else e[1] for e in expected]
    first = next(k for k, e in enumerate(expected) if e[0] == "error")
    if pattern.startswith("DD/MMM"):
        # The standard library reads the web-server form too.
        for s, w in zip(texts, want):
            if s is None:
                continue
            try:
                d = datetime.datetime.strptime(s, "%d/%b/%Y:%H:%M:%S %z")
            except ValueError:
                continue
            assert w == round(d.timestamp() * 1000), s
    plain_texts = [t for t in texts if t is not None]
    plain_want = [w for t, w in zip(texts, want) if t is not None]
    assert [plain(v) for v in C.parse_format(pa.array(plain_texts), pattern, zone, errors="null").to_list()] == plain_want
    for col in [texts, pa.array(texts, pa.string()), pa.array(texts, pa.large_string()),
                pa.array(texts, pa.string_view())]:
        for threads in [1, 2]:
            got = C.parse_format(col, pattern, zone, errors="null", threads=threads).to_list()
            assert [plain(v) for v in got] == want, (type(col), threads)
            with pytest.raises(ValueError) as info:
                C.parse_format(col, pattern, zone, threads=threads)
            assert str(info.value) == f"{expected[first][1]} (row {first})"


def test_large_results_in_memory_of_freed_ones():
    # Results of 4 MiB and more are mapped apart and, once freed, kept for the next call to write
    # again: every row is written anew (checked against pieces too small to be kept).
    times = list(range(-2_000_000_000_000, 2_000_000_000_000, 4_000_000_001))[:700_000]
    for pattern in ["YYYY-MM-DD HH:mm", "DD/MM/YY"]:
        col = C.format(times, pattern, "Europe/Paris")
        pieces = [C.format(times[k:k + 50_000], pattern, "Europe/Paris").to_list() for k in range(0, len(times), 50_000)]
        assert col.to_list() == [v for p in pieces for v in p]
        del col
    for amount in [1, -3]:
        col = C.add(times, amount, "day", "Europe/Paris")
        assert [plain(v) for v in col.to_list()[::997]] == [
            plain(T.from_unix_ms(ms, "Europe/Paris").add(amount, "day")) for ms in times[::997]]
        del col


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(times=st.lists(st.one_of(st.none(), st.integers(MIN_MS - 10, MAX_MS + 10)), max_size=60),
       zone=st.sampled_from(ZONES), unit=st.sampled_from(UNITS), threads=st.sampled_from([1, 2, 3, None]))
def test_property_start_of_and_add_equal_scalar(times, zone, unit, threads):
    for fn, method in [(lambda **kw: C.start_of(times, unit, zone, threads=threads, **kw), lambda t: t.start_of(unit)),
                       (lambda **kw: C.add(times, 1, unit, zone, threads=threads, **kw), lambda t: t.add(1, unit))]:
        check_against_scalar(fn, times, scalar_rows(times, zone, method))


def test_times_names_the_zone_of_the_result():
    col = C.add([0], 1, "day", " Asia/Tokyo ")
    assert col.kind == "time" and col.timezone == "Asia/Tokyo"
    assert col[0].timezone() == "Asia/Tokyo"
    assert C.parse(["2024-01-15"], "z").timezone == "UTC"
    assert C.get([0], "year", "UTC").timezone is None


@pytest.mark.parametrize("n", [0, 1])
def test_empty_and_one_row(n):
    times = [1709649007042] * n
    for col in [C.parse(["2024-01-15"] * n, None), C.get(times, "year", None), C.format(times, "YYYY", None),
                C.add(times, 1, "month", None), C.diff(times, times, "day", True), C.to_iso(times, None),
                C.format_locale(times, "MMMM", None, "fr")]:
        assert len(col) == n and col.null_count == 0
        assert len(col.to_list()) == n


# ---------------------------------------------------------------- errors

@pytest.mark.parametrize("call, message", [
    (lambda: C.parse([], "Nowhere/City"), "Invalid timezone: Nowhere/City"),
    (lambda: C.get([], "fortnight", None),
     "Invalid field: fortnight. Use one of: millisecond, second, minute, hour, day, date, month, quarter, year"),
    (lambda: C.add([], 1, "wk", None),
     "Invalid unit: wk. Use one of: millisecond, second, minute, hour, day, week, month, quarter, year"),
    (lambda: C.start_of(["not even read"], " fortnight", None),
     "Invalid unit:  fortnight. Use one of: millisecond, second, minute, hour, day, week, month, quarter, year"),
    (lambda: C.format_locale([], "YYYY", None, "en_US"), "Invalid locale: en_US"),
    (lambda: C.format([], "%q", None), 'Invalid format pattern: %q (unknown directive "%q")'),
    (lambda: C.parse_format([], "YYYY %", None), 'Invalid format pattern: YYYY % (unfinished directive "%" at the end)'),
    (lambda: C.diff([], 2**62, "day", True), "Invalid timestamp (ms): 4611686018427387904"),
    (lambda: C.parse([], None, errors="ignore"), "errors must be 'raise' or 'null', not 'ignore'"),
    (lambda: C.parse([], None, threads=0), "threads must be a positive int or None, not 0"),
    (lambda: C.add([1, 2], [1], "day", None), "'times' and 'amount' differ in length (2 and 1)"),
])
def test_bad_arguments_fail_before_any_row(call, message):
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value) == message


@pytest.mark.parametrize("call", [
    lambda: C.parse("2024-01-01", None),
    lambda: C.parse([1, 2], None),
    lambda: C.get(["2024"], "year", None),
    lambda: C.get([1.5], "year", None),
    lambda: C.get(5.5, "year", None),
    lambda: C.parse([], 5),
    lambda: C.parse([], None, threads=True),
    lambda: C.parse([], None, errors=1),
    lambda: C.parse([], None, "raise"),
    lambda: C.add([0], 1.5, "day", None),
    lambda: C.diff([0], [0], "day", 1),
])
def test_wrong_types_are_type_errors(call):
    with pytest.raises(TypeError):
        call()


def pa_times(ms, zone):
    pa = pytest.importorskip("pyarrow")
    return pa.array(ms, pa.timestamp("ms", tz=zone))


@pytest.mark.parametrize("call, error", [
    # Each argument is read first (a zone or unit name looked up as it is read) ...
    (lambda: C.format("no column", "%q", "Nowhere/City"), "Invalid timezone: Nowhere/City"),
    (lambda: C.diff([0], 2**62, "day", 1), "argument 'as_float': 'int' object cannot be cast as 'bool'"),
    # ... then the checks of a whole argument, then errors= and threads= ...
    (lambda: C.get("no column", "fortnight", None, errors="x"), "Invalid field: fortnight."),
    (lambda: C.format_locale("no column", "YYYY", None, "xx", threads=0), "Invalid locale: xx"),
    (lambda: C.add("no column", 1, "day", None, errors="x"), "errors must be 'raise' or 'null', not 'x'"),
    # ... and the columns last: the first, the zone it carries, then the others.
    (lambda: C.add("no column", "nor this", "day", None), "argument 'times': a str cannot be taken as a column"),
    (lambda: C.add(pa_times([0], "+05:30"), [1, 2], "day", None),
     "Invalid timezone: +05:30 (the zone of argument 'times'"),
    (lambda: C.add([0], [1, 2], "day", "UTC"), "'times' and 'amount' differ in length (1 and 2)"),
])
def test_arguments_are_checked_in_a_fixed_order(call, error):
    with pytest.raises((TypeError, ValueError)) as info:
        call()
    assert str(info.value).startswith(error)


@pytest.mark.parametrize("call, message", [
    (lambda: C.get([0], "year"), "get() missing 1 required positional argument: 'timezone'"),
    (lambda: C.parse(), "parse() missing 2 required positional arguments: 'texts' and 'timezone'"),
    (lambda: C.parse([], None, "raise"), "parse() takes 2 positional arguments but 3 were given"),
    (lambda: C.to_iso([], None, thread=1), "to_iso() got an unexpected keyword argument 'thread'"),
    (lambda: C.diff([], 0, "day", False, as_float=True), "diff() got multiple values for argument 'as_float'"),
    (lambda: C.get([0], "year", None).__arrow_c_array__(None, None),
     "Column.__arrow_c_array__() takes from 0 to 1 positional arguments but 2 were given"),
])
def test_binding_errors_are_those_of_the_value_methods(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_every_function_has_a_signature_and_takes_keywords():
    for name in C.__all__:
        fn = getattr(C, name)
        if callable(fn) and name != "Column":
            params = list(inspect.signature(fn).parameters.values())
            assert [(p.name, p.kind, p.default) for p in params[-2:]] == [
                ("errors", inspect.Parameter.KEYWORD_ONLY, "raise"),
                ("threads", inspect.Parameter.KEYWORD_ONLY, None)], name
    col = C.diff(times=[0], others=[86400000], unit="day", as_float=True, errors="null", threads=1)
    assert col.to_list() == [-1.0]
    assert str(inspect.signature(col.__arrow_c_stream__)) == "(requested_schema=None)"
    assert len(col.__arrow_c_array__(requested_schema=None)) == 2


def test_the_first_failing_row_wins_whatever_the_thread():
    n = 200_000
    for bad in [[0], [n // 2], [n - 1], [150_000, 30_000], [4095, 4096]]:
        texts = ["2024-01-15"] * n
        for i in bad:
            texts[i] = f"bad {i}"
        first = min(bad)
        for threads in [1, 2, 3]:
            with pytest.raises(ValueError) as info:
                C.parse(texts, None, threads=threads)
            assert str(info.value) == f"Invalid date input: bad {first} (row {first})"
        nulls = C.parse(texts, None, errors="null", threads=2)
        assert nulls.null_count == len(bad) and all(nulls[i] is None for i in bad)


@pytest.mark.parametrize("n", [4095, 4096, 4097, 16383, 16384, 16385, 3 * 16384 + 1])
def test_chunk_boundaries_and_thread_counts_agree(n):
    rng = random.Random(n)
    times = [None if rng.random() < 0.05 else rng.randint(-2208988800000, 4102444800000) for _ in range(n)]
    reference = None
    for threads in [1, 2, 3, 8]:
        got = (C.format(times, "YYYY-MM-DD HH:mm:ss dddd", "Europe/Paris", threads=threads).to_list(),
               C.start_of(times, "month", "America/New_York", threads=threads).to_list(),
               C.get(times, "iso_week", "Pacific/Apia", threads=threads).to_list())
        plain_got = (got[0], [plain(v) for v in got[1]], got[2])
        reference = reference or plain_got
        assert plain_got == reference
    sample = rng.sample(range(n), 50)
    for i in sample:
        if times[i] is None:
            assert reference[0][i] is None
        else:
            assert reference[0][i] == T.from_unix_ms(times[i], "Europe/Paris").format("YYYY-MM-DD HH:mm:ss dddd")


def test_list_functions_keep_their_behaviour():
    assert T.parse_batch(["2024-01-15T10:30:00Z", "2024-01-15"], "UTC") == [1705314600000, 1705276800000]
    with pytest.raises(ValueError, match="^Invalid date input: bad$"):
        T.parse_batch(["2024-01-15", "bad"], None)
    assert T.format_batch([0, 86400000], "YYYY-MM-DD", None, "fr") == ["1970-01-01", "1970-01-02"]


@settings(max_examples=150, deadline=None)
@given(pattern=st.text(alphabet="YMDdHhmsSZAa[]%-: /.Tjx\u00e9", max_size=14),
       zone=st.sampled_from(["UTC", "Europe/Paris", "Africa/Monrovia", "America/St_Johns"]),
       times=st.lists(st.integers(-62135596800000, 253402300799999), min_size=1, max_size=8))
def test_property_format_equals_scalar_for_any_pattern(pattern, zone, times):
    expected = scalar_rows(times, zone, lambda t: t.format(pattern))
    bad = next((e for e in expected if e[0] == "error"), None)
    if bad is not None and bad[1].startswith("Invalid format pattern"):
        with pytest.raises(ValueError, match="^Invalid format pattern"):
            C.format(times, pattern, zone)
        return
    check_against_scalar(lambda **kw: C.format(times, pattern, zone, **kw), times, expected, pattern)
