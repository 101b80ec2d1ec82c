"""Week and year numbering: day of year, ISO and Sunday weeks, year and month sizes, week setters."""

import calendar
import zoneinfo
from datetime import date, datetime, timedelta, timezone

import pytest
from hypothesis import given, settings, strategies as st

from conftest import MAX_MS, MIN_MS, T

zoneinfo.reset_tzpath(to=[])
OVERFLOW = "Date arithmetic overflow"


def day(text, zone=None):
    return T(text + "T10:00:00", zone)


def ymd(t):
    return (t.year(), t.month() + 1, t.date())


@pytest.mark.parametrize("text, week, iso_week, iso_weekday, day_of_year, iso_week_year", [
    ("2024-01-01", 1, 1, 1, 1, 2024),     # Monday
    ("2024-01-06", 1, 1, 6, 6, 2024),     # Saturday
    ("2024-01-07", 2, 1, 7, 7, 2024),     # Sunday: a new Sunday week, still ISO week 1
    ("2024-12-31", 53, 1, 2, 366, 2025),  # Tuesday in ISO week 1 of the next year
    ("2000-01-01", 1, 52, 6, 1, 1999),    # Saturday in the last ISO week of 1999
    ("2000-01-02", 2, 52, 7, 2, 1999),
    ("2000-12-31", 54, 52, 7, 366, 2000),
    ("2020-12-31", 53, 53, 4, 366, 2020),
    ("2021-01-03", 2, 53, 7, 3, 2020),
    ("2026-12-31", 53, 53, 4, 365, 2026),
    ("-0001-12-31", 53, 52, 5, 365, -1),  # year 0 is a leap year that starts on a Saturday
    ("0000-12-31", 54, 52, 7, 366, 0),
])
def test_week_numbers(text, week, iso_week, iso_weekday, day_of_year, iso_week_year):
    t = day(text, "Europe/Paris")
    assert (t.week(), t.week_of_year(), t.iso_week(), t.iso_weekday(), t.day_of_year(), t.iso_week_year()) == (
        week, week, iso_week, iso_weekday, day_of_year, iso_week_year)


@pytest.mark.parametrize("year, weeks, iso_weeks, days, leap", [
    (2000, 54, 52, 366, True),
    (2028, 54, 52, 366, True),
    (2020, 53, 53, 366, True),
    (2021, 53, 52, 365, False),
    (2023, 53, 52, 365, False),
    (2024, 53, 52, 366, True),
    (2026, 53, 53, 365, False),
    (1900, 53, 52, 365, False),
    (-262143, 53, 53, 365, False),  # starts on a Thursday
    (262142, 53, 52, 365, False),
])
def test_year_sizes(year, weeks, iso_weeks, days, leap):
    for month in (1, 6, 12):
        t = T(f"{year:+07d}-{month:02d}-15", None)
        assert (t.weeks_in_year(), t.iso_weeks_in_year(), t.days_in_year(), t.is_leap_year()) == (
            weeks, iso_weeks, days, leap)
    assert type(t.is_leap_year()) is bool


def test_iso_weeks_in_year_describes_the_calendar_year():
    t = day("2021-01-01")
    assert (t.iso_week(), t.iso_week_year(), t.iso_weeks_in_year()) == (53, 2020, 52)


@pytest.mark.parametrize("text, days", [
    ("2024-02-10", 29), ("1900-02-10", 28), ("2000-02-29", 29), ("2023-02-01", 28),
    ("2024-01-31", 31), ("2024-04-30", 30), ("2024-12-01", 31),
])
def test_days_in_month(text, days):
    assert day(text).days_in_month() == days


