"""Calendar fields: the nine getters, get/set by name and the setters."""

import calendar
import zoneinfo
from datetime import date, datetime, timedelta, timezone

import pytest
from hypothesis import given, settings, strategies as st

from conftest import MAX_MS, MIN_MS, T

zoneinfo.reset_tzpath(to=[])

GETTERS = ["year", "month", "date", "day", "hour", "minute", "second", "millisecond", "quarter"]
SETTERS = ["set_year", "set_month", "set_date", "set_day", "set_hour", "set_minute", "set_second",
           "set_millisecond", "set_quarter", "set_iso_weekday", "set_day_of_year", "set_iso_week", "set_week"]
OVERFLOW = "Date arithmetic overflow"
FIELD_HELP = ". Use one of: millisecond, second, minute, hour, day, date, month, quarter, year"
EPOCH = datetime(1970, 1, 1)


def fields(t):
    return tuple(getattr(t, g)() for g in GETTERS)


def wall(t):
    """The wall-clock reading as text, without the offset."""
    year = t.year()
    return "{}{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d}".format(
        "-" if year < 0 else "", abs(year), t.month() + 1, t.date(), t.hour(), t.minute(), t.second(), t.millisecond())


# ---------------------------------------------------------------- getters

@pytest.mark.parametrize("text, zone, expected", [
    # year, month0, date, day (Sunday = 0), hour, minute, second, ms, quarter
    ("2024-03-10T12:00:00Z", "UTC", (2024, 2, 10, 0, 12, 0, 0, 0, 1)),
    ("2023-12-31T23:30:00Z", "Asia/Tokyo", (2024, 0, 1, 1, 8, 30, 0, 0, 1)),
    ("2023-12-31T23:30:00Z", "UTC", (2023, 11, 31, 0, 23, 30, 0, 0, 4)),
    ("2024-07-01T00:00:59.999+05:30", "Asia/Kolkata", (2024, 6, 1, 1, 0, 0, 59, 999, 3)),
    ("1969-12-31T23:59:59.999Z", "UTC", (1969, 11, 31, 3, 23, 59, 59, 999, 4)),
    ("2024-10-01T00:00:00-04:00", "America/New_York", (2024, 9, 1, 2, 0, 0, 0, 0, 4)),
])
def test_getters_read_the_local_wall_clock(text, zone, expected):
    assert fields(T(text, zone)) == expected


def test_getters_at_the_ends_of_the_range():
    assert fields(T.from_unix_ms(MIN_MS, None)) == (-262143, 0, 1, 4, 0, 0, 0, 0, 1)
    assert fields(T.from_unix_ms(MAX_MS, None)) == (262142, 11, 31, 1, 23, 59, 59, 999, 4)


@pytest.mark.parametrize("name, getter", [
    ("ms", "millisecond"), ("Milliseconds", "millisecond"),
    ("s", "second"), ("SEC", "second"), ("seconds", "second"),
    ("m", "minute"), ("M", "minute"), ("min", "minute"), ("Minutes", "minute"),
    ("h", "hour"), ("Hours", "hour"),
    ("d", "day"), ("weekday", "day"), ("Week_Day", "day"), ("dayofweek", "day"), ("day_of_week", "day"),
    ("date", "date"), ("Dates", "date"), ("dayOfMonth", "date"), ("day_of_month", "date"),
    ("mo", "month"), ("MO", "month"), (" Month ", "month"), ("months", "month"),
    ("q", "quarter"), ("Quarters", "quarter"),
    ("y", "year"), ("\u00a0Years\u3000", "year"), ("\tyear\n", "year"),
])
def test_get_by_name_equals_the_getter(name, getter):
    t = T("2023-11-26T17:48:39.123", "Asia/Kolkata")  # a Sunday in the fourth quarter
    assert t.get(name) == getattr(t, getter)()
    # set() parses names the same way: setting the field to its own value changes nothing.
    assert t.set(name, t.get(name)).unix_ms() == t.unix_ms()


