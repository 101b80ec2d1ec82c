"""Properties across the whole API: no input crashes, text and array forms round-trip,
a value lies inside its own unit, and time-line arithmetic undoes itself.

Every zone of the database and the whole supported range take part (the subsystem test
files check the same operations against oracles on a few zones and years).
"""
import zoneinfo
from datetime import date

from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

import varneltime
from conftest import MAX_MS, MIN_MS, T

D = varneltime.varnel_duration

I64_MIN, I64_MAX = -(2**63), 2**63 - 1
DAY_MS = 86_400_000
YEAR_0_MS = -62167219200000        # 0000-01-01T00:00:00Z
YEAR_10000_MS = 253402300800000    # 10000-01-01T00:00:00Z
UNITS = ["millisecond", "second", "minute", "hour", "day", "week", "month", "quarter", "year"]
TIMELINE = ["millisecond", "second", "minute", "hour"]
ZONES = sorted(zoneinfo.available_timezones())

int64s = st.integers(I64_MIN, I64_MAX) | st.sampled_from(
    [0, 1, -1, I64_MIN, I64_MAX, MIN_MS, MAX_MS, 2**31, -(2**31) - 1, 2**53, 9223372036854775]
) | st.integers(-100_000, 100_000)
instants = (
    st.integers(MIN_MS, MAX_MS)
    | st.integers(-5_000_000_000_000, 4_200_000_000_000)   # the years in which zones change
    | st.integers(MIN_MS, MIN_MS + 3 * DAY_MS)
    | st.integers(MAX_MS - 3 * DAY_MS, MAX_MS)
)
values = st.builds(T.from_unix_ms, instants, st.sampled_from(ZONES))
texts = st.text(max_size=40) | st.sampled_from(
    ["", " ", "day", " Days\t", "M", "mo", "weekday", "en-GB", "FR", "()", "[]", "UTC", "z", "Europe/Paris",
     "2024-03-10T02:30:00", "2024-01-15T10:30:00Z", "+262142-12-31", "-262143-01-01T00:00", "YYYY-MM-DD"]
)

FAST = settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])


def wall_ms(arr):
    """Local wall-clock milliseconds since 1970-01-01 00:00 of a to_array() reading."""
    y, m0, d, hh, mi, ss, ms = arr
    # date.toordinal() covers years 1..9999; shift other years by whole 400-year cycles.
    shift = (y - 2000) // 400 * 400 if not 1 <= y <= 9999 else 0
    days = date(y - shift, m0 + 1, d).toordinal() - 719163 + shift // 400 * 146097
    return ((days * 24 + hh) * 60 + mi) * 60_000 + ss * 1000 + ms


def offset_ms(t):
    """The value's UTC offset in milliseconds (None when its local date leaves the range)."""
    try:
        return wall_ms(t.to_array()) - t.unix_ms()
    except ValueError:
        return None


def assert_valid(t, zone=None):
    assert type(t) is T and t.is_valid()
    assert MIN_MS <= t.unix_ms() <= MAX_MS
    if zone is not None:
        assert t.timezone() == zone


# ---------------------------------------------------------------- no input crashes

INT_CALLS = (
    [(f"add {u}", lambda t, n, u=u: t.add(n, u)) for u in UNITS]
    + [(f"subtract {u}", lambda t, n, u=u: t.subtract(n, u)) for u in UNITS]
    + [(name, lambda t, n, name=name: getattr(t, name)(n)) for name in [
        "set_year", "set_month", "set_date", "set_day", "set_hour", "set_minute", "set_second",
        "set_millisecond", "set_quarter", "set_iso_weekday", "set_day_of_year", "set_iso_week", "set_week"]]
    + [
        ("add_duration", lambda t, n: t.add_duration(D.from_milliseconds(n))),
        ("subtract_duration", lambda t, n: t.subtract_duration(D.from_milliseconds(n))),
        ("from_unix_ms", lambda t, n: T.from_unix_ms(n, t.timezone())),
        ("from_unix", lambda t, n: T.from_unix(n, t.timezone())),
        ("from_array", lambda t, n: T.from_array([t.year(), n, n, n], t.timezone())),
        ("format_batch", lambda t, n: T.format_batch([n], "YYYY-MM-DD HH:mm:ss.SSS Z", t.timezone(), None)),
        ("set", lambda t, n: t.set("hour", n)),
    ]
    + [(f"duration {u}", lambda t, n, u=u: T.duration(n, u)) for u in UNITS]
)


@FAST
@given(values, int64s, st.sampled_from(INT_CALLS))
def test_any_int64_gives_a_value_or_a_value_error(t, n, call):
    name, fn = call
    try:
        got = fn(t, n)
    except ValueError as e:
        msg = str(e)
        assert msg == "Date arithmetic overflow" or msg.startswith(("Invalid timestamp (ms): ", "Local time ")), msg
        return
    if type(got) is T:
        assert_valid(got, t.timezone())
    elif type(got) is D:
        assert I64_MIN <= got.as_milliseconds() <= I64_MAX
    else:
        assert isinstance(got, list) and all(isinstance(s, str) for s in got)