def test_the_local_date_decides_near_midnight():
    tokyo = T("2023-12-31T23:30:00Z", "Asia/Tokyo")
    utc = T("2023-12-31T23:30:00Z", None)
    assert (tokyo.day_of_year(), tokyo.week(), tokyo.year(), tokyo.iso_week()) == (1, 1, 2024, 1)
    assert (utc.day_of_year(), utc.week(), utc.year(), utc.iso_week()) == (365, 53, 2023, 52)
    # 2023-12-31 is the last day of a common year: the Sunday that starts week 53
    assert (utc.weeks_in_year(), tokyo.weeks_in_year()) == (53, 53)


@pytest.mark.parametrize("start, setter, value, expected", [
    ("2024-03-13", "set_week", 11, "2024-03-13"),
    ("2024-03-13", "set_week", 1, "2024-01-03"),
    ("2024-03-13", "set_week", 54, "2025-01-08"),
    ("2024-03-13", "set_week", 0, "2023-12-27"),
    ("2024-03-13", "set_iso_weekday", 1, "2024-03-11"),
    ("2024-03-13", "set_iso_weekday", 7, "2024-03-17"),
    ("2024-03-13", "set_iso_weekday", 0, "2024-03-10"),
    ("2024-03-13", "set_iso_weekday", 8, "2024-03-18"),
    ("2024-03-13", "set_day_of_year", 1, "2024-01-01"),
    ("2024-03-13", "set_day_of_year", 0, "2023-12-31"),
    ("2024-03-13", "set_day_of_year", 366, "2024-12-31"),
    ("2024-03-13", "set_day_of_year", 367, "2025-01-01"),
    ("2023-03-13", "set_day_of_year", 366, "2024-01-01"),
    ("2024-12-30", "set_iso_week", 1, "2024-12-30"),  # Monday of ISO week 1 of 2025
    ("2024-12-30", "set_iso_week", 52, "2025-12-22"),
    ("2024-03-13", "set_iso_week", 1, "2024-01-03"),
    ("2021-01-01", "set_iso_week", 1, "2020-01-03"),  # from ISO week 53 of 2020
])
def test_week_setters_keep_the_time_of_day(start, setter, value, expected):
    t = day(start, "America/New_York")
    r = getattr(t, setter)(value)
    assert r.to_iso() == day(expected, "America/New_York").to_iso()
    assert r.timezone() == "America/New_York"


def test_week_setters_across_a_change_of_offset():
    # 10:00 on the wall clock on both sides of the spring change, 23 hours of real time apart
    t = day("2024-03-09", "America/New_York")
    r = t.set_day_of_year(t.day_of_year() + 1)
    assert (r.hour(), r.date()) == (10, 10)
    assert r.unix_ms() - t.unix_ms() == 23 * 3600000
    # a skipped wall-clock time moves forward out of the gap
    t = T("2024-03-03T02:30:00", "America/New_York")
    assert t.set_week(t.week() + 1).to_iso() == "2024-03-10T03:00:00.000-04:00"


@pytest.mark.parametrize("setter", ["set_week", "set_iso_week", "set_iso_weekday", "set_day_of_year"])
@pytest.mark.parametrize("value", [2**62, -2**62, 2**63 - 1, -2**63, 2**50])
def test_week_setters_overflow(setter, value):
    with pytest.raises(ValueError, match=f"^{OVERFLOW}$"):
        getattr(day("2024-03-13"), setter)(value)


def test_week_setters_refuse_non_integers():
    with pytest.raises(TypeError, match="^argument 'value': "):
        day("2024-03-13").set_week(1.0)
    with pytest.raises(TypeError, match="^argument 'value': "):
        day("2024-03-13").set_iso_weekday(None)


# ---------------------------------------------------------------- oracle

def test_week_numbers_around_every_new_year_of_a_400_year_cycle():
    start = T("1599-12-20", None)
    for year in range(1600, 2001):
        for offset in range(22):  # 20 December of the year before to 10 January
            t = start.set_day_of_year(start.day_of_year() + offset) if offset else start
            d = date(year - 1, 12, 20) + timedelta(days=offset)
            assert (t.iso_week_year(), t.iso_week(), t.iso_weekday()) == tuple(d.isocalendar()), d
            assert t.week() == sunday_week(d), d
        start = start.set_year(year)

