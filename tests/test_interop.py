"""The rest of Python: datetime in and out, copying, the zone list and format().

zoneinfo reads the same pinned tzdata (conftest turns the system's files off),
so it is the oracle for every reading that to_datetime hands over, and the
integer arithmetic of aware datetimes is the oracle for every instant that
from_datetime takes in.
"""
import copy
import dataclasses
import importlib.metadata
import pathlib
import pickle
import random
import sys
from datetime import date, datetime, timedelta, timezone, tzinfo
from zoneinfo import ZoneInfo

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import varneltime
from test_zones import DISTINCT_ZONES, ZONES, minutes_around, zi_candidates, zi_resolve, zone_transitions
from conftest import T

D = varneltime.varnel_duration
UTC = timezone.utc
EPOCH = datetime(1970, 1, 1, tzinfo=UTC)
MS = timedelta(milliseconds=1)
FIRST_MS = (datetime(1, 1, 1, tzinfo=UTC) - EPOCH) // MS
LAST_MS = (datetime(9999, 12, 31, 23, 59, 59, 999000, tzinfo=UTC) - EPOCH) // MS
PROPERTY = settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])


def zone_of(name):
    return UTC if name == "UTC" else ZoneInfo(name)


def expected_datetime(ms, zone):
    """zoneinfo's reading of the instant, exactly as to_datetime must give it."""
    return (EPOCH + ms * MS).astimezone(zone_of(zone))


def assert_same_datetime(got, want):
    assert type(got) is datetime
    assert (got.replace(tzinfo=None), got.fold, got.utcoffset(), got.tzinfo) == (
        want.replace(tzinfo=None), want.fold, want.utcoffset(), want.tzinfo)


def ms_of(dt):
    """The instant of an aware datetime in whole milliseconds, floored, without floats."""
    return (dt - EPOCH) // MS


# ------------------------------------------------------------------ to_datetime


@pytest.mark.parametrize("zone", ZONES)
def test_to_datetime_reads_like_zoneinfo_around_every_transition(zone):
    rng = random.Random(zone)
    instants = [s * 1000 + d for s in zone_transitions(zone) for d in (-1, 0, 1)]
    instants += [rng.randrange(FIRST_MS + 2 * 86400000, LAST_MS - 2 * 86400000) for _ in range(40)]
    for ms in instants:
        assert_same_datetime(T.from_unix_ms(ms, zone).to_datetime(), expected_datetime(ms, zone))


def test_to_datetime_keeps_every_millisecond_and_names_the_zone():
    d = T.parse("2024-11-03T05:30:00.123Z", "America/New_York").to_datetime()
    assert d.microsecond == 123000 and d.fold == 0 and d.tzinfo is ZoneInfo("America/New_York")
    assert T.parse("2024-11-03T06:30:00.999Z", "America/New_York").to_datetime().fold == 1
    assert T.from_unix_ms(0, None).to_datetime().tzinfo is UTC
    # Only the zone named "UTC" is datetime's own UTC; its aliases stay zoneinfo zones.
    assert T.from_unix_ms(0, "Etc/UTC").to_datetime().tzinfo is ZoneInfo("Etc/UTC")


@pytest.mark.parametrize("ms, zone, shown", [
    (FIRST_MS - 1, "UTC", "0000-12-31 23:59:59.999 in UTC"),
    (LAST_MS + 1, "UTC", "+10000-01-01 00:00:00 in UTC"),
    (LAST_MS - 3600000 * 8, "Asia/Tokyo", "+10000-01-01 00:59:59.999 in Asia/Tokyo"),  # local year 10000
    (FIRST_MS, "America/New_York", "0000-12-31 19:03:58 in America/New_York"),  # local year 0
    (FIRST_MS - 3600000, "Asia/Tokyo", "0001-01-01 08:18:59 in Asia/Tokyo"),  # UTC year 0
])
def test_to_datetime_outside_the_years_of_datetime(ms, zone, shown):
    with pytest.raises(ValueError) as e:
        T.from_unix_ms(ms, zone).to_datetime()
    assert str(e.value) == "Out of datetime range (years 1..9999 in UTC and local time): " + shown
    assert type(e.value) is ValueError


