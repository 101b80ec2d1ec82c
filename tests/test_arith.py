"""Adding and subtracting units and durations; start and end of a unit.

The wall-clock results are checked against an independent implementation on
datetime + zoneinfo (the pinned tzdata package, see conftest.py) that applies
the same rules: a repeated wall-clock time gives its earlier instant, a
skipped one moves forward by whole minutes, at most 180 of them; a unit runs
from the first instant whose wall clock reads within it to the last.
"""
import calendar
from datetime import datetime, timedelta, timezone
from functools import lru_cache
from zoneinfo import ZoneInfo

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import varneltime
from conftest import MAX_MS, MIN_MS, T

I64_MIN = -(2**63)
UNITS = ["millisecond", "second", "minute", "hour", "day", "week", "month", "quarter", "year"]
STEP_MS = {"millisecond": 1, "second": 1000, "minute": 60_000, "hour": 3_600_000}
OVERFLOW = "^Date arithmetic overflow$"

# Zones with gaps and overlaps of every flavour: one hour (New York, Paris,
# London), 30 minutes (Lord Howe), midnight skipped (Sao Paulo 2018, Havana,
# Santiago), a fall-back across midnight (Beirut), a skipped day (Apia), two
# hours (Troll), odd offsets (St Johns, Chatham, Kolkata).
ZONES = [
    "America/New_York", "Europe/Paris", "Europe/London", "Australia/Lord_Howe", "America/Sao_Paulo",
    "America/Havana", "America/Santiago", "Asia/Beirut", "Pacific/Apia", "Antarctica/Troll",
    "America/St_Johns", "Pacific/Chatham", "Asia/Kolkata", "UTC",
]
EPOCH = datetime(1970, 1, 1, tzinfo=timezone.utc)
MS = timedelta(milliseconds=1)


# ---------------------------------------------------------------- the oracle

class Gap(Exception):
    """The wall-clock time and the 180 minutes after it do not exist."""


def wall(ms, zone):
    """Naive wall-clock date-time of an instant."""
    return (EPOCH + ms * MS).astimezone(ZoneInfo(zone)).replace(tzinfo=None)