@pytest.mark.parametrize("name", [
    "week", "w", "weeks", "WEEK", "", "   ", "mon", "monthx", "m o", "day of week",
    "\u041c",  # Cyrillic capital M: only ASCII letters are lower-cased
    "\uff4d\uff4f",  # full-width "mo"
    "ms\u200b",  # zero-width space is not white space
])
def test_unknown_field_names_are_refused_with_the_callers_text(name):
    t = T("2024-03-10T12:00:00Z", None)
    for call in (lambda: t.get(name), lambda: t.set(name, 1)):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == "Invalid field: " + name + FIELD_HELP


def test_set_converts_the_value_before_it_looks_at_the_field():
    t = T("2024-03-10T12:00:00Z", None)
    with pytest.raises(TypeError, match="^argument 'value': "):
        t.set("week", 1.5)
    with pytest.raises(TypeError, match="^argument 'field': "):
        t.set(None, 1.5)
    with pytest.raises(OverflowError):
        t.set("week", 2**63)
    with pytest.raises(ValueError, match=OVERFLOW):
        t.set("month", 2**31)
    with pytest.raises(TypeError, match="^argument 'field': "):
        t.get(5)


# ---------------------------------------------------------------- setters

@pytest.mark.parametrize("start, zone, setter, value, expected", [
    # month, quarter and year: calendar moves with the day clamped
    ("2024-01-31T10:00:00", "UTC", "set_month", 1, "2024-02-29 10:00:00.000"),
    ("2023-01-31T10:00:00", "UTC", "set_month", 1, "2023-02-28 10:00:00.000"),
    ("2024-05-15T10:00:00", "UTC", "set_month", 12, "2025-01-15 10:00:00.000"),
    ("2024-05-15T10:00:00", "UTC", "set_month", -1, "2023-12-15 10:00:00.000"),
    ("2024-05-15T10:00:00", "UTC", "set_month", -13, "2022-12-15 10:00:00.000"),
    ("2024-05-15T10:00:00", "UTC", "set_month", -24289, "-0001-12-15 10:00:00.000"),
    ("2024-02-29T10:00:00", "UTC", "set_year", 2023, "2023-02-28 10:00:00.000"),
    ("2024-02-29T10:00:00", "UTC", "set_year", 2028, "2028-02-29 10:00:00.000"),
    ("2024-02-29T10:00:00", "UTC", "set_year", 0, "0000-02-29 10:00:00.000"),
    ("2024-05-31T10:00:00", "UTC", "set_quarter", 1, "2024-02-29 10:00:00.000"),
    ("2024-08-31T10:00:00", "UTC", "set_quarter", 2, "2024-05-31 10:00:00.000"),
    ("2024-05-10T10:00:00", "UTC", "set_quarter", 5, "2025-02-10 10:00:00.000"),
    ("2024-05-10T10:00:00", "UTC", "set_quarter", 0, "2023-11-10 10:00:00.000"),
    ("2024-05-10T10:00:00", "UTC", "set_quarter", -3, "2023-02-10 10:00:00.000"),
    # shift fields: out-of-range values roll over both ways
    ("2024-03-15T10:00:00", "UTC", "set_date", 0, "2024-02-29 10:00:00.000"),
    ("2024-01-10T10:00:00", "UTC", "set_date", 32, "2024-02-01 10:00:00.000"),
    ("2024-03-13T10:00:00", "UTC", "set_day", 0, "2024-03-10 10:00:00.000"),
    ("2024-03-13T10:00:00", "UTC", "set_day", 6, "2024-03-16 10:00:00.000"),
    ("2024-03-13T10:00:00", "UTC", "set_day", 7, "2024-03-17 10:00:00.000"),
    ("2024-03-13T10:00:00", "UTC", "set_day", -1, "2024-03-09 10:00:00.000"),
    ("2024-03-13T10:15:00", "UTC", "set_hour", 24, "2024-03-14 00:15:00.000"),
    ("2024-03-13T10:15:00", "UTC", "set_hour", -1, "2024-03-12 23:15:00.000"),
    ("2024-03-13T10:15:20", "UTC", "set_minute", 61, "2024-03-13 11:01:20.000"),
    ("2024-03-13T10:15:20", "UTC", "set_second", 75, "2024-03-13 10:16:15.000"),
    ("2024-03-13T10:15:20.000", "UTC", "set_millisecond", -1, "2024-03-13 10:15:19.999"),
    ("2024-03-13T10:15:20.250", "UTC", "set_millisecond", 1000, "2024-03-13 10:15:21.000"),
    ("2024-12-31T23:59:59.999", "Asia/Kolkata", "set_millisecond", 1000, "2025-01-01 00:00:00.000"),
    # wall-clock arithmetic across a change of offset: hour 12 of the same local day
    ("2024-03-31T00:30:00", "Europe/Paris", "set_hour", 12, "2024-03-31 12:30:00.000"),
    ("2024-10-27T23:00:00", "Europe/Paris", "set_hour", 1, "2024-10-27 01:00:00.000"),
    ("2024-03-30T10:00:00", "Europe/Paris", "set_date", 31, "2024-03-31 10:00:00.000"),
    # a skipped wall-clock time moves forward to the first minute that exists
    ("2024-03-10T01:30:00", "America/New_York", "set_hour", 2, "2024-03-10 03:00:00.000"),
    ("2024-02-10T02:30:10", "America/New_York", "set_month", 2, "2024-03-10 03:00:10.000"),
])
def test_setters(start, zone, setter, value, expected):
    t = T(start, zone)
    r = getattr(t, setter)(value)
    assert wall(r) == expected
    assert r.timezone() == t.timezone()
    field = setter[4:]
    if field in GETTERS:
        assert wall(t.set(field, value)) == expected