@pytest.mark.parametrize("ms, zone", [(FIRST_MS, "UTC"), (LAST_MS, "UTC"), (FIRST_MS, "Asia/Tokyo"),
                                      (LAST_MS, "America/New_York")])
def test_to_datetime_at_the_ends_of_the_years_of_datetime(ms, zone):
    assert_same_datetime(T.from_unix_ms(ms, zone).to_datetime(), expected_datetime(ms, zone))


class FarZone(tzinfo):
    """A zone 23 hours east of UTC, as a system with other zone data might read it."""
    def utcoffset(self, dt):
        return timedelta(hours=23)

    def dst(self, dt):
        return timedelta(0)

    def fromutc(self, dt):
        return (dt + timedelta(hours=23)).replace(tzinfo=self)


def test_to_datetime_when_zoneinfo_puts_the_local_date_out_of_range(monkeypatch):
    import zoneinfo
    monkeypatch.setattr(zoneinfo, "ZoneInfo", lambda key: FarZone())
    t = T.parse("9999-12-31T12:00:00Z", "America/New_York")
    assert t.add(-1, "day").to_datetime().day == 31  # zoneinfo's reading is the one used
    with pytest.raises(ValueError, match=r"^Out of datetime range \(years 1\.\.9999 in UTC and local time\): "
                                         r"9999-12-31 07:00:00 in America/New_York$"):
        t.to_datetime()


# ---------------------------------------------------------------- from_datetime


@PROPERTY
@given(st.integers(FIRST_MS + 86400000, LAST_MS - 86400000), st.sampled_from(ZONES))
def test_round_trip_through_datetime(ms, zone):
    t = T.from_unix_ms(ms, zone)
    back = T.from_datetime(t.to_datetime(), None)
    assert (back.unix_ms(), back.timezone()) == (ms, zone)


AWARE = st.datetimes(min_value=datetime(1, 1, 2), max_value=datetime(9999, 12, 30),
                     timezones=st.sampled_from([UTC, timezone(timedelta(hours=-3, microseconds=7))] +
                                               [ZoneInfo(z) for z in ZONES[::7]]))


@PROPERTY
@given(AWARE, st.sampled_from([None, "Asia/Kolkata"]))
def test_aware_datetime_gives_its_own_instant(dt, zone):
    if zone is None and isinstance(dt.tzinfo, timezone) and dt.tzinfo is not UTC:
        zone = "UTC"  # a fixed offset names no zone
    t = T.from_datetime(dt, zone)
    assert t.unix_ms() == ms_of(dt)
    assert t.timezone() == (zone or getattr(dt.tzinfo, "key", "UTC"))


def test_the_float_idiom_misses_where_from_datetime_does_not():
    # Whole milliseconds of this century: int(dt.timestamp() * 1000) lands one
    # below for about one in 170 of them, where the float product falls short.
    rng = random.Random(7)
    millis = [rng.randrange(946684800000, 2000000000000) for _ in range(20000)]
    dts = [EPOCH + ms * MS for ms in millis]
    assert [T.from_datetime(d, None).unix_ms() for d in dts] == millis
    misses = [ms for ms, d in zip(millis, dts) if int(d.timestamp() * 1000) != ms]
    assert 0 < len(misses) < len(millis) // 50
    assert all(int(d.timestamp() * 1000) == ms - 1 for ms, d in zip(millis, dts) if ms in misses)


def instant_or_error(naive, zone):
    try:
        return T.from_datetime(naive, zone).unix_ms()
    except ValueError as e:  # a skip of more than three hours
        assert str(e).startswith(f"Local time {naive:%Y-%m-%d %H:%M:%S} does not exist")
        return "does not exist"