ZONES = ["UTC", "Europe/Paris", "America/New_York", "Asia/Tokyo", "Pacific/Kiritimati", "America/Los_Angeles"]
DAY = 86400000


def sunday_week(d):
    """1 + the number of Sundays after 1 January up to and including d."""
    jan1 = date(d.year, 1, 1)
    first_sunday = jan1 + timedelta(days=7 - jan1.isoweekday() % 7)
    return 1 if d < first_sunday else (d - first_sunday).days // 7 + 2


@settings(max_examples=500, deadline=None)
@given(ms=st.integers(min_value=-62135596800000 + 2 * DAY, max_value=253402300799999 - 2 * DAY),
       zone=st.sampled_from(ZONES))
def test_week_numbering_matches_datetime(ms, zone):
    t = T.from_unix_ms(ms, zone)
    local = (datetime(1970, 1, 1, tzinfo=timezone.utc) + timedelta(milliseconds=ms)).astimezone(zoneinfo.ZoneInfo(zone))
    d = local.date()
    iso = d.isocalendar()
    assert (t.iso_week_year(), t.iso_week(), t.iso_weekday()) == (iso[0], iso[1], iso[2])
    assert t.day_of_year() == local.timetuple().tm_yday
    assert t.week() == t.week_of_year() == sunday_week(d)
    assert t.weeks_in_year() == sunday_week(date(d.year, 12, 31))
    assert t.iso_weeks_in_year() == date(d.year, 12, 28).isocalendar()[1]
    assert t.days_in_year() == (366 if calendar.isleap(d.year) else 365)
    assert t.is_leap_year() is calendar.isleap(d.year)
    assert t.days_in_month() == calendar.monthrange(d.year, d.month)[1]


# ---------------------------------------------------------------- every supported year

WEEK_GETTERS = ["iso_week_year", "iso_week", "iso_weekday", "day_of_year", "week", "week_of_year", "weeks_in_year",
                "iso_weeks_in_year", "days_in_year", "is_leap_year", "days_in_month"]


def week_model(year, month, dom):
    """The week getters of a date in any year: datetime on the same day of the 400-year cycle, which holds a
    whole number of weeks, so every week number and weekday repeats with it."""
    shift = (year - 2000) // 400 * 400
    d = date(year - shift, month, dom)
    iso = d.isocalendar()
    last = date(d.year, 12, 31)
    return (iso[0] + shift, iso[1], iso[2], d.timetuple().tm_yday, sunday_week(d), sunday_week(d), sunday_week(last),
            date(d.year, 12, 28).isocalendar()[1], last.timetuple().tm_yday, calendar.isleap(d.year),
            calendar.monthrange(d.year, d.month)[1])


@settings(max_examples=600, deadline=None)
@given(ms=st.one_of(st.integers(MIN_MS, MAX_MS), st.integers(MIN_MS, MIN_MS + 16 * DAY),
                    st.integers(MAX_MS - 16 * DAY, MAX_MS)),
       zone=st.sampled_from(["UTC", "Etc/GMT-14", "Etc/GMT+12", "Europe/Paris", "America/St_Johns"]))
def test_week_numbering_in_every_year(ms, zone):
    """Far and negative years, read on the local date of the full wall-clock reading (to_array)."""
    t = T.from_unix_ms(ms, zone)
    try:
        year, month0, dom = t.to_array()[:3]
    except ValueError as e:
        for g in WEEK_GETTERS:
            with pytest.raises(ValueError) as err:
                getattr(t, g)()
            assert str(err.value) == str(e) == f"Invalid timestamp (ms): {ms}"
        return
    assert tuple(getattr(t, g)() for g in WEEK_GETTERS) == week_model(year, month0 + 1, dom)
