"""Adding and subtracting units and durations; start and end of a unit.

The wall-clock results are checked against an independent implementation on
datetime + zoneinfo (the pinned tzdata package, see conftest.py) that applies
the same resolution rule: a repeated wall-clock time gives its earlier instant,
a skipped one moves forward by whole minutes, at most 180 of them.
"""
import calendar
from datetime import datetime, timedelta, timezone
from functools import lru_cache
from zoneinfo import ZoneInfo

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import varneltime

T = varneltime.varnel_time
MIN_MS = -8334601228800000
MAX_MS = 8210266876799999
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
    """The instant (ms) of the clock change that jumps over the skipped wall-clock time `naive`."""
    for t in transitions(zone):
        if wall(t - 1, zone) < naive < wall(t, zone):
            return t
    raise AssertionError(f"no clock change jumps over {naive} in {zone}")


def oracle_start_of(ms, zone, unit):
    """The wall-clock start resolved; where it is skipped and its resolution
    fails or lands after `ms`, the clock change that jumped over it."""
    if unit == "millisecond":
        return ms
    start_wall = wall_start(wall(ms, zone), unit)
    exact = instants(start_wall, zone)
    if exact:
        return exact[0]
    try:
        start = resolve(start_wall, zone)
    except Gap:
        return jump_over(start_wall, zone)
    return start if start <= ms else jump_over(start_wall, zone)


def oracle_end_of(ms, zone, unit):
    """Start + 1 unit - 1 ms, unless that leaves the unit: then the last
    millisecond before the wall clock, after `ms`, enters the next unit (where
    the next unit's start is skipped, the clock change that jumps over it)."""
    if unit == "millisecond":
        return ms
    start_wall = wall_start(wall(ms, zone), unit)
    next_wall = wall_next_start(start_wall, unit)
    entered = instants(next_wall, zone)
    if entered:
        boundary = entered[0] if entered[0] > ms else entered[-1]
    else:
        boundary = jump_over(next_wall, zone)
    try:
        if unit in STEP_MS or not instants(start_wall, zone):
            end = oracle_add(oracle_start_of(ms, zone, unit), zone, 1, unit) - 1
        else:
            end = resolve(next_wall, zone) - 1
    except Gap:
        return boundary - 1
    return end if ms <= end < boundary else boundary - 1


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


SECOND_PASS = "2024-11-03T01:30:15.500-05:00"  # New York's second 01:30, 06:30:15.500Z


@pytest.mark.parametrize(
    "unit, start, end",
    [
        # start_of resolves the wall-clock start to its earlier instant, an hour before the value.
        ("second", "2024-11-03T01:30:15.000-04:00", "2024-11-03T01:30:15.999-05:00"),
        ("minute", "2024-11-03T01:30:00.000-04:00", "2024-11-03T01:30:59.999-05:00"),
        ("hour", "2024-11-03T01:00:00.000-04:00", "2024-11-03T01:59:59.999-05:00"),
        ("day", "2024-11-03T00:00:00.000-04:00", "2024-11-03T23:59:59.999-05:00"),
        ("ms", SECOND_PASS, SECOND_PASS),
    ],
)
def test_end_of_in_the_second_pass_of_a_repeated_hour(unit, start, end):
    t = T.parse(SECOND_PASS, NY)
    assert (t.start_of(unit).to_iso(), t.end_of(unit).to_iso()) == (start, end)


def test_end_of_in_the_first_pass_keeps_start_plus_one_unit():
    t = T.parse("2024-11-03T01:30:15.500-04:00", NY)
    assert t.end_of("hour").to_iso() == "2024-11-03T01:59:59.999-04:00"
    assert t.end_of("second").to_iso() == "2024-11-03T01:30:15.999-04:00"


def test_end_of_hour_in_a_half_hour_fall_back():
    # Lord Howe goes from 02:00 +11:00 back to 01:30 +10:30.
    zone = "Australia/Lord_Howe"
    first = T.parse("2024-04-07T01:45:00+11:00", zone)
    second = T.parse("2024-04-07T01:45:00+10:30", zone)
    assert first.end_of("hour").to_iso() == "2024-04-07T01:59:59.999+11:00"
    assert second.end_of("hour").to_iso() == "2024-04-07T01:59:59.999+10:30"
    assert second.start_of("hour").to_iso() == "2024-04-07T01:00:00.000+11:00"