@pytest.mark.parametrize("zone", DISTINCT_ZONES)
def test_naive_datetime_resolves_like_zoneinfo_with_its_fold(zone):
    tz = ZoneInfo(zone)
    for t in zone_transitions(zone):
        for local in minutes_around(tz, t):
            naive = datetime(1970, 1, 1) + timedelta(seconds=local)
            got = [instant_or_error(naive.replace(fold=f), zone) for f in (0, 1)]
            offsets = zi_candidates(tz, local)
            if offsets:  # the earlier instant for fold 0, the later one for fold 1
                want = [(local - max(offsets)) * 1000, (local - min(offsets)) * 1000]
            else:  # skipped: forward to the first minute that exists, whatever the fold
                moved = zi_resolve(tz, local)
                want = [moved * 1000] * 2 if moved is not None else ["does not exist"] * 2
            assert got == want, (zone, naive)


@pytest.mark.parametrize("dt, zone, ms", [
    (datetime(1969, 12, 31, 23, 59, 59, 999999, tzinfo=UTC), None, -1),
    (datetime(1970, 1, 1, 0, 0, 0, 1999, tzinfo=UTC), None, 1),
    (datetime(1969, 12, 31, 23, 59, 59, 999999), "UTC", -1),
    (datetime(2024, 3, 10, 2, 30, 0, 500999), "America/New_York", 1710054000500),  # skipped: moved to 03:00
    (datetime(2024, 7, 1, 12, 0, 0, 999, tzinfo=timezone(timedelta(microseconds=1))), "UTC", 1719835200000),
    (datetime(2024, 7, 1, 12, 0, 0, 0, tzinfo=timezone(timedelta(microseconds=1))), "UTC", 1719835199999),
])
def test_digits_below_the_millisecond_drop_to_the_earlier_instant(dt, zone, ms):
    assert T.from_datetime(dt, zone).unix_ms() == ms


class Named(tzinfo):
    """A tzinfo of no library, with the name attribute that pytz zones carry."""
    def __init__(self, **names):
        self.__dict__.update(names)

    def utcoffset(self, dt):
        return timedelta(hours=1)


def dateutil_zone(kind):
    tz = pytest.importorskip("dateutil.tz")
    if kind == "utc":
        return tz.UTC
    if kind == "bundled":
        from dateutil.zoneinfo import get_zonefile_instance
        return get_zonefile_instance().get("America/New_York")
    zone = tz.gettz("Europe/Paris")  # the system's file, where it has one
    if type(zone).__name__ != "tzfile" or not zone._filename.startswith("/"):
        pytest.skip("no system zone files for dateutil to read")
    return zone


TZINFOS = {
    "zoneinfo": (lambda: ZoneInfo("Europe/Paris"), "Europe/Paris"),
    "datetime.timezone.utc": (lambda: UTC, "UTC"),
    "pytz-style zone": (lambda: Named(zone="Europe/Paris"), "Europe/Paris"),
    "dateutil tzutc": (lambda: dateutil_zone("utc"), "UTC"),
    "dateutil bundled file": (lambda: dateutil_zone("bundled"), "America/New_York"),
    "dateutil system file": (lambda: dateutil_zone("system"), "Europe/Paris"),
}


@pytest.mark.parametrize("kind", TZINFOS)
def test_the_zone_comes_from_the_tzinfo(kind):
    make, zone = TZINFOS[kind]
    dt = datetime(2024, 7, 1, 14, 0, 0, 123456, tzinfo=make())
    t = T.from_datetime(dt, None)
    assert (t.unix_ms(), t.timezone()) == (ms_of(dt), zone)
    assert T.from_datetime(dt, "Asia/Tokyo").timezone() == "Asia/Tokyo"