def test_a_gap_resolves_to_the_instant_after_the_change():
    r = T("2024-03-10T01:30:00", "America/New_York").set_hour(2)
    assert r.unix_ms() == T("2024-03-10T07:00:00Z", None).unix_ms()


def test_a_repeated_hour_resolves_to_the_earlier_instant_from_either_occurrence():
    first = T("2024-11-03T05:30:00Z", "America/New_York")   # 01:30 EDT
    second = T("2024-11-03T06:30:00Z", "America/New_York")  # 01:30 EST
    assert wall(first) == wall(second) == "2024-11-03 01:30:00.000"
    expected = T("2024-11-03T05:45:00Z", None).unix_ms()
    assert first.set_minute(45).unix_ms() == second.set_minute(45).unix_ms() == expected


@pytest.mark.parametrize("start, setter, value, asked", [
    ("2011-12-29T12:00:00", "set_date", 30, "2011-12-30 12:00:00"),
    ("2011-12-29T12:00:00.250", "set_day", 5, "2011-12-30 12:00:00.250"),
    ("2011-11-30T12:00:00", "set_month", 11, "2011-12-30 12:00:00"),
])
def test_a_wall_clock_time_in_a_long_gap_does_not_exist(start, setter, value, asked):
    t = T(start, "Pacific/Apia")
    with pytest.raises(ValueError) as e:
        getattr(t, setter)(value)
    assert str(e.value) == f"Local time {asked} does not exist in timezone Pacific/Apia"


def test_setters_return_new_values_and_leave_the_receiver_alone():
    a = T("2024-02-29T10:00:00", "Asia/Kolkata")
    before = a.unix_ms()
    b = a.set_year(2000)
    assert b is not a and a.unix_ms() == before and a.year() == 2024
    assert b.year() == 2000 and b.timezone() == "Asia/Kolkata"
    same = a.set_hour(a.hour())
    assert same is not a and same.unix_ms() == before


@pytest.mark.parametrize("setter", SETTERS)
@pytest.mark.parametrize("value", [2**62, -2**62, 2**63 - 1, -2**63, 2**56, -2**56])
def test_huge_values_are_an_overflow_error(setter, value):
    t = T("2024-03-13T10:15:20.500", "Europe/Paris")
    with pytest.raises(ValueError, match=f"^{OVERFLOW}$"):
        getattr(t, setter)(value)