def test_end_of_after_a_gap_that_ends_between_minutes():
    # Monrovia moved from -0:44:30 to GMT on 1972-01-07: the wall clock jumped from
    # 00:00:00 to 00:44:30, so the first existing whole minute after midnight is 00:45.
    t = T.parse("1972-01-07T00:44:30Z", "Africa/Monrovia")
    for unit in UNITS:
        assert t.end_of(unit).unix_ms() >= t.unix_ms()
    assert t.end_of("minute").to_iso() == "1972-01-07T00:44:59.999Z"
    assert t.end_of("day").to_iso() == "1972-01-07T23:59:59.999Z"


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


# Where a clock change ends between whole minutes, or skips more than three
# hours, the unit starts at the change that carried the wall clock into it and
# ends just before the change that carries it out.
@pytest.mark.parametrize("text, zone, unit, start, end", [
    # Monrovia's clock jumped from 00:00:00 to 00:44:30 at 00:44:30Z.
    ("1972-01-07T00:44:40Z", "Africa/Monrovia", "minute", "1972-01-07T00:44:30.000Z", "1972-01-07T00:44:59.999Z"),
    ("1972-01-07T00:44:40Z", "Africa/Monrovia", "hour", "1972-01-07T00:44:30.000Z", "1972-01-07T00:59:59.999Z"),
    ("1972-01-07T00:44:40Z", "Africa/Monrovia", "day", "1972-01-07T00:44:30.000Z", "1972-01-07T23:59:59.999Z"),
    ("1972-01-07T00:44:40Z", "Africa/Monrovia", "week", "1972-01-02T00:00:00.000-00:45", "1972-01-08T23:59:59.999Z"),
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
def test_start_and_end_around_uneven_and_long_jumps(text, zone, unit, start, end):
    t = T.parse(text, zone)
    assert (t.start_of(unit).to_iso(), t.end_of(unit).to_iso()) == (start, end)


UNITS_ABOVE_MS = ["second", "minute", "hour", "day", "week", "month", "quarter", "year"]


def unit_of_wall(t, unit):
    """Which unit of the wall clock t reads in: the fields that name it."""
    y, m0, d, hh, mm, ss, _ = t.to_array()
    if unit == "week":
        day = datetime(y, m0 + 1, d)
        return (day - timedelta(days=(day.weekday() + 1) % 7)).date()  # its Sunday
    if unit == "quarter":
        return (y, m0 // 3)
    return (y, m0, d, hh, mm, ss)[: {"year": 1, "month": 2, "day": 3, "hour": 4, "minute": 5, "second": 6}[unit]]


def forward_jumps(zone):
    """UTC seconds of every change of the zone at which its clock jumps forward."""
    from test_zones import zi_offsets, zone_transitions
    tz = ZoneInfo(zone)
    return [t for t in zone_transitions(zone) if zi_offsets(tz, t)[0] > zi_offsets(tz, t - 1)[0]]


def distinct_zones():
    from test_zones import DISTINCT_ZONES
    return DISTINCT_ZONES


@pytest.mark.parametrize("zone", distinct_zones())
def test_start_and_end_bracket_the_value_around_every_forward_jump(zone):
    # The last millisecond before each jump, and instants in the first minute after it.
    for jump in forward_jumps(zone):
        for ms in (jump * 1000 - 1, jump * 1000, jump * 1000 + 10_000, jump * 1000 + 59_999):
            t = T.from_unix_ms(ms, zone)
            for unit in UNITS_ABOVE_MS:
                start, end = t.start_of(unit), t.end_of(unit)
                assert start.unix_ms() <= ms <= end.unix_ms(), (zone, t, unit, start, end)
                assert unit_of_wall(start, unit) == unit_of_wall(t, unit) == unit_of_wall(end, unit), (
                    zone, t, unit, start, end)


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