@pytest.mark.parametrize("library", ["pandas", "pendulum"])
def test_datetime_subclasses_of_other_libraries(library):
    lib = pytest.importorskip(library)
    if library == "pandas":
        dt = lib.Timestamp("2024-11-03 01:30:00.123456789").tz_localize("America/New_York", ambiguous=False)
    else:
        dt = lib.datetime(2024, 11, 3, 1, 30, 0, 123456, tz="America/New_York", fold=1)
    t = T.from_datetime(dt, None)
    assert (t.to_iso(), t.timezone()) == ("2024-11-03T01:30:00.123-05:00", "America/New_York")


@pytest.mark.parametrize("dt, zone, error, message", [
    (date(2024, 1, 1), None, TypeError, "argument 'dt': 'date' object cannot be cast as 'datetime'"),
    ("2024-01-01", "UTC", TypeError, "argument 'dt': 'str' object cannot be cast as 'datetime'"),
    (datetime(2024, 1, 1), 5, TypeError, "argument 'timezone': 'int' object cannot be cast as 'str'"),
    (datetime(2024, 1, 1), None, ValueError, "A naive datetime needs a timezone to be read in, got None"),
    (datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=1))), None, ValueError,
     "No IANA timezone name in tzinfo datetime.timezone(datetime.timedelta(seconds=3600)); pass a timezone"),
    (datetime(2024, 1, 1, tzinfo=Named()), None, ValueError, "No IANA timezone name in tzinfo <"),
    (datetime(2024, 1, 1, tzinfo=Named(key="Mars/Base")), None, ValueError, "Invalid timezone: Mars/Base"),
    (datetime(2024, 1, 1, tzinfo=UTC), " Mars/Base ", ValueError, "Invalid timezone:  Mars/Base "),
    (datetime(2011, 12, 30, 12), "Pacific/Apia", ValueError,
     "Local time 2011-12-30 12:00:00 does not exist in timezone Pacific/Apia"),
])
def test_from_datetime_errors(dt, zone, error, message):
    with pytest.raises(error) as e:
        T.from_datetime(dt, zone)
    assert str(e.value).startswith(message) and type(e.value) is error


def test_from_datetime_binding_and_failing_tzinfo():
    with pytest.raises(TypeError, match=r"^VarnelTime\.from_datetime\(\) missing 1 required positional "
                                        r"argument: 'timezone'$"):
        T.from_datetime(datetime(2024, 1, 1))
    assert T.from_datetime(timezone="Asia/Tokyo", dt=datetime(2024, 1, 1)).to_iso() == "2024-01-01T00:00:00.000+09:00"

    class Broken(tzinfo):
        def utcoffset(self, dt):
            raise RuntimeError("no offset today")

    with pytest.raises(RuntimeError, match="no offset today"):
        T.from_datetime(datetime(2024, 1, 1, tzinfo=Broken()), "UTC")
    # What the tzinfo answers is checked as datetime checks it, with its words.
    for answer in [5, timedelta(hours=24), timedelta(hours=-24)]:
        dt = datetime(2024, 1, 1, tzinfo=Named(utcoffset=lambda dt, answer=answer: answer))
        with pytest.raises((TypeError, ValueError)) as want:
            dt.utcoffset()
        with pytest.raises(want.type) as got:
            T.from_datetime(dt, "UTC")
        assert str(got.value) in (str(want.value), f"argument 'dt': {want.value}")
    # A tzinfo that answers None makes the datetime naive.
    assert T.from_datetime(datetime(2024, 1, 1, tzinfo=Named(utcoffset=lambda dt: None)), "UTC").unix_ms() == 1704067200000


# --------------------------------------------------------------------- copying


VALUES = [T.parse("2024-03-05T14:30:00.042Z", "Europe/Paris"), D(90, "minute")]


@pytest.mark.parametrize("value", VALUES, ids=["time", "duration"])
def test_copies_are_the_value_itself(value):
    assert copy.copy(value) is value and copy.deepcopy(value) is value

    @dataclasses.dataclass
    class Event:
        name: str
        at: object
        tags: list

    e = Event("launch", value, ["a"])
    deep = copy.deepcopy(e)
    assert deep.at is value and deep.tags is not e.tags
    assert dataclasses.asdict(e) == {"name": "launch", "at": value, "tags": ["a"]}
    assert dataclasses.replace(e, name="x").at is value