@pytest.mark.parametrize("start, setter, value", [
    ("2024-05-15", "set_year", 262143),
    ("2024-05-15", "set_year", -262144),
    ("2024-05-15", "set_year", 2**31 - 1),
    ("2024-05-15", "set_month", 2**31 - 1),
    ("2024-05-15", "set_month", -2**31),
    ("2024-05-15", "set_month", 2**31 - 24289),  # fits 32 bits, but year * 12 + value does not
    ("2024-05-15", "set_quarter", 2**31 - 1),
    ("2024-05-15", "set_quarter", -2**31),
    ("2024-05-15", "set_quarter", 715827883),  # (value - 1) * 3 leaves 32 bits
    ("+262142-12-15", "set_month", 12),
    ("+262142-12-15", "set_quarter", 5),
    ("-262143-01-15", "set_month", -1),
    ("-262143-01-15", "set_quarter", 0),
    ("+262142-12-31T23:00", "set_hour", 24),
    ("+262142-12-31T23:59:59.999", "set_millisecond", 1000),
    ("-262143-01-01", "set_millisecond", -1),
    ("-262143-01-01", "set_date", 0),
    ("+262142-12-31", "set_day_of_year", 367),
    ("+262142-12-31", "set_week", 55),
    ("-262143-01-01", "set_iso_weekday", 0),
])
def test_results_outside_the_calendar_are_an_overflow_error(start, setter, value):
    with pytest.raises(ValueError, match=f"^{OVERFLOW}$"):
        getattr(T(start, None), setter)(value)


def test_the_first_and_last_supported_years_can_be_reached():
    t = T("2024-02-29T10:00:00", None)
    assert wall(t.set_year(-262143)) == "-262143-02-28 10:00:00.000"
    assert wall(t.set_year(262142)) == "262142-02-28 10:00:00.000"
    assert wall(t.set_month((262142 - 2024) * 12 + 11)) == "262142-12-29 10:00:00.000"
    assert wall(t.set_month((-262143 - 2024) * 12)) == "-262143-01-29 10:00:00.000"


# ---------------------------------------------------------------- oracles

ZONES = ["UTC", "Europe/Paris", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe",
         "America/St_Johns", "Pacific/Apia", "Europe/Dublin"]
DAY = 86400000
# Instants whose local date lies well inside the years that datetime can hold.
DT_MIN_MS, DT_MAX_MS = -62135596800000 + 2 * DAY, 253402300799999 - 2 * DAY
instants = st.integers(min_value=DT_MIN_MS, max_value=DT_MAX_MS)
any_int64 = st.one_of(st.integers(-2**63, 2**63 - 1), st.integers(-2000, 2000), st.integers(-2**31 - 2, 2**31 + 2))


def local_datetime(ms, zone):
    """The wall-clock reading of an instant as a naive datetime."""
    utc = datetime(1970, 1, 1, tzinfo=timezone.utc) + timedelta(milliseconds=ms)
    return utc.astimezone(zoneinfo.ZoneInfo(zone)).replace(tzinfo=None)


def to_ms(dt):
    """Milliseconds since the epoch of a naive (wall-clock) or aware datetime."""
    if dt.tzinfo is not None:
        dt = dt.astimezone(timezone.utc).replace(tzinfo=None)
    d = dt - EPOCH
    return (d.days * 86400 + d.seconds) * 1000 + d.microseconds // 1000


