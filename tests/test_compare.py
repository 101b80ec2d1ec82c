"""Differences and comparisons: exact, at a unit's grain, between bounds, today."""
import math
from datetime import datetime
from zoneinfo import ZoneInfo

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from conftest import MAX_MS, MIN_MS, T

UNITS = ["millisecond", "second", "minute", "hour", "day", "week", "month", "quarter", "year"]
UNIT_MS = [1, 1000, 60_000, 3_600_000, 86_400_000, 604_800_000, 2_629_746_000, 7_889_238_000, 31_556_952_000]
HOUR = 3_600_000
DAY = 86_400_000


def utc(text):
    return T.parse(text, None)


def at(ms, zone="UTC"):
    return T.from_unix_ms(ms, zone)


# ---------------------------------------------------------------- diff

@pytest.mark.parametrize(
    "delta, unit, as_float, expected",
    [
        (90 * 60_000, "hour", False, 1.0),
        (90 * 60_000, "hour", True, 1.5),
        (-90 * 60_000, "hour", False, -1.0),
        (-90 * 60_000, "hour", True, -1.5),
        (30 * DAY, "month", False, 0.0),
        (30 * DAY, "month", True, 0.9856465225158627),
        (31 * DAY, "month", False, 1.0),
        (1, "millisecond", False, 1.0),
        (-1, "ms", True, -1.0),
        (10 * DAY, "week", True, 10 / 7),
        (100 * DAY, "quarter", False, 1.0),
        (1500, "s", None, 1.0),
        (-1500, "s", None, -1.0),
    ],
)
def test_diff(delta, unit, as_float, expected):
    other = utc("2024-01-01T00:00:00Z")
    r = at(other.unix_ms() + delta).diff(other, unit, as_float)
    assert type(r) is float and r == expected


def test_diff_truncates_to_negative_zero():
    r = utc("2024-01-01T00:00:00Z").diff(utc("2024-01-01T00:30:00Z"), "hour", False)
    assert r == 0.0 and math.copysign(1.0, r) == -1.0


def test_diff_of_the_same_instant_in_two_zones_is_zero():
    a, b = at(1_700_000_000_000, "Asia/Tokyo"), at(1_700_000_000_000, "America/New_York")
    for unit in UNITS:
        r = a.diff(b, unit, False)
        assert r == 0.0 and math.copysign(1.0, r) == 1.0


def test_diff_uses_average_and_fixed_lengths():
    assert utc("2025-01-01T00:00:00Z").diff(utc("2024-01-01T00:00:00Z"), "year", True) == 1.0020739645577939
    assert utc("2024-01-01T00:00:00Z").diff(utc("2023-01-01T00:00:00Z"), "year", False) == 0.0
    # A 23-hour New York day is less than one day on the time line.
    ny = "America/New_York"
    a, b = T.parse("2024-03-11T00:00:00", ny), T.parse("2024-03-10T00:00:00", ny)
    assert a.diff(b, "day", True) == 0.9583333333333334
    assert a.diff(b, "day", False) == 0.0


def test_diff_across_the_whole_range():
    assert at(MAX_MS).diff(at(MIN_MS), "ms", False) == float(MAX_MS - MIN_MS)
    assert at(MIN_MS).diff(at(MAX_MS), "year", False) == -524285.0


@settings(max_examples=300, deadline=None)
@given(st.integers(MIN_MS, MAX_MS), st.integers(MIN_MS, MAX_MS), st.integers(0, 8), st.booleans())
def test_diff_is_the_rounded_quotient(a, b, unit, as_float):
    x = float(a - b)
    if unit:
        x /= UNIT_MS[unit]
    expected = x if as_float else math.copysign(float(math.trunc(x)), x)
    r = at(a, "Asia/Kolkata").diff(at(b), UNITS[unit], as_float)
    assert r == expected and math.copysign(1.0, r) == math.copysign(1.0, expected)