@pytest.mark.parametrize("value, name", [(VALUES[0], "VarnelTime"), (VALUES[1], "VarnelDuration")])
def test_pickling_stays_refused(value, name):
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        with pytest.raises(TypeError, match=rf"^cannot pickle '(builtins\.)?{name}' object$"):
            pickle.dumps(value, protocol)


# -------------------------------------------------------------- the zone list


def test_supported_timezones_are_the_sorted_tzdata_names():
    names = varneltime.supported_timezones()
    assert names == sorted(ZONES) and "supported_timezones" in varneltime.__all__
    assert [T.from_unix_ms(0, n).timezone() for n in names] == names
    names.clear()  # a new list each time
    assert len(varneltime.supported_timezones()) == len(ZONES)


def test_zones_guide_names_the_tzdata_release():
    guide = pathlib.Path(__file__).resolve().parent.parent / "docs" / "guides" / "zones.md"
    release = importlib.metadata.version("tzdata")
    assert f"`tzdata` {release}" in guide.read_text(encoding="utf-8")


# ------------------------------------------------------------------- format()


@pytest.mark.parametrize("pattern", ["YYYY-MM-DD HH:mm", "dddd, MMMM DD YYYY hh:mm:ss.SSS A Z", "x"])
def test_format_without_a_percent_takes_a_format_pattern(pattern):
    t = T.parse("2024-03-05T14:30:07.042", "Europe/Paris")
    assert format(t, pattern) == f"{t:{pattern}}" == "{:{}}".format(t, pattern) == t.format(pattern)


def test_empty_format_pattern_and_errors():
    t, d = VALUES
    assert format(t, "") == f"{t}" == str(t) == repr(t)
    assert format(d, "") == f"{d}" == str(d)
    with pytest.raises(TypeError, match=r"^unsupported format string passed to builtins\.VarnelDuration\.__format__$"):
        f"{d:HH:mm}"
    with pytest.raises(TypeError):
        format(t, 5)


# A text with a "%" after the colon is a strftime pattern: what datetime writes for the same wall-clock
# time, directive by directive (%Y, %G, %F and %:z apart: see below).
STRFTIME = "%a|%A|%b|%B|%d|%e|%f|%H|%I|%j|%m|%M|%p|%S|%T|%u|%U|%V|%w|%W|%y|%z|%%"
STRFTIME_ZONES = ["UTC", "Europe/Paris", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe",
                  "Pacific/Chatham", "America/St_Johns", "Europe/Dublin", "Africa/Monrovia"]


def with_colons(z):
    """Python 3.12's %:z from %z: "+0530" -> "+05:30", "-045602" -> "-04:56:02"."""
    return ":".join([z[:3], z[3:5]] + ([z[5:]] if len(z) > 5 else []))


@PROPERTY
@given(st.integers(FIRST_MS + 2 * 86_400_000, LAST_MS - 2 * 86_400_000), st.sampled_from(STRFTIME_ZONES))
def test_strftime_pattern_is_what_datetime_writes(ms, zone):
    t = T.from_unix_ms(ms, zone)
    dt = t.to_datetime()
    assert f"{t:{STRFTIME}}" == dt.strftime(STRFTIME)
    # glibc writes years below 1000 with fewer digits than macOS and Windows: here always four.
    assert f"{t:%Y|%G|%F|%:z}" == (f"{dt.year:04d}|{dt.isocalendar().year:04d}|{dt.year:04d}-{dt:%m-%d}|"
                                   f"{with_colons(dt.strftime('%z'))}")