def days_from_civil(y, m, d):
    """Proleptic Gregorian day count of any year, through the 400-year cycle."""
    return date(2000 + y % 400, m, d).toordinal() + (y // 400 - 5) * 146097 - date(1970, 1, 1).toordinal()


def candidates(wall_ms, zone):
    """The instants (UTC ms) at which the zone's clock reads this wall-clock time: none in a gap."""
    z = zoneinfo.ZoneInfo(zone)
    local = EPOCH + timedelta(milliseconds=wall_ms)
    return [to_ms(aware) for aware in (local.replace(tzinfo=z, fold=fold) for fold in (0, 1))
            if aware.astimezone(timezone.utc).astimezone(z).replace(tzinfo=None) == local]


class Nonexistent(Exception):
    pass


def resolve(wall_ms, zone):
    """Wall-clock ms -> UTC ms: earlier instant of a repeated time, forward by minutes out of a gap."""
    for step in range(181):
        found = candidates(wall_ms + step * 60000, zone)
        if found:
            return min(found)
    raise Nonexistent


STEPS = {"set_millisecond": ("millisecond", 1), "set_second": ("second", 1000), "set_minute": ("minute", 60000),
         "set_hour": ("hour", 3600000), "set_date": ("date", DAY), "set_day": ("day", DAY),
         "set_iso_weekday": ("iso_weekday", DAY), "set_day_of_year": ("day_of_year", DAY),
         "set_iso_week": ("iso_week", 7 * DAY), "set_week": ("week", 7 * DAY)}


def asked_wall_ms(t, setter, value):
    """The wall-clock time (ms on the local clock) that a setter asks for, or None for an overflow."""
    local = local_datetime(t.unix_ms(), t.timezone())
    if setter in STEPS:
        getter, step = STEPS[setter]
        wall_ms = to_ms(local) + (value - getattr(t, getter)()) * step
        return wall_ms if MIN_MS <= wall_ms <= MAX_MS else None
    if not -2**31 <= value < 2**31:
        return None
    if setter == "set_year":
        year, month = value, local.month
    else:
        m = value if setter == "set_month" else (value - 1) * 3 + (local.month - 1) % 3
        if not -2**31 <= m < 2**31 or not -2**31 <= local.year * 12 + m < 2**31:
            return None
        year, month0 = divmod(local.year * 12 + m, 12)
        month = month0 + 1
    if not -262143 <= year <= 262142:
        return None
    day = min(local.day, calendar.monthrange(2000 + year % 400, month)[1])
    time_ms = to_ms(local) - to_ms(datetime(local.year, local.month, local.day))
    return days_from_civil(year, month, day) * DAY + time_ms


@settings(max_examples=400, deadline=None)
@given(ms=instants, zone=st.sampled_from(ZONES))
def test_getters_match_datetime(ms, zone):
    t = T.from_unix_ms(ms, zone)
    d = local_datetime(ms, zone)
    assert fields(t) == (d.year, d.month - 1, d.day, d.isoweekday() % 7, d.hour, d.minute, d.second,
                         d.microsecond // 1000, (d.month - 1) // 3 + 1)
    assert [t.get(g) for g in GETTERS] == list(fields(t))


@settings(max_examples=3000, deadline=None)
@given(ms=instants, zone=st.sampled_from(ZONES), setter=st.sampled_from(SETTERS), value=any_int64)
def test_setters_match_a_wall_clock_oracle(ms, zone, setter, value):
    """Every setter, with any int64: the instant the wall-clock arithmetic asks for, or a ValueError."""
    t = T.from_unix_ms(ms, zone)
    want = asked_wall_ms(t, setter, value)
    checkable = want is not None and DT_MIN_MS <= want <= DT_MAX_MS
    try:
        got = getattr(t, setter)(value)
    except ValueError as e:
        if want is None:
            assert str(e) == OVERFLOW
        elif checkable:
            assert str(e).startswith("Local time "), str(e)
            with pytest.raises(Nonexistent):
                resolve(want, zone)
        else:
            # Only a resolution that runs off an end of the calendar may fail here.
            assert str(e) == OVERFLOW and not MIN_MS + DAY <= want <= MAX_MS - DAY
        return
    assert want is not None, "expected an overflow error"
    assert got.timezone() == t.timezone()
    if checkable:
        assert got.unix_ms() == resolve(want, zone)
    else:
        # Far from today's zone rules: the wall clock is as asked up to the zone's fixed offset.
        assert abs(got.unix_ms() - want) < DAY


NATURAL = {"year": lambda t: (-262143, 262142), "month": lambda t: (0, 11), "quarter": lambda t: (1, 4),
           "date": lambda t: (1, t.days_in_month()), "day": lambda t: (0, 6), "hour": lambda t: (0, 23),
           "minute": lambda t: (0, 59), "second": lambda t: (0, 59), "millisecond": lambda t: (0, 999),
           "iso_weekday": lambda t: (1, 7), "day_of_year": lambda t: (1, t.days_in_year()),
           "week": lambda t: (1, t.weeks_in_year())}


@settings(max_examples=1500, deadline=None)
@given(ms=instants, zone=st.sampled_from(ZONES), setter=st.sampled_from([s for s in SETTERS if s != "set_iso_week"]),
       value=st.one_of(any_int64, st.integers(-2, 370)))
def test_a_field_set_in_range_reads_back(ms, zone, setter, value):
    t = T.from_unix_ms(ms, zone)
    getter = setter[4:]
    low, high = NATURAL[getter](t)
    try:
        r = getattr(t, setter)(value)
    except ValueError as e:
        assert str(e) == OVERFLOW or str(e).startswith("Local time "), str(e)
        return
    want = asked_wall_ms(t, setter, value)
    if DT_MIN_MS <= want <= DT_MAX_MS:
        skipped = not candidates(want, zone)
    else:
        skipped = zone != "UTC"  # no zone data to tell a gap by; UTC has none
    # Sunday weeks move by whole weeks from the value's weekday: in a partial
    # first or last week that weekday can lie in the year before or after
    # (from Friday 1970-01-02, week 1, set_week(53) gives Friday 1971-01-01,
    # week 1 of 1971), where the week number belongs to that other year.
    left_year = getter == "week" and r.year() != t.year()
    if low <= value <= high and not skipped and not left_year:
        assert getattr(r, getter)() == value


def test_set_week_into_a_partial_week_keeps_the_weekday():
    t = T.from_unix_ms(82800000, "Europe/Paris")  # Friday 1970-01-02, week 1 of 53
    assert t.set_week(53).to_iso() == "1971-01-01T00:00:00.000+01:00"
    assert t.set_week(53).week() == 1
    wednesday = T.parse("2021-01-06T12:00:00", "UTC")  # week 2; week 1 is Fri-Sat 1-2 January
    assert wednesday.set_week(1).to_iso() == "2020-12-30T12:00:00.000Z"


# ---------------------------------------------------------------- every supported year

# Zones whose offset is the same in every year, so a model can read them anywhere.
FIXED_OFFSET_MS = {"UTC": 0, "Etc/GMT-14": 14 * 3600000, "Etc/GMT+12": -12 * 3600000}
FAR_ZONES = [*FIXED_OFFSET_MS, "Europe/Paris", "America/St_Johns", "Australia/Lord_Howe"]
any_instant = st.one_of(st.integers(MIN_MS, MAX_MS), st.integers(MIN_MS, MIN_MS + 2 * DAY),
                        st.integers(MAX_MS - 2 * DAY, MAX_MS), st.integers(-400 * 366 * DAY, 400 * 366 * DAY))


def proleptic_date(days):
    """(date, years to add) for a serial day of any year: datetime reads the same day of the 400-year cycle."""
    cycles, rest = divmod(days, 146097)
    return date(1970, 1, 1) + timedelta(days=rest), 400 * cycles


def model_fields(year, month, day, ms_of_day):
    d, _ = proleptic_date(days_from_civil(year, month, day))
    return (year, month - 1, day, d.isoweekday() % 7, ms_of_day // 3600000, ms_of_day // 60000 % 60,
            ms_of_day // 1000 % 60, ms_of_day % 1000, (month - 1) // 3 + 1)


@settings(max_examples=600, deadline=None)
@given(ms=any_instant, zone=st.sampled_from(FAR_ZONES))
def test_getters_match_a_proleptic_model_in_every_year(ms, zone):
    """Far and negative years: a fixed-offset zone against a model of the calendar alone, and any zone
    against its full wall-clock reading (to_array); past either end of the range every getter fails."""
    t = T.from_unix_ms(ms, zone)
    try:
        year, month0, day, hour, minute, second, milli = t.to_array()
    except ValueError as e:
        assert str(e) == f"Invalid timestamp (ms): {ms}"
        for g in GETTERS:
            with pytest.raises(ValueError) as err:
                getattr(t, g)()
            assert str(err.value) == str(e)
        if zone in FIXED_OFFSET_MS:
            assert not MIN_MS <= ms + FIXED_OFFSET_MS[zone] <= MAX_MS
        return
    assert fields(t) == model_fields(year, month0 + 1, day, ((hour * 60 + minute) * 60 + second) * 1000 + milli)
    if zone in FIXED_OFFSET_MS:
        days, ms_of_day = divmod(ms + FIXED_OFFSET_MS[zone], DAY)
        d, years = proleptic_date(days)
        assert fields(t) == model_fields(d.year + years, d.month, d.day, ms_of_day)