@pytest.mark.parametrize(
    "args, error, message",
    [
        ((None, "day", True), TypeError, "argument 'other'"),
        (("now", "day", True), TypeError, "argument 'other'"),
        ((0, None, True), TypeError, "argument 'unit'"),
        ((0, "day", 1), TypeError, "argument 'as_float'"),
        ((0, "day", "yes"), TypeError, "argument 'as_float'"),
        # as_float is converted before the unit text is parsed.
        ((0, "fortnight", 2), TypeError, "argument 'as_float'"),
        ((0, "fortnight", True), ValueError, "Invalid unit: fortnight"),
    ],
)
def test_diff_argument_order(args, error, message):
    other, unit, as_float = args
    other = at(0) if other == 0 else other
    with pytest.raises(error, match="^" + message):
        at(0).diff(other, unit, as_float)


# ---------------------------------------------------------------- exact comparisons

EXACT = ["is_before", "is_after", "is_same", "is_same_or_before", "is_same_or_after"]
OPS = {
    "is_before": lambda a, b: a < b,
    "is_after": lambda a, b: a > b,
    "is_same": lambda a, b: a == b,
    "is_same_or_before": lambda a, b: a <= b,
    "is_same_or_after": lambda a, b: a >= b,
}


@pytest.mark.parametrize("name", EXACT)
@pytest.mark.parametrize("a, b", [(0, 1), (1, 0), (5, 5), (MIN_MS, MAX_MS)])
def test_exact_comparisons(name, a, b):
    # The zones play no part: the same instant in UTC and Tokyo is the same.
    r = getattr(at(a, "UTC"), name)(at(b, "Asia/Tokyo"))
    assert r is OPS[name](a, b)


def test_comparisons_need_a_time_value():
    t = at(0)
    for name in EXACT:
        with pytest.raises(TypeError, match="^argument 'other': 'NoneType' object cannot be cast as 'VarnelTime'$"):
            getattr(t, name)(None)
        with pytest.raises(TypeError, match="^argument 'other': 'int' object cannot be cast as 'VarnelTime'$"):
            getattr(t, name)(0)


# ---------------------------------------------------------------- grain comparisons

GRAIN = [name + "_unit" for name in EXACT]


def test_same_instant_is_not_the_same_local_day_in_two_zones():
    a = utc("2024-01-01T10:00:00Z")
    b = a.to_timezone("Asia/Tokyo")  # 19:00 local on 2024-01-01, a day that began at 2023-12-31T15:00Z
    assert a.is_same_unit(b, "day") is False
    assert a.is_after_unit(b, "day") is True
    assert a.is_same_or_after_unit(b, "day") is True
    assert a.is_before_unit(b, "day") is False
    assert a.is_same_unit(b, "hour") is True


def test_different_instants_on_the_same_local_day():
    a, b = utc("2024-05-15T00:00:00Z"), utc("2024-05-15T23:59:59.999Z")
    assert a.is_same_unit(b, "day") and a.is_same_or_before_unit(b, "d") and a.is_same_or_after_unit(b, "D")
    assert not a.is_same_unit(b, "hour")
    assert a.is_before_unit(b, "hour")
    # Weeks start on Sunday: Saturday 18 May and Sunday 19 May are in different weeks.
    sat, sun = utc("2024-05-18T12:00:00Z"), utc("2024-05-19T12:00:00Z")
    assert sat.is_before_unit(sun, "week") and sat.is_same_unit(sun, "month")


@settings(max_examples=200, deadline=None)
@given(st.integers(-2_000_000_000_000, 4_000_000_000_000), st.integers(-3 * DAY, 3 * DAY),
       st.sampled_from(["UTC", "Europe/Paris", "America/New_York", "Asia/Kolkata"]),
       st.sampled_from(["UTC", "Europe/Paris", "America/New_York", "Australia/Lord_Howe"]),
       st.sampled_from(UNITS))
def test_grain_comparisons_compare_starts(a, delta, zone_a, zone_b, unit):
    x, y = at(a, zone_a), at(a + delta, zone_b)
    s, o = x.start_of(unit).unix_ms(), y.start_of(unit).unix_ms()
    for name in EXACT:
        assert getattr(x, name + "_unit")(y, unit) is OPS[name](s, o)
    if unit == "millisecond":
        assert x.is_same_unit(y, "ms") is x.is_same(y)