TEXT_CALLS = [
    ("parse", lambda t, s: T.parse(s, t.timezone())),
    ("constructor", lambda t, s: T(s, None)),
    ("parse_batch", lambda t, s: T.parse_batch([s, s], "Europe/Paris")),
    ("zone", lambda t, s: t.to_timezone(s)),
    ("now zone", lambda t, s: T.now(s)),
    ("from_unix_ms zone", lambda t, s: T.from_unix_ms(t.unix_ms(), s)),
    ("add unit", lambda t, s: t.add(1, s)),
    ("start_of unit", lambda t, s: t.start_of(s)),
    ("end_of unit", lambda t, s: t.end_of(s)),
    ("diff unit", lambda t, s: t.diff(t, s, True)),
    ("is_same_unit", lambda t, s: t.is_same_unit(t, s)),
    ("is_between unit", lambda t, s: t.is_between(t, t, s, None)),
    ("is_between inclusivity", lambda t, s: t.is_between(t, t, None, s)),
    ("duration unit", lambda t, s: D(5, s)),
    ("get field", lambda t, s: t.get(s)),
    ("set field", lambda t, s: t.set(s, 1)),
    ("format_locale pattern", lambda t, s: t.format_locale(s, "fr")),
    ("format_locale locale", lambda t, s: t.format_locale("dddd D MMMM", s)),
    ("format_batch", lambda t, s: T.format_batch([0, t.unix_ms()], s, s, s)),
    ("calendar locale", lambda t, s: t.calendar(t, s)),
    ("format", lambda t, s: t.format(s)),
    ("parse_format input", lambda t, s: T.parse_format(s, "YYYY-MM-DD HH:mm", t.timezone())),
    ("parse_format pattern", lambda t, s: T.parse_format("2024-03-05 14:30:07.042", s, None)),
    ("parse_format both", lambda t, s: T.parse_format(s, s, None)),
    ("parse_format_batch", lambda t, s: T.parse_format_batch([s], s, s)),
]


@FAST
@given(values, texts, st.sampled_from(TEXT_CALLS))
def test_any_text_gives_a_result_or_a_value_error(t, s, call):
    name, fn = call
    try:
        got = fn(t, s)
    except ValueError as e:
        assert type(e) is ValueError and str(e)
        return
    if type(got) is T:
        assert_valid(got)
    elif isinstance(got, list):
        assert all(type(x) in (int, str) for x in got)
    else:
        assert type(got) in (bool, int, float, str, D)


# ---------------------------------------------------------------- round trips

@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much])
@given(st.integers(YEAR_0_MS - DAY_MS, YEAR_10000_MS + DAY_MS) | st.integers(-5_000_000_000_000, 4_200_000_000_000),
       st.sampled_from(ZONES))
def test_iso_text_and_array_give_back_the_instant(ms, zone):
    t = T.from_unix_ms(ms, zone)
    arr = t.to_array()
    # from_array reads the wall clock; a repeated wall-clock time gives the earlier instant.
    back = T.from_array(arr, zone)
    assert back.unix_ms() == ms or (back.unix_ms() < ms and back.to_array() == arr)
    assume(0 <= arr[0] <= 9999 and offset_ms(t) % 60_000 == 0)
    assert T.parse(t.to_iso(), zone).unix_ms() == ms
    assert T.parse(t.to_iso(), None).unix_ms() == ms


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much])
@given(st.integers(YEAR_0_MS, YEAR_10000_MS - 1) | st.integers(-5_000_000_000_000, 4_200_000_000_000),
       st.sampled_from(ZONES))
def test_format_and_parse_format_give_back_the_instant(ms, zone):
    t = T.from_unix_ms(ms, zone)
    assume(0 <= t.year() <= 9999 and offset_ms(t) % 60_000 == 0)
    pattern = "YYYY-MM-DDTHH:mm:ss.SSSZ"
    assert T.parse_format(t.format(pattern), pattern, zone).unix_ms() == ms


# ---------------------------------------------------------------- a value lies in its unit

@settings(max_examples=500, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(instants, st.sampled_from(ZONES), st.sampled_from(UNITS))
def test_start_of_and_end_of_enclose_the_value(ms, zone, unit):
    t = T.from_unix_ms(ms, zone)
    try:
        start, end = t.start_of(unit), t.end_of(unit)
    except ValueError as e:
        # Only within a day of the range's ends, or a start inside a gap of more than three hours.
        assert str(e) == "Date arithmetic overflow" or "does not exist in timezone" in str(e), str(e)
        if str(e) == "Date arithmetic overflow":
            assert min(ms - MIN_MS, MAX_MS - ms) < 400 * DAY_MS or unit != "day"
        return
    assert ms <= end.unix_ms()
    # A clock jump that ends between whole minutes (early local mean time) moves the start
    # of a unit forward to the next whole minute, past instants in the seconds after the jump.
    whole = all(offset_ms(x) in (None, 0) or offset_ms(x) % 60_000 == 0
                for x in (t, T.from_unix_ms(max(MIN_MS, ms - 60_000), zone)))
    assert start.unix_ms() <= (ms if whole else ms + 60_000 - 1)
    assert start.timezone() == end.timezone() == t.timezone()


# ---------------------------------------------------------------- arithmetic undoes itself

@FAST
@given(values, int64s, st.sampled_from(TIMELINE))
def test_time_line_units_add_and_subtract_back(t, n, unit):
    try:
        moved = t.add(n, unit)
    except ValueError as e:
        assert str(e) == "Date arithmetic overflow"
        return
    assert moved.subtract(n, unit).unix_ms() == t.unix_ms()
    assert moved.unix_ms() - t.unix_ms() == n * {"millisecond": 1, "second": 1000, "minute": 60_000,
                                                   "hour": 3_600_000}[unit]