def instants(naive, zone):
    """The instants (ms) at which the zone's wall clock reads `naive`, in time order."""
    z = ZoneInfo(zone)
    found = set()
    for fold in (0, 1):
        utc = naive.replace(tzinfo=z, fold=fold).astimezone(timezone.utc)
        if utc.astimezone(z).replace(tzinfo=None) == naive:
            found.add((utc - EPOCH) // MS)
    return sorted(found)


def resolve_all(naive, zone):
    for minutes in range(181):
        found = instants(naive + timedelta(minutes=minutes), zone)
        if found:
            return found
    raise Gap(naive)


def resolve(naive, zone):
    return resolve_all(naive, zone)[0]


def add_months(naive, months):
    index = naive.year * 12 + naive.month - 1 + months
    year, month = divmod(index, 12)
    day = min(naive.day, calendar.monthrange(year, month + 1)[1])
    return naive.replace(year=year, month=month + 1, day=day)


def oracle_add(ms, zone, amount, unit):
    if amount == 0:
        return ms
    if unit in STEP_MS:
        return ms + amount * STEP_MS[unit]
    w = wall(ms, zone)
    if unit in ("day", "week"):
        moved = w + timedelta(days=amount * (7 if unit == "week" else 1))
    else:
        moved = add_months(w, amount * {"month": 1, "quarter": 3, "year": 12}[unit])
    return resolve(moved, zone)


def wall_start(w, unit):
    if unit == "week":
        w = w - timedelta(days=(w.weekday() + 1) % 7)
    keep = {"second": 6, "minute": 5, "hour": 4, "day": 3, "week": 3, "month": 2, "quarter": 2, "year": 1}[unit]
    fields = [w.year, w.month, w.day, w.hour, w.minute, w.second][:keep]
    fields += [1, 1, 1, 0, 0, 0][keep:]
    if unit == "quarter":
        fields[1] = (w.month - 1) // 3 * 3 + 1
    return datetime(*fields)


def wall_next_start(s, unit):
    if unit in STEP_MS:
        return s + STEP_MS[unit] * MS
    if unit in ("day", "week"):
        return s + timedelta(days=7 if unit == "week" else 1)
    return add_months(s, {"month": 1, "quarter": 3, "year": 12}[unit])


def jump_over(naive, zone):
    """The instant (ms) of the clock change that jumps over the skipped wall-clock
    time `naive`: where, within two days, the wall clock passes it unread."""
    lo = (naive.replace(tzinfo=timezone.utc) - EPOCH) // MS - 2 * 86_400_000
    hi = lo + 4 * 86_400_000
    while hi - lo > 1:
        mid = (lo + hi) // 2
        lo, hi = (mid, hi) if wall(mid, zone) < naive else (lo, mid)
    assert wall(hi - 1, zone) < naive < wall(hi, zone), (naive, zone)
    return hi


def oracle_start_of(ms, zone, unit):
    """The first instant whose wall clock reads the unit's first millisecond, or
    the clock change that jumps over it."""
    if unit == "millisecond":
        return ms
    start_wall = wall_start(wall(ms, zone), unit)
    return (instants(start_wall, zone) or [jump_over(start_wall, zone)])[0]


def oracle_end_of(ms, zone, unit):
    """The last instant whose wall clock reads the unit's last millisecond, or
    the millisecond before the clock change that jumps over it."""
    if unit == "millisecond":
        return ms
    last_wall = wall_next_start(wall_start(wall(ms, zone), unit), unit) - MS
    return (instants(last_wall, zone) or [jump_over(last_wall, zone) - 1])[-1]


@lru_cache(maxsize=None)
def transitions(zone):
    """UTC instants (ms) at which the zone's offset changes, 1990 to 2040."""
    z = ZoneInfo(zone)

    def offset(seconds):
        return (EPOCH + timedelta(seconds=seconds)).astimezone(z).utcoffset()

    found = []
    lo = int((datetime(1990, 1, 1, tzinfo=timezone.utc) - EPOCH).total_seconds())
    end = int((datetime(2040, 1, 1, tzinfo=timezone.utc) - EPOCH).total_seconds())
    step = 6 * 3600
    while lo < end:
        hi = lo + step
        if offset(lo) != offset(hi):
            a, b = lo, hi  # offset(a) != offset(b); find the first second of the new offset
            while b - a > 1:
                mid = (a + b) // 2
                a, b = (mid, b) if offset(mid) == offset(lo) else (a, mid)
            found.append(b * 1000)
        lo = hi
    return found or [0]


@st.composite
def near_transition(draw):
    """A zone and an instant within a few hours (or a few weeks) of one of its transitions."""
    zone = draw(st.sampled_from(ZONES))
    at = draw(st.sampled_from(transitions(zone)))
    near = draw(st.one_of(
        st.integers(-4 * 3_600_000, 4 * 3_600_000),
        st.integers(-3_600_000, 3_600_000).map(lambda x: x // 1000 * 1000),
        st.integers(-40 * 86_400_000, 40 * 86_400_000),
    ))
    return zone, at + near


def outcome(fn):
    """The unix ms of a call's result, or its error message."""
    try:
        return fn()
    except (ValueError, Gap) as e:
        return "gap" if isinstance(e, Gap) or "does not exist" in str(e) else str(e)


def iso_ms(text):
    return T.parse(text, None).unix_ms()


def local(text, zone):
    return T.parse(text, zone)


# ---------------------------------------------------------------- add and subtract

@pytest.mark.parametrize(
    "start, amount, unit, expected",
    [
        ("2024-01-31T10:00:00Z", 1, "month", "2024-02-29T10:00:00.000Z"),
        ("2023-01-31T10:00:00Z", 1, "month", "2023-02-28T10:00:00.000Z"),
        ("2024-01-31T10:00:00Z", 2, "months", "2024-03-31T10:00:00.000Z"),
        ("2024-03-31T10:00:00Z", -1, "mo", "2024-02-29T10:00:00.000Z"),
        ("2024-01-31T10:00:00Z", 1, "quarter", "2024-04-30T10:00:00.000Z"),
        ("2024-02-29T10:00:00Z", 1, "year", "2025-02-28T10:00:00.000Z"),
        ("2024-02-29T10:00:00Z", 4, "y", "2028-02-29T10:00:00.000Z"),
        ("2024-01-15T10:00:00Z", -1, "month", "2023-12-15T10:00:00.000Z"),
        ("2024-12-15T10:00:00Z", 13, "month", "2026-01-15T10:00:00.000Z"),
        ("2024-12-31T23:59:59.999Z", 1, "ms", "2025-01-01T00:00:00.000Z"),
        ("2024-05-15T10:00:00Z", -3, "w", "2024-04-24T10:00:00.000Z"),
        ("2024-05-15T10:00:00Z", 90, "M", "2024-05-15T11:30:00.000Z"),
        # Negative years: moving back a month from January of year Y gives December of Y-1.
        ("-0004-01-31T00:00:00", -1, "month", "-0005-12-31T00:00:00.000Z"),
        ("-0001-03-31T00:00:00", -1, "month", "-0001-02-28T00:00:00.000Z"),
        ("0001-03-31T00:00:00", -13, "month", "0000-02-29T00:00:00.000Z"),
    ],
)
def test_add_in_utc(start, amount, unit, expected):
    t = T.parse(start.rstrip("Z"), "UTC")
    assert t.add(amount, unit).to_iso() == expected
    assert t.subtract(-amount, unit).to_iso() == expected


def test_clamping_is_not_remembered():
    t = T.parse("2024-01-31T10:00:00Z", None)
    assert t.add(1, "month").add(1, "month").to_iso() == "2024-03-29T10:00:00.000Z"
    assert t.add(2, "month").to_iso() == "2024-03-31T10:00:00.000Z"


NY = "America/New_York"


@pytest.mark.parametrize(
    "start, amount, unit, expected, hours_apart",
    [
        # A day is a calendar day: 23 hours across the spring gap, 25 across the fall overlap.
        ("2024-03-09T10:00:00", 1, "day", "2024-03-10T10:00:00.000-04:00", 23),
        ("2024-11-02T10:00:00", 1, "day", "2024-11-03T10:00:00.000-05:00", 25),
        ("2024-03-10T10:00:00", -1, "day", "2024-03-09T10:00:00.000-05:00", -23),
        # Time-line units ignore the wall clock.
        ("2024-03-10T01:30:00", 1, "hour", "2024-03-10T03:30:00.000-04:00", 1),
        ("2024-11-03T00:30:00", 2, "hour", "2024-11-03T01:30:00.000-05:00", 2),
        # Gap: forward to the first existing minute, seconds kept.
        ("2024-03-09T02:30:15", 1, "day", "2024-03-10T03:00:15.000-04:00", 23.5),
        ("2024-02-10T02:30:00", 1, "month", "2024-03-10T03:00:00.000-04:00", None),
        # Overlap: the earlier of the two instants.
        ("2024-11-02T01:30:00", 1, "day", "2024-11-03T01:30:00.000-04:00", 24),
        ("2023-11-03T01:30:00", 1, "year", "2024-11-03T01:30:00.000-04:00", None),
        ("2024-10-03T01:30:00", 1, "month", "2024-11-03T01:30:00.000-04:00", None),
    ],
)
def test_add_on_the_new_york_wall_clock(start, amount, unit, expected, hours_apart):
    t = local(start, NY)
    r = t.add(amount, unit)
    assert (r.to_iso(), r.timezone()) == (expected, NY)
    if hours_apart is not None:
        assert r.unix_ms() - t.unix_ms() == hours_apart * 3_600_000


def test_add_from_the_second_pass_of_a_repeated_hour():
    # 01:30 EST (the second 01:30) plus a day keeps the wall clock: 01:30 the next day.
    t = T.parse("2024-11-03T01:30:00-05:00", NY)
    assert t.add(1, "day").to_iso() == "2024-11-04T01:30:00.000-05:00"
    assert t.add(0, "day").to_iso() == "2024-11-03T01:30:00.000-05:00"


def test_a_day_skipped_by_the_zone_is_an_error():
    t = local("2011-12-29T12:00:00", "Pacific/Apia")
    with pytest.raises(ValueError, match=r"^Local time 2011-12-30 12:00:00 does not exist in timezone Pacific/Apia$"):
        t.add(1, "day")
    # The time line does not care, and two days land on the other side.
    assert t.add(24, "hour").to_iso() == "2011-12-31T12:00:00.000+14:00"
    assert t.add(2, "day").to_iso() == "2011-12-31T12:00:00.000+14:00"


def test_add_zero_returns_a_new_equal_value_without_any_check():
    t = T.from_unix_ms(MAX_MS, "Asia/Kolkata")  # its local date is past the range
    for unit in UNITS:
        r = t.add(0, unit)
        assert r is not t and (r.unix_ms(), r.timezone()) == (MAX_MS, "Asia/Kolkata")
        assert t.subtract(0, unit).unix_ms() == MAX_MS
    with pytest.raises(ValueError, match="^Date arithmetic overflow$"):
        t.add(1, "day")


def test_unit_text():
    t = T.parse("2024-05-15T10:00:00Z", None)
    assert t.add(1, " Days\t").to_iso() == "2024-05-16T10:00:00.000Z"
    with pytest.raises(ValueError, match=r"^Invalid unit: hrs\. Use one of: millisecond, second, minute, "):
        t.add(0, "hrs")
    # The unit is parsed before the negation check.
    with pytest.raises(ValueError, match="^Invalid unit: bogus"):
        t.subtract(I64_MIN, "bogus")


@pytest.mark.parametrize(
    "ms, amount, unit",
    [
        (MAX_MS, 1, "millisecond"),
        (MIN_MS, -1, "ms"),
        (MAX_MS - 999, 1, "second"),
        (0, 2**62, "hour"),                      # amount x step
        (0, 2_000_000_000_000_000_000, "week"),  # amount x 7
        (0, 2**63 - 1, "day"),                   # a date far outside the range
        (0, 2**31, "month"),                     # the month count is 32-bit
        (0, 2**31 // 3 + 1, "quarter"),
        (0, 2**31 // 12 + 1, "year"),
        (0, 2**31 - 1 - 23000, "month"),         # the month index (1970 x 12 + count) is 32-bit
        (0, 262143 - 1970 + 1, "year"),          # the target year is outside the range
        (0, -(262143 + 1970 + 1), "year"),
        (MAX_MS - 86_400_000 + 1, 1, "day"),
        (MIN_MS, -1, "week"),
    ],
)
def test_overflow(ms, amount, unit):
    t = T.from_unix_ms(ms, "UTC")
    with pytest.raises(ValueError, match=OVERFLOW):
        t.add(amount, unit)
    if amount != I64_MIN:
        with pytest.raises(ValueError, match=OVERFLOW):
            t.subtract(-amount, unit)


def test_range_edges_are_reachable():
    assert T.from_unix_ms(MAX_MS - 1, None).add(1, "ms").unix_ms() == MAX_MS
    assert T.from_unix_ms(0, None).add(262142 - 1970, "year").to_iso() == "+262142-01-01T00:00:00.000Z"
    assert T.from_unix_ms(0, None).add(-(262143 + 1970), "year").unix_ms() == MIN_MS


def test_subtract_the_most_negative_amount():
    t = T.parse("2024-05-15T10:00:00Z", None)
    for unit in ("day", "ms"):
        with pytest.raises(ValueError, match=OVERFLOW):
            t.subtract(I64_MIN, unit)
    with pytest.raises(ValueError, match=OVERFLOW):
        t.add(I64_MIN, "ms")


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda t: t.add(1.5, "day"), TypeError),
        (lambda t: t.add("1", "day"), TypeError),
        (lambda t: t.add(1, None), TypeError),
        (lambda t: t.add(2**63, "day"), OverflowError),
        (lambda t: t.subtract(None, "day"), TypeError),
        (lambda t: t.add_duration(5), TypeError),
        (lambda t: t.add_duration(t), TypeError),
        (lambda t: t.subtract_duration(None), TypeError),
    ],
)
def test_argument_errors(call, error):
    with pytest.raises(error):
        call(T.parse("2024-05-15T10:00:00Z", None))


def test_bool_and_index_amounts():
    class Three:
        def __index__(self):
            return 3

    t = T.parse("2024-05-15T10:00:00Z", None)
    assert t.add(True, "day").to_iso() == "2024-05-16T10:00:00.000Z"
    assert t.add(Three(), "day").to_iso() == "2024-05-18T10:00:00.000Z"
    assert t.subtract(amount=Three(), unit="h").to_iso() == "2024-05-15T07:00:00.000Z"


def test_receiver_is_unchanged():
    t = T.parse("2024-05-15T10:00:00Z", "Europe/Paris")
    t.add(1, "month")
    t.subtract(5, "day")
    t.start_of("year")
    t.end_of("week")
    assert (t.unix_ms(), t.timezone()) == (iso_ms("2024-05-15T10:00:00Z"), "Europe/Paris")


@settings(max_examples=400, suppress_health_check=[HealthCheck.too_slow], deadline=None)
@given(near_transition(), st.integers(-50, 50), st.sampled_from(["day", "week", "month", "quarter", "year"]))
def test_calendar_add_matches_zoneinfo(zone_ms, amount, unit):
    zone, ms = zone_ms
    t = T.from_unix_ms(ms, zone)
    ours = outcome(lambda: t.add(amount, unit).unix_ms())
    assert ours == outcome(lambda: oracle_add(ms, zone, amount, unit))
    if amount != 0:
        assert outcome(lambda: t.subtract(-amount, unit).unix_ms()) == ours


@settings(max_examples=200, deadline=None)
@given(st.sampled_from(ZONES), st.integers(-2_500_000_000_000, 4_500_000_000_000),
       st.integers(-1500, 1500), st.sampled_from(["day", "month", "year"]))
def test_calendar_add_matches_zoneinfo_anywhere(zone, ms, amount, unit):
    t = T.from_unix_ms(ms, zone)
    assert outcome(lambda: t.add(amount, unit).unix_ms()) == outcome(lambda: oracle_add(ms, zone, amount, unit))


# ---------------------------------------------------------------- durations

def test_durations_move_on_the_time_line():
    t = local("2024-03-09T10:00:00", NY)
    month = T.duration(1, "month")
    assert t.add_duration(month).unix_ms() - t.unix_ms() == 2_629_746_000
    assert t.subtract_duration(month).unix_ms() - t.unix_ms() == -2_629_746_000
    day = T.duration(1, "day")
    assert t.add_duration(day).to_iso() == "2024-03-10T11:00:00.000-04:00"  # 24 hours, not a calendar day
    r = t.add_duration(T.duration(0, "ms"))
    assert r is not t and r.unix_ms() == t.unix_ms()


def test_duration_overflow():
    t = T.from_unix_ms(MAX_MS, None)
    with pytest.raises(ValueError, match=OVERFLOW):
        t.add_duration(T.duration(1, "ms"))
    with pytest.raises(ValueError, match=OVERFLOW):
        T.from_unix_ms(0, None).subtract_duration(T.duration(I64_MIN, "ms"))
    with pytest.raises(ValueError, match=OVERFLOW):
        T.from_unix_ms(MIN_MS, None).subtract_duration(T.duration(1, "ms"))


# ---------------------------------------------------------------- start and end of a unit

@pytest.mark.parametrize(
    "value, zone, unit, start, end",
    [
        ("2024-05-15T13:45:30.250", "UTC", "week", "2024-05-12T00:00:00.000Z", "2024-05-18T23:59:59.999Z"),
        ("2024-05-12T15:00:00", "UTC", "week", "2024-05-12T00:00:00.000Z", "2024-05-18T23:59:59.999Z"),
        ("2024-05-18T23:00:00", "UTC", "week", "2024-05-12T00:00:00.000Z", "2024-05-18T23:59:59.999Z"),
        ("2024-05-15T13:45:30.250", "UTC", "quarter", "2024-04-01T00:00:00.000Z", "2024-06-30T23:59:59.999Z"),
        ("2024-12-15T13:45:30.250", "UTC", "q", "2024-10-01T00:00:00.000Z", "2024-12-31T23:59:59.999Z"),
        ("2024-02-10T08:00:00", "UTC", "month", "2024-02-01T00:00:00.000Z", "2024-02-29T23:59:59.999Z"),
        ("2023-02-10T08:00:00", "UTC", "month", "2023-02-01T00:00:00.000Z", "2023-02-28T23:59:59.999Z"),
        ("2024-05-15T13:45:30.250", "UTC", "second", "2024-05-15T13:45:30.000Z", "2024-05-15T13:45:30.999Z"),
        ("2024-05-15T13:45:30.250", "UTC", "minute", "2024-05-15T13:45:00.000Z", "2024-05-15T13:45:59.999Z"),
        ("2024-05-15T13:45:30.250", "UTC", "year", "2024-01-01T00:00:00.000Z", "2024-12-31T23:59:59.999Z"),
        ("2024-05-15T13:45:30.250", "UTC", "ms", "2024-05-15T13:45:30.250Z", "2024-05-15T13:45:30.250Z"),
        ("2024-05-15T13:45:30.250", "Asia/Kolkata", "hour",
         "2024-05-15T13:00:00.000+05:30", "2024-05-15T13:59:59.999+05:30"),
        # A 25-hour and a 23-hour day.
        ("2024-11-03T10:00:00", NY, "day", "2024-11-03T00:00:00.000-04:00", "2024-11-03T23:59:59.999-05:00"),
        ("2024-03-10T10:00:00", NY, "day", "2024-03-10T00:00:00.000-05:00", "2024-03-10T23:59:59.999-04:00"),
        # An hour that ends where the clock is set back to: the later pass belongs to the next hour.
        ("2024-11-03T00:30:00", NY, "hour", "2024-11-03T00:00:00.000-04:00", "2024-11-03T00:59:59.999-04:00"),
        # Sao Paulo skipped midnight on 2018-11-04: the day starts at 01:00 ...
        ("2018-11-04T10:00:00", "America/Sao_Paulo", "day",
         "2018-11-04T01:00:00.000-02:00", "2018-11-04T23:59:59.999-02:00"),
        # ... and the day before ends just before the jump.
        ("2018-11-03T10:00:00", "America/Sao_Paulo", "day",
         "2018-11-03T00:00:00.000-03:00", "2018-11-03T23:59:59.999-03:00"),
        ("2018-11-05T10:00:00", "America/Sao_Paulo", "week",
         "2018-11-04T01:00:00.000-02:00", "2018-11-10T23:59:59.999-02:00"),
        # Beirut falls back from 00:00 to 23:00 of the day before: that day is 25 hours long.
        ("2024-10-26T12:00:00", "Asia/Beirut", "day",
         "2024-10-26T00:00:00.000+03:00", "2024-10-26T23:59:59.999+02:00"),
    ],
)
def test_start_and_end_of(value, zone, unit, start, end):
    t = local(value, zone)
    s, e = t.start_of(unit), t.end_of(unit)
    assert (s.to_iso(), e.to_iso()) == (start, end)
    assert s.timezone() == e.timezone() == zone
    assert s is not t and e is not t


# One interval per unit: every value whose wall clock reads within a unit gets
# the same first instant and last millisecond, where the clock change that
# carried the wall clock into the unit ends between whole minutes, and where
# the unit is read twice (its end is then in the later pass). For each zone:
# values on both sides of a clock change, and the start and end of the first
# value's units (other values are checked where they read the same unit).
ONE_INTERVAL = {
    # Abidjan left local mean time (-0:16:08) at 1912-01-01T00:16:08Z: its clock went from 00:00:00 to 00:16:08.
    "Africa/Abidjan": (
        ["1912-01-01T00:16:08.500Z", "1912-01-01T00:16:08Z", "1912-01-01T00:16:59.999Z", "1912-01-01T00:17:01Z",
         "1912-01-01T00:16:07.999Z", "1912-02-01T12:00:00Z"],
        {"second": ("1912-01-01T00:16:08Z", "1912-01-01T00:16:08.999Z"),
         "minute": ("1912-01-01T00:16:08Z", "1912-01-01T00:16:59.999Z"),
         "hour": ("1912-01-01T00:16:08Z", "1912-01-01T00:59:59.999Z"),
         "day": ("1912-01-01T00:16:08Z", "1912-01-01T23:59:59.999Z"),
         "week": ("1911-12-31T00:16:08Z", "1912-01-06T23:59:59.999Z"),  # Sunday 00:00 local mean time
         "month": ("1912-01-01T00:16:08Z", "1912-01-31T23:59:59.999Z"),
         "quarter": ("1912-01-01T00:16:08Z", "1912-03-31T23:59:59.999Z"),
         "year": ("1912-01-01T00:16:08Z", "1912-12-31T23:59:59.999Z")}),
    # Monrovia's clock went from 00:00:00 to 00:44:30 at 1972-01-07T00:44:30Z (-0:44:30 to GMT).
    "Africa/Monrovia": (
        ["1972-01-07T00:44:40Z", "1972-01-07T00:44:40.999Z", "1972-01-07T00:44:30Z", "1972-01-07T00:44:59.999Z",
         "1972-01-07T00:45:00Z", "1972-01-07T00:44:29.999Z"],
        {"second": ("1972-01-07T00:44:40Z", "1972-01-07T00:44:40.999Z"),
         "minute": ("1972-01-07T00:44:30Z", "1972-01-07T00:44:59.999Z"),
         "hour": ("1972-01-07T00:44:30Z", "1972-01-07T00:59:59.999Z"),
         "day": ("1972-01-07T00:44:30Z", "1972-01-07T23:59:59.999Z"),
         "week": ("1972-01-02T00:44:30Z", "1972-01-08T23:59:59.999Z"),
         "month": ("1972-01-01T00:44:30Z", "1972-01-31T23:59:59.999Z"),
         "quarter": ("1972-01-01T00:44:30Z", "1972-03-31T23:59:59.999Z"),
         "year": ("1972-01-01T00:44:30Z", "1972-12-31T23:59:59.999Z")}),
    # New York 2024-11-03: 02:00 EDT back to 01:00 EST at 06:00Z, 01:00-01:59 read twice.
    NY: (
        ["2024-11-03T01:30:15.500-04:00", "2024-11-03T01:30:15.200-05:00", "2024-11-03T01:00:00-04:00",
         "2024-11-03T01:59:59.999-05:00", "2024-11-03T00:59:59.999-04:00", "2024-11-03T02:00:00-05:00"],
        {"second": ("2024-11-03T01:30:15.000-04:00", "2024-11-03T01:30:15.999-05:00"),
         "minute": ("2024-11-03T01:30:00.000-04:00", "2024-11-03T01:30:59.999-05:00"),
         "hour": ("2024-11-03T01:00:00.000-04:00", "2024-11-03T01:59:59.999-05:00"),
         "day": ("2024-11-03T00:00:00.000-04:00", "2024-11-03T23:59:59.999-05:00"),
         "week": ("2024-11-03T00:00:00.000-04:00", "2024-11-09T23:59:59.999-05:00"),
         "month": ("2024-11-01T00:00:00.000-04:00", "2024-11-30T23:59:59.999-05:00"),
         "quarter": ("2024-10-01T00:00:00.000-04:00", "2024-12-31T23:59:59.999-05:00"),
         "year": ("2024-01-01T00:00:00.000-05:00", "2024-12-31T23:59:59.999-05:00")}),
    # Colombo 2006-04-15: 00:30 +06:00 back to 00:00 +05:30, the day's first half hour read twice.
    "Asia/Colombo": (
        ["2006-04-15T00:15:00+06:00", "2006-04-15T00:15:00.700+05:30", "2006-04-15T00:29:59.999+06:00",
         "2006-04-15T00:45:00+05:30", "2006-04-14T23:59:59.999+06:00"],
        {"second": ("2006-04-15T00:15:00.000+06:00", "2006-04-15T00:15:00.999+05:30"),
         "minute": ("2006-04-15T00:15:00.000+06:00", "2006-04-15T00:15:59.999+05:30"),
         "hour": ("2006-04-15T00:00:00.000+06:00", "2006-04-15T00:59:59.999+05:30"),
         "day": ("2006-04-15T00:00:00.000+06:00", "2006-04-15T23:59:59.999+05:30"),
         "week": ("2006-04-09T00:00:00.000+06:00", "2006-04-15T23:59:59.999+05:30"),
         "month": ("2006-04-01T00:00:00.000+06:00", "2006-04-30T23:59:59.999+05:30"),
         "quarter": ("2006-04-01T00:00:00.000+06:00", "2006-06-30T23:59:59.999+05:30"),
         "year": ("2006-01-01T00:00:00.000+06:00", "2006-12-31T23:59:59.999+05:30")}),
    # Lord Howe 2024-04-07: 02:00 +11:00 back to 01:30 +10:30, half of the hour read twice.
    "Australia/Lord_Howe": (
        ["2024-04-07T01:45:00+11:00", "2024-04-07T01:45:00.250+10:30", "2024-04-07T01:10:00+11:00",
         "2024-04-07T01:59:59.999+10:30"],
        {"minute": ("2024-04-07T01:45:00.000+11:00", "2024-04-07T01:45:59.999+10:30"),
         "hour": ("2024-04-07T01:00:00.000+11:00", "2024-04-07T01:59:59.999+10:30")}),
}


@pytest.mark.parametrize("zone, unit", [(z, u) for z, (_, ends) in ONE_INTERVAL.items() for u in ends])
def test_every_value_of_a_unit_gets_its_start_and_end(zone, unit):
    texts, ends = ONE_INTERVAL[zone]
    values = [T.parse(text, zone) for text in texts]

    def unit_of(t):
        return wall_start(wall(t.unix_ms(), zone), unit)

    same = [t for t in values if unit_of(t) == unit_of(values[0])]
    others = [t for t in values if unit_of(t) != unit_of(values[0])]
    assert len(same) >= 2
    expected = [tuple(iso_ms(x) for x in ends[unit])] * len(same)
    assert [(t.start_of(unit).unix_ms(), t.end_of(unit).unix_ms()) for t in same] == expected
    ms = [t.unix_ms() for t in same]
    starts = [t.unix_ms() for t in varneltime.columns.start_of(ms, unit, zone)]
    ends_ = [t.unix_ms() for t in varneltime.columns.end_of(ms, unit, zone)]
    assert list(zip(starts, ends_)) == expected
    # The grain comparisons see one unit, and the values of other units outside it.
    first = same[0]
    for t in same:
        assert first.is_same_unit(t, unit) and t.is_same_or_before_unit(first, unit)
        assert not first.is_before_unit(t, unit) and not t.is_after_unit(first, unit)
        assert t.is_between(first, first, unit, "[]") and not t.is_between(first, first, unit, "()")
    for t in others:
        assert not t.is_same_unit(first, unit)
        assert t.is_before_unit(first, unit) is (t.unix_ms() < first.start_of(unit).unix_ms())


@pytest.mark.parametrize(
    "ms, unit, error",
    [
        (MAX_MS, "year", OVERFLOW),          # the next year does not exist
        (MAX_MS, "day", OVERFLOW),
        (MIN_MS, "week", OVERFLOW),          # the Sunday before 1 January -262143
        (MIN_MS + 86_400_000 * 10, "week", None),
        (MIN_MS, "year", None),
        (MAX_MS, "hour", OVERFLOW),
        (MAX_MS, "ms", None),
    ],
)
def test_start_and_end_at_the_range_edges(ms, unit, error):
    t = T.from_unix_ms(ms, "UTC")
    if error is None:
        assert t.start_of(unit).unix_ms() <= ms <= t.end_of(unit).unix_ms()
        return
    with pytest.raises(ValueError, match=error):
        t.end_of(unit)


def test_start_of_week_before_the_range():
    # 1 January -262143 is a Thursday: its week would start in December -262144.
    with pytest.raises(ValueError, match=OVERFLOW):
        T.from_unix_ms(MIN_MS + 2 * 86_400_000, "UTC").start_of("week")
    sunday = MIN_MS + 3 * 86_400_000
    assert T.from_unix_ms(sunday + 5 * 86_400_000, "UTC").start_of("week").unix_ms() == sunday


def test_start_of_local_day_outside_the_range():
    # The last millisecond read in Kolkata is already in year 262143.
    with pytest.raises(ValueError, match=OVERFLOW):
        T.from_unix_ms(MAX_MS, "Asia/Kolkata").start_of("day")
    assert T.from_unix_ms(MAX_MS, "Asia/Kolkata").start_of("ms").unix_ms() == MAX_MS


# Where a clock change skips more than three hours, the unit starts at the
# change that carried the wall clock into it and ends just before the change
# that carries it out.
@pytest.mark.parametrize("text, zone, unit, start, end", [
    # Kiritimati skipped 1994-12-31 and Apia 2011-12-30 whole.
    ("1994-12-30T12:00:00", "Pacific/Kiritimati", "day", "1994-12-30T00:00:00.000-10:00",
     "1994-12-30T23:59:59.999-10:00"),
    ("1994-12-30T12:00:00", "Pacific/Kiritimati", "week", "1994-12-25T00:00:00.000-10:00",
     "1994-12-30T23:59:59.999-10:00"),
    ("2011-12-29T12:00:00", "Pacific/Apia", "day", "2011-12-29T00:00:00.000-10:00", "2011-12-29T23:59:59.999-10:00"),
    # Palmer's midnight was skipped: the day starts at 01:00 and ends at its own 23:59:59.999.
    ("1993-10-10T12:00:00", "Antarctica/Palmer", "day", "1993-10-10T01:00:00.000-03:00",
     "1993-10-10T23:59:59.999-03:00"),
    # Davis began at 1957-01-13T00:00Z, its clock going from 00:00 to 07:00: a
    # week whose Sunday start lies seven hours inside the jump.
    ("1957-01-13T12:00:00", "Antarctica/Davis", "week", "1957-01-13T07:00:00.000+07:00",
     "1957-01-19T23:59:59.999+07:00"),
])
def test_start_and_end_around_skipped_days_and_midnights(text, zone, unit, start, end):
    t = T.parse(text, zone)
    assert (t.start_of(unit).to_iso(), t.end_of(unit).to_iso()) == (start, end)


UNITS_ABOVE_MS = ["second", "minute", "hour", "day", "week", "month", "quarter", "year"]


class ZoneClock:
    """A zone's wall clock from 1800 to 2100 by zoneinfo, for arrays of instants:
    its offset changes and the offset from each one on."""

    def __init__(self, zone):
        from test_zones import zi_offsets, zone_transitions
        tz = ZoneInfo(zone)
        self.changes = np.array(zone_transitions(zone), dtype=np.int64)  # UTC seconds
        first = self.changes[0] - 1 if len(self.changes) else 0
        self.offsets = np.array([zi_offsets(tz, int(t))[0] for t in [first, *self.changes]], dtype=np.int64)

    def wall(self, ms):
        """Wall-clock readings (ms since 1970-01-01 on the clock) of instants (ms)."""
        return ms + 1000 * self.offsets[np.searchsorted(self.changes * 1000, ms, side="right")]

    def around_changes(self):
        """Instants (ms) on both sides of every change: the change and the
        millisecond before it; where the clock is set back, the first and the
        last millisecond read twice, each in its other pass; where it jumps
        forward, the first whole minute after the jump and the millisecond before."""
        out = set()
        for c, before, after in zip(self.changes.tolist(), self.offsets[:-1].tolist(), self.offsets[1:].tolist()):
            out |= {c * 1000 - 1, c * 1000}
            if before > after:
                out |= {(c - (before - after)) * 1000, (c + (before - after)) * 1000 - 1}
            else:
                minute = -(-(c + after) // 60) * 60 - after
                out |= {minute * 1000 - 1, minute * 1000}
        return np.array(sorted(out), dtype=np.int64)


def unit_keys(walls, unit):
    """Which unit of the wall clock each reading (wall ms) lies in, as a number."""
    if unit in STEP_MS or unit == "day":
        return walls // STEP_MS.get(unit, 86_400_000)
    days = walls // 86_400_000
    if unit == "week":
        return days - (days + 4) % 7  # back to Sunday: 1970-01-01 was a Thursday
    months = walls.astype("datetime64[ms]").astype("datetime64[M]").astype(np.int64)
    return months // {"month": 1, "quarter": 3, "year": 12}[unit]


def distinct_zones():
    from test_zones import DISTINCT_ZONES
    return DISTINCT_ZONES


@pytest.mark.parametrize("zone", distinct_zones())
def test_one_interval_per_unit_around_every_clock_change(zone):
    clock = ZoneClock(zone)
    values = clock.around_changes()
    if not len(values):
        return
    # As a column long enough for the zone tables of columns, and one by one.
    column = np.tile(values, -(-4096 // len(values)))
    sample = values[::7].tolist()
    for unit in UNITS_ABOVE_MS:
        keys = unit_keys(clock.wall(values), unit)
        starts = varneltime.columns.start_of(column, unit, zone).to_numpy().view(np.int64)[: len(values)]
        ends = varneltime.columns.end_of(column, unit, zone).to_numpy().view(np.int64)[: len(values)]
        assert (starts <= values).all() and (values <= ends).all(), unit
        # Values of one unit share its start and end; other units have others.
        _, first, unit_of = np.unique(keys, return_index=True, return_inverse=True)
        assert (starts == starts[first][unit_of]).all() and (ends == ends[first][unit_of]).all(), unit
        assert len(np.unique(starts)) == len(first) == len(np.unique(ends)), unit
        # The start and the end read the unit; the millisecond before the start
        # and the one after the end read other units.
        for edge, inside in [(starts, True), (ends, True), (starts - 1, False), (ends + 1, False)]:
            assert ((unit_keys(clock.wall(edge), unit) == keys) == inside).all(), unit
        for ms, s, e in zip(sample, starts[::7].tolist(), ends[::7].tolist()):
            t = T.from_unix_ms(ms, zone)
            assert (t.start_of(unit).unix_ms(), t.end_of(unit).unix_ms()) == (s, e), (zone, ms, unit)


def test_start_end_unit_errors():
    t = T.parse("2024-05-15T10:00:00Z", None)
    with pytest.raises(ValueError, match="^Invalid unit: date"):
        t.start_of("date")
    with pytest.raises(ValueError, match="^Invalid unit: wk"):
        t.end_of("wk")
    with pytest.raises(TypeError, match="^argument 'unit': "):
        t.start_of(None)


@settings(max_examples=1500, suppress_health_check=[HealthCheck.too_slow], deadline=None)
@given(near_transition(), st.sampled_from(UNITS))
def test_end_of_never_leaves_its_unit(zone_ms, unit):
    zone, ms = zone_ms
    t = T.from_unix_ms(ms, zone)
    start, end = t.start_of(unit), t.end_of(unit)
    assert start.unix_ms() <= ms <= end.unix_ms()
    if unit == "millisecond":
        assert start.unix_ms() == end.unix_ms() == ms
    else:
        # Up to the end the wall clock has not entered the next unit (it may have
        # gone back into the previous one where clocks fall back across a boundary).
        assert wall_start(wall(end.unix_ms(), zone), unit) <= wall_start(wall(ms, zone), unit)


@settings(max_examples=600, suppress_health_check=[HealthCheck.too_slow], deadline=None)
@given(near_transition(), st.sampled_from(UNITS))
def test_start_and_end_match_zoneinfo(zone_ms, unit):
    zone, ms = zone_ms
    t = T.from_unix_ms(ms, zone)
    assert outcome(lambda: t.start_of(unit).unix_ms()) == outcome(lambda: oracle_start_of(ms, zone, unit))
    assert outcome(lambda: t.end_of(unit).unix_ms()) == outcome(lambda: oracle_end_of(ms, zone, unit))


@settings(max_examples=300, deadline=None)
@given(st.sampled_from(ZONES), st.integers(-5_000_000_000_000, 7_000_000_000_000))
def test_start_of_day_matches_zoneinfo_anywhere(zone, ms):
    t = T.from_unix_ms(ms, zone)
    assert outcome(lambda: t.start_of("day").unix_ms()) == outcome(lambda: oracle_start_of(ms, zone, "day"))