def test_grain_comparison_errors():
    t = at(0)
    for name in GRAIN:
        with pytest.raises(ValueError, match="^Invalid unit: hr. Use one of"):
            getattr(t, name)(t, "hr")
        with pytest.raises(TypeError, match="^argument 'unit'"):
            getattr(t, name)(t, None)
    with pytest.raises(ValueError, match="^Date arithmetic overflow$"):
        at(MAX_MS, "Asia/Kolkata").is_same_unit(at(0), "day")


# ---------------------------------------------------------------- is_between

MODES = ["()", "(]", "[)", "[]"]


@pytest.mark.parametrize(
    "value, expected",
    [
        # value equal to the start / strictly inside / equal to the end / outside
        ("2024-05-15T08:00:00Z", {"()": False, "(]": False, "[)": True, "[]": True}),
        ("2024-05-15T10:00:00Z", {"()": True, "(]": True, "[)": True, "[]": True}),
        ("2024-05-15T20:00:00Z", {"()": False, "(]": True, "[)": False, "[]": True}),
        ("2024-05-15T07:59:59.999Z", {m: False for m in MODES}),
        ("2024-05-15T20:00:00.001Z", {m: False for m in MODES}),
    ],
)
def test_is_between_exact(value, expected):
    start, end = utc("2024-05-15T08:00:00Z"), utc("2024-05-15T20:00:00Z")
    t = utc(value)
    assert {m: t.is_between(start, end, None, m) for m in MODES} == expected
    assert t.is_between(start, end, None, None) is expected["()"]


def test_is_between_at_a_grain():
    start, end, t = utc("2024-05-15T08:00:00Z"), utc("2024-05-15T20:00:00Z"), utc("2024-05-15T10:00:00Z")
    # All three starts of day are equal: only "[]" holds.
    assert {m: t.is_between(start, end, "day", m) for m in MODES} == {"()": False, "(]": False, "[)": False, "[]": True}
    assert t.is_between(start, end, "hour", "()") is True
    # Each value is brought to its own zone's wall clock.
    tokyo = t.to_timezone("Asia/Tokyo")  # 19:00 local, the day started at 15:00Z the day before
    assert tokyo.is_between(start, end, "day", "[]") is False


def test_is_between_never_reorders_the_bounds():
    start, end = utc("2024-05-15T20:00:00Z"), utc("2024-05-15T08:00:00Z")
    for value in ("2024-05-15T10:00:00Z", "2024-05-15T08:00:00Z", "2024-05-15T20:00:00Z"):
        for unit in (None, "hour", "ms"):
            assert not any(utc(value).is_between(start, end, unit, m) for m in MODES)


@pytest.mark.parametrize("text", [" ()", "[", "[])", "{}", "", ")(", "][", "(\u00a0", "\uff08\uff09"])
def test_is_between_refuses_other_inclusivity_texts(text):
    t = at(0)
    with pytest.raises(ValueError) as info:
        t.is_between(t, t, None, text)
    assert str(info.value) == f"Invalid inclusivity: {text}. Use one of: (), (], [), []"


def test_is_between_checks_the_unit_first():
    t = at(0)
    with pytest.raises(ValueError, match="^Invalid unit: fortnight"):
        t.is_between(t, t, "fortnight", "bad")
    with pytest.raises(ValueError, match="^Date arithmetic overflow$"):
        t.is_between(t, at(MAX_MS, "Asia/Kolkata"), "day", "bad")
    with pytest.raises(TypeError, match="^argument 'inclusivity'"):
        t.is_between(t, t, "fortnight", 5)
    with pytest.raises(TypeError, match="^argument 'end'"):
        t.is_between(t, None, None, None)


# ---------------------------------------------------------------- min, max, clamp