@pytest.mark.parametrize("iso, zone, pattern, expected", [
    # Local mean time has seconds in its offset, and %z shows them as datetime does.
    ("1850-01-01 00:00", "America/New_York", "%H:%M:%S %z %:z", "00:00:00 -045602 -04:56:02"),
    ("2024-11-03T01:30:00.000-05:00", "America/New_York", "%H:%M %z", "01:30 -0500"),  # the repeated hour
    ("2024-04-07T01:59:59.999+11:00", "Australia/Lord_Howe", "%H:%M:%S.%f %z", "01:59:59.999000 +1100"),
    ("2024-12-30T09:00:00.000Z", "UTC", "%G-W%V-%u %U %W %j", "2025-W01-1 52 53 365"),
    ("2024-03-05T14:30:00.000+01:00", "Europe/Paris", "%Y YYYY %% %e", "2024 YYYY %  5"),  # tokens are text here
])
def test_strftime_pattern_cases(iso, zone, pattern, expected):
    t = T.parse(iso, zone)
    assert format(t, pattern) == f"{t:{pattern}}" == "{:{}}".format(t, pattern) == expected
    assert f"{t:{pattern.replace('%:z', '%z')}}" == t.to_datetime().strftime(pattern.replace('%:z', '%z'))


ERA_YEARS = 400  # the Gregorian calendar repeats itself every 400 years, weekdays included


@pytest.mark.parametrize("year, month0, date", [
    (999, 0, 1), (1, 0, 1), (0, 0, 1), (0, 11, 31), (-1, 0, 1), (-1, 11, 31), (-262143, 0, 1),
    (9999, 11, 31), (10000, 0, 1), (262142, 11, 31),
])
def test_strftime_years_outside_what_datetime_holds(year, month0, date):
    """Every field but the year is datetime's for the same day some eras later or earlier; the
    year is written as to_iso writes it (four digits at least, a sign outside 0..9999)."""
    t = T.from_array([year, month0, date, 13, 5, 9, 7], "UTC")
    eras = (2000 - year) // ERA_YEARS
    dt = datetime(year + eras * ERA_YEARS, month0 + 1, date, 13, 5, 9, 7000, tzinfo=UTC)
    shift = eras * ERA_YEARS
    iso_year = dt.isocalendar().year - shift

    def written(y):
        return f"{y:04d}" if 0 <= y <= 9999 else f"{'-' if y < 0 else '+'}{abs(y):04d}"

    assert f"{t:{STRFTIME}}" == dt.strftime(STRFTIME.replace("%y", f"{year % 100:02d}"))
    assert f"{t:%Y|%G|%F}" == f"{written(year)}|{written(iso_year)}|{written(year)}-{dt:%m-%d}"


@pytest.mark.parametrize("pattern, directive, unfinished", [
    ("%H:%M %Z", "%Z", False),  # no abbreviations in the compiled zone data
    ("%c", "%c", False), ("%x", "%x", False), ("%X", "%X", False),  # the locale's
    ("%P", "%P", False), ("%s", "%s", False), ("%-d", "%-", False), ("%k", "%k", False),  # glibc's own
    ("%3f", "%3", False), ("%:Z", "%:Z", False), ("%E", "%E", False), ("x%\u00e9", "%\u00e9", False),
    ("%Y %", "%", True), ("%:", "%:", True), ("%", "%", True),
])
def test_strftime_pattern_errors_name_the_directive(pattern, directive, unfinished):
    t = VALUES[0]
    with pytest.raises(ValueError) as e:
        f"{t:{pattern}}"
    where = f'unfinished directive "{directive}" at the end' if unfinished else f'unknown directive "{directive}"'
    assert str(e.value) == f"Invalid format pattern: {pattern} ({where})"


def test_zoneinfo_is_imported_on_first_use_only():
    import subprocess
    code = ("import sys, varneltime\n"
            "assert 'zoneinfo' not in sys.modules\n"
            "t = varneltime.varnel_time.parse('2024-01-15 10:30', 'Europe/Paris')\n"
            "print(t.to_datetime().isoformat(), varneltime.varnel_time.from_datetime(t.to_datetime(), None).to_iso())\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out == "2024-01-15T10:30:00+01:00 2024-01-15T10:30:00.000+01:00\n"