def test_min_and_max():
    a, b = at(5, "Asia/Tokyo"), at(7, "Europe/Paris")
    for first, second in ((a, b), (b, a)):
        lo, hi = T.min(first, second), T.max(first, second)
        assert (lo.unix_ms(), lo.timezone()) == (5, "Asia/Tokyo")
        assert (hi.unix_ms(), hi.timezone()) == (7, "Europe/Paris")
        assert lo is not a and hi is not b
    # Ties copy `first`, with its zone.
    c = at(5, "UTC")
    assert T.min(a, c).timezone() == T.max(a, c).timezone() == "Asia/Tokyo"
    assert T.min(c, a).timezone() == T.max(second=a, first=c).timezone() == "UTC"
    with pytest.raises(TypeError, match="^argument 'second'"):
        T.min(a, None)


@pytest.mark.parametrize(
    "value, start, end, expected",
    [
        ((1, "UTC"), (5, "Asia/Tokyo"), (9, "Europe/Paris"), (5, "Asia/Tokyo")),
        ((1, "UTC"), (9, "Europe/Paris"), (5, "Asia/Tokyo"), (5, "Asia/Tokyo")),   # bounds in either order
        ((12, "UTC"), (9, "Europe/Paris"), (5, "Asia/Tokyo"), (9, "Europe/Paris")),
        ((7, "UTC"), (9, "Europe/Paris"), (5, "Asia/Tokyo"), (7, "UTC")),
        ((5, "UTC"), (5, "Asia/Tokyo"), (9, "Europe/Paris"), (5, "UTC")),
        # Equal bounds: anything outside becomes a copy of `start`.
        ((1, "UTC"), (5, "Asia/Tokyo"), (5, "Europe/Paris"), (5, "Asia/Tokyo")),
        ((9, "UTC"), (5, "Asia/Tokyo"), (5, "Europe/Paris"), (5, "Asia/Tokyo")),
    ],
)
def test_clamp(value, start, end, expected):
    t = at(*value)
    r = t.clamp(at(*start), at(*end))
    assert (r.unix_ms(), r.timezone()) == expected
    assert r is not t


# ---------------------------------------------------------------- today, yesterday, tomorrow

@pytest.mark.parametrize("zone", ["UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago", "America/New_York"])
def test_today_is_today_in_the_values_own_zone(zone):
    local_today = datetime.now(ZoneInfo(zone)).date()
    start = T.parse(local_today.isoformat(), zone)
    results = {
        "now": (T.now(zone).is_today(), T.now(zone).is_yesterday(), T.now(zone).is_tomorrow()),
        "start": (start.is_today(), start.end_of("day").is_today()),
        "last of yesterday": (start.subtract(1, "ms").is_yesterday(), start.subtract(1, "ms").is_today()),
        "first of tomorrow": (start.add(1, "day").is_tomorrow(), start.add(1, "day").is_today()),
        "two days off": (start.add(2, "day").is_tomorrow(), start.subtract(2, "day").is_yesterday()),
    }
    if datetime.now(ZoneInfo(zone)).date() != local_today:
        pytest.skip("midnight passed during the test")
    assert results == {
        "now": (True, False, False),
        "start": (True, True),
        "last of yesterday": (True, False),
        "first of tomorrow": (True, False),
        "two days off": (False, False),
    }


def test_today_depends_on_the_zone_not_the_instant():
    # The same instant held in the zones at +14 and -11 reads as two different local dates,
    # and each is today in its own zone.
    now = T.now(None)
    assert now.to_timezone("Pacific/Kiritimati").is_today()
    assert now.to_timezone("Pacific/Pago_Pago").is_today()
    assert now.to_timezone("Pacific/Kiritimati").diff(now, "day", False) == 0.0


def test_day_tests_far_from_today():
    assert not at(MIN_MS).is_today() and not at(MIN_MS).is_yesterday() and not at(MAX_MS).is_tomorrow()
    with pytest.raises(ValueError, match="^Date arithmetic overflow$"):
        at(MAX_MS, "Asia/Kolkata").is_today()
