"""parse_format / parse_format_batch: reading text laid out by a token pattern."""
import calendar
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

import pytest
from hypothesis import assume, given, settings, strategies as st

from conftest import MAX_MS, MIN_MS, T


MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]
WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]


def utc_ms(*fields):
    """Milliseconds of a UTC date-time given as (year, month, day, hour, minute, second, ms)."""
    y, mo, d, h, mi, s, ms = (list(fields) + [0] * 7)[:7]
    return calendar.timegm((y, mo, d, h, mi, s)) * 1000 + ms


def refused(text, pattern, zone=None):
    with pytest.raises(ValueError) as info:
        T.parse_format(text, pattern, zone)
    assert type(info.value) is ValueError
    assert str(info.value) == f"Invalid date input: {text} (format: {pattern})"


@pytest.mark.parametrize(
    "text, pattern, zone, ms",
    [
        ("2024-03-05 14:30:07.042", "YYYY-MM-DD HH:mm:ss.SSS", None, 1709649007042),
        ("2024-03-05T14:30:00+05:30", "YYYY-MM-DDTHH:mm:ssZ", None, 1709629200000),
        ("2024-03-05T14:30:00+05:30", "YYYY-MM-DDTHH:mm:ssZ", "America/New_York", 1709629200000),
        ("05/03/2024", "DD/MM/YYYY", "Europe/Paris", utc_ms(2024, 3, 4, 23)),
        ("05 march 24", "DD MMMM YY", "UTC", utc_ms(2024, 3, 5)),
        ("2024-03-05 14:30", "YYYY-MM-DD HH:mm", "Asia/Kolkata", utc_ms(2024, 3, 5, 9)),
        # Inside the spring-forward gap: forward to the first minute that exists.
        ("2024-03-10 02:30", "YYYY-MM-DD HH:mm", "America/New_York", utc_ms(2024, 3, 10, 7)),
        # Clocks falling back: the earlier of the two instants.
        ("2024-11-03 01:30", "YYYY-MM-DD HH:mm", "America/New_York", utc_ms(2024, 11, 3, 5, 30)),
    ],
)
def test_examples(text, pattern, zone, ms):
    t = T.parse_format(text, pattern, zone)
    assert t.unix_ms() == ms
    assert t.timezone() == (zone or "UTC")


def test_zone_is_canonical():
    assert T.parse_format("2024-01-01", "YYYY-MM-DD", " utc ").timezone() == "UTC"
    assert T.parse_format("2024-01-01", "YYYY-MM-DD", "Etc/UTC").timezone() == "Etc/UTC"


@pytest.mark.parametrize(
    "text, pattern",
    [
        ("2024-03-05 2:30 PM", "YYYY-MM-DD h:mm A"),  # a single "h" is literal
        ("5 march 24", "D MMMM YY"),
        ("2024-03-05 14:30 extra", "YYYY-MM-DD HH:mm"),
        ("14:30", "HH:mm"),
        ("", "YYYY-MM-DD"),
        ("2024-03-05", ""),
        ("2024-02-30", "YYYY-MM-DD"),
        ("2023-02-29", "YYYY-MM-DD"),
        ("2024-13-01", "YYYY-MM-DD"),
        ("2024-00-01", "YYYY-MM-DD"),
        ("2024-01-00", "YYYY-MM-DD"),
        ("2024-01-01 24:00", "YYYY-MM-DD HH:mm"),
        ("2024-01-01 10:60", "YYYY-MM-DD HH:mm"),
        ("2024-01-01 10:30:61", "YYYY-MM-DD HH:mm:ss"),
        ("2024-01-01 13:30 PM", "YYYY-MM-DD hh:mm A"),
        ("2024-01-01 00:30 AM", "YYYY-MM-DD hh:mm A"),
        ("2024-01-01 10:30:00.42", "YYYY-MM-DD HH:mm:ss.SSS"),
        ("2024-01-01 10:30:00.4200", "YYYY-MM-DD HH:mm:ss.SSS"),
        ("2024-01-01 10:30 +24:00", "YYYY-MM-DD HH:mm Z"),
        ("2024-01-01 10:30 +01:60", "YYYY-MM-DD HH:mm Z"),
        ("2024-01-01 10:30 +1:00", "YYYY-MM-DD HH:mm Z"),
        ("2024-01-01 10:30 Z", "YYYY-MM-DD HH:mm Z"),
        ("2024-01-01 10:30 +01:00", "YYYY-MM-DD HH:mm"),
        ("2024-01-01", "YYYY-MM-DD %q"),
        ("2024-01-01%", "YYYY-MM-DD%"),
        ("20240101", "YYYYMMDD!"),
        ("2024-01-01T00:00", "YYYY-MM-DDtHH:mm"),  # literal text is case-sensitive
        ("\u0662\u0660\u0662\u0664-01-01", "YYYY-MM-DD"),  # ASCII digits only
    ],
)
def test_refused(text, pattern):
    refused(text, pattern)


# The time of day a pattern yields is either complete or an error, never dropped.
@pytest.mark.parametrize(
    "text, pattern",
    [
        ("2024-03-05 02:30", "YYYY-MM-DD hh:mm"),
        ("2024-03-05 14", "YYYY-MM-DD HH"),
        ("2024-03-05 02 PM", "YYYY-MM-DD hh A"),
        ("2024-03-05 30", "YYYY-MM-DD mm"),
        ("2024-03-05 30:15", "YYYY-MM-DD mm:ss"),
        ("2024-03-05 .250", "YYYY-MM-DD .SSS"),
        ("2024-03-05 pm", "YYYY-MM-DD a"),
        ("2024-03-05 02:30 +01:00", "YYYY-MM-DD hh:mm Z"),
    ],
)
def test_incomplete_time_is_refused(text, pattern):
    refused(text, pattern, "Europe/Paris")


@pytest.mark.parametrize(
    "text, pattern, ms",
    [
        # A date alone is local midnight; a parsed offset without a time of day
        # plays no part.
        ("2024-03-05", "YYYY-MM-DD", utc_ms(2024, 3, 4, 23)),
        ("2024-03-05 +05:30", "YYYY-MM-DD Z", utc_ms(2024, 3, 4, 23)),
        ("Tue 2024-03-05", "ddd YYYY-MM-DD", utc_ms(2024, 3, 4, 23)),
        # A complete time of day.
        ("2024-03-05 02:30 PM", "YYYY-MM-DD hh:mm A", utc_ms(2024, 3, 5, 13, 30)),
        ("2024-03-05 2:30 pm", "YYYY-MM-DD hh:mm a", utc_ms(2024, 3, 5, 13, 30)),
        ("2024-03-05 12:30 aM", "YYYY-MM-DD hh:mm A", utc_ms(2024, 3, 4, 23, 30)),
        ("2024-03-05 12:30 Pm", "YYYY-MM-DD hh:mm a", utc_ms(2024, 3, 5, 11, 30)),
        ("2024-03-05 14:30", "YYYY-MM-DD HH:mm", utc_ms(2024, 3, 5, 13, 30)),
        ("2024-03-05 14:30:59.999", "YYYY-MM-DD HH:mm:ss.SSS", utc_ms(2024, 3, 5, 13, 30, 59, 999)),
    ],
)
def test_date_and_time_of_day(text, pattern, ms):
    assert T.parse_format(text, pattern, "Europe/Paris").unix_ms() == ms


MAR5 = utc_ms(2024, 3, 5)


@pytest.mark.parametrize(
    "text, pattern, ms",
    [
        # Month and weekday names: full or three letters, any letter case.
        ("5 March 2024", "DD MMMM YYYY", MAR5),
        ("5 MAR 2024", "DD MMMM YYYY", MAR5),
        ("5 mar 2024", "DD MMM YYYY", MAR5),
        ("5 May 2024", "DD MMM YYYY", utc_ms(2024, 5, 5)),
        ("tuesday 5 march 2024", "dddd DD MMMM YYYY", MAR5),
        ("TUE 5 March 2024", "dddd DD MMMM YYYY", MAR5),
        ("Tue, 5 Mar 2024", "ddd, DD MMM YYYY", MAR5),
        ("Wednesday 2024-09-04", "dddd YYYY-MM-DD", utc_ms(2024, 9, 4)),
        ("September 4 2024", "MMMM DD YYYY", utc_ms(2024, 9, 4)),
        # Two-digit years pivot between 69 and 70.
        ("69-01-01", "YY-MM-DD", utc_ms(2069, 1, 1)),
        ("70-01-01", "YY-MM-DD", utc_ms(1970, 1, 1)),
        ("00-01-01", "YY-MM-DD", utc_ms(2000, 1, 1)),
        ("99-12-31", "YY-MM-DD", utc_ms(1999, 12, 31)),
        ("5-1-1", "YY-MM-DD", utc_ms(2005, 1, 1)),
        # One or two digits; a year of up to four digits without a sign.
        ("2024-3-5 7:8:9", "YYYY-MM-DD HH:mm:ss", utc_ms(2024, 3, 5, 7, 8, 9)),
        ("20240305", "YYYYMMDD", MAR5),
        ("12-1-1", "YYYY-MM-DD", utc_ms(12, 1, 1)),
        # Signed years of any length.
        ("+2024-03-05", "YYYY-MM-DD", MAR5),
        ("+10000-01-01", "YYYY-MM-DD", 253402300800000),
        ("-0001-01-01", "YYYY-MM-DD", -62198755200000),
        ("-262143-01-01", "YYYY-MM-DD", MIN_MS),
        ("+262142-12-31 23:59:59.999", "YYYY-MM-DD HH:mm:ss.SSS", MAX_MS),
        ("+0000000000000000000002024-03-05", "YYYY-MM-DD", MAR5),
        # Offsets: both tokens take both forms; the zone plays no part.
        ("2024-03-05 05:30 +05:30", "YYYY-MM-DD HH:mm Z", MAR5),
        ("2024-03-05 05:30 +0530", "YYYY-MM-DD HH:mm Z", MAR5),
        ("2024-03-05 05:30 +05:30", "YYYY-MM-DD HH:mm ZZ", MAR5),
        ("2024-03-05 05:30 +0530", "YYYY-MM-DD HH:mm ZZ", MAR5),
        ("2024-03-04 19:00 -05:00", "YYYY-MM-DD HH:mm Z", MAR5),
        ("2024-03-04 19:00 \u221205:00", "YYYY-MM-DD HH:mm Z", MAR5),
        ("2024-03-05 00:00-00:00", "YYYY-MM-DD HH:mmZ", MAR5),
        ("2024-03-05 23:59 +23:59", "YYYY-MM-DD HH:mm Z", MAR5),
        # White space: a blank of the pattern matches any run, also an empty
        # one; white space before a number or an offset is skipped.
        ("2024-03-05", "YYYY-MM-DD   ", MAR5),
        ("2024-03-05 \t\u3000 05:30+05:30", "YYYY-MM-DD HH:mm Z", MAR5),
        ("2024-03-0505:30", "YYYY-MM-DD HH:mm", utc_ms(2024, 3, 5, 5, 30)),
        (" 2024- 03-\t05", "YYYY-MM-DD", MAR5),
        ("2024-03-05 05:30   +05:30", "YYYY-MM-DD HH:mmZ", MAR5),
        ("2024-03-05\u00a0", "YYYY-MM-DD\u00a0", MAR5),
        # Second 60 is the following second.
        ("2016-12-31 23:59:60", "YYYY-MM-DD HH:mm:ss", utc_ms(2017, 1, 1)),
        # A field given twice must agree.
        ("2024 2024-03-05", "YYYY YYYY-MM-DD", MAR5),
        ("03 March 2024-03-05", "MM MMMM YYYY-MM-DD", MAR5),
        ("2024-03-05 14 02 PM:00", "YYYY-MM-DD HH hh A:mm", utc_ms(2024, 3, 5, 14)),
        ("2024-03-05 14 02:00", "YYYY-MM-DD HH hh:mm", utc_ms(2024, 3, 5, 14)),
        ("24 2024-03-05", "YY YYYY-MM-DD", MAR5),
        # Other directives reached through a written "%".
        ("2024-065", "YYYY-%j", MAR5),
        ("2024-065 03-05", "YYYY-%j MM-DD", MAR5),
        ("2024-03-05 07:08:09", "%F %T", utc_ms(2024, 3, 5, 7, 8, 9)),
        ("2024-03- 5 2", "YYYY-MM-%e %u", MAR5),
        ("2024-03-05 2", "YYYY-MM-DD %w", MAR5),
        ("100% 2024-03-05", "100%% YYYY-MM-DD", MAR5),
        ("%p 2024-03-05", "%A YYYY-MM-DD", MAR5),
    ],
)
def test_matching_rules(text, pattern, ms):
    assert T.parse_format(text, pattern, None).unix_ms() == ms


@pytest.mark.parametrize(
    "text, pattern",
    [
        ("March 5 2024", "MMM DD YYYY"),  # "%b" takes three letters only
        ("Marc 5 2024", "MMMM DD YYYY"),
        ("Wednesday 2024-03-05", "dddd YYYY-MM-DD"),  # the weekday contradicts the date
        ("Wed 2024-03-05", "ddd YYYY-MM-DD"),
        ("2024-03-05 3", "YYYY-MM-DD %u"),
        ("2024 2025-03-05", "YYYY YYYY-MM-DD"),
        ("04 March 2024-03-05", "MM MMMM YYYY-MM-DD"),
        ("2024-03-05 14 AM:00", "YYYY-MM-DD HH A:mm"),
        ("2024-03-05 14 03:00", "YYYY-MM-DD HH hh:mm"),
        ("23 2024-03-05", "YY YYYY-MM-DD"),
        ("2024-066 03-05", "YYYY-%j MM-DD"),
        ("2023-366", "YYYY-%j"),
        ("20245-03-05", "YYYY-MM-DD"),  # five digits need a sign
        ("+262143-01-01", "YYYY-MM-DD"),
        ("-262144-12-31", "YYYY-MM-DD"),
        ("+99999999999999999999999999999999-01-01", "YYYY-MM-DD"),
        ("+-2024-01-01", "YYYY-MM-DD"),
        ("2024-03-05 05:30 +05", "YYYY-MM-DD HH:mm Z"),
        ("2024-03-05 05:30 +05:3", "YYYY-MM-DD HH:mm ZZ"),
        ("2024-03-05 05:30 05:30", "YYYY-MM-DD HH:mm Z"),
    ],
)
def test_refused_matches(text, pattern):
    refused(text, pattern)


@pytest.mark.parametrize(
    "text, pattern, zone",
    [
        ("+262142-12-31 23:59 -01:00", "YYYY-MM-DD HH:mm Z", None),
        ("-262143-01-01 00:00 +00:01", "YYYY-MM-DD HH:mm Z", None),
        ("+262142-12-31 23:00", "YYYY-MM-DD HH:mm", "America/New_York"),
        ("+262142-12-31 23:59:60", "YYYY-MM-DD HH:mm:ss", None),
    ],
)
def test_beyond_the_range_is_overflow(text, pattern, zone):
    with pytest.raises(ValueError, match="^Date arithmetic overflow$"):
        T.parse_format(text, pattern, zone)


def test_long_gap_is_nonexistent():
    with pytest.raises(ValueError) as info:
        T.parse_format("30.12.2011 12:00", "DD.MM.YYYY HH:mm", "Pacific/Apia")
    assert str(info.value) == "Local time 2011-12-30 12:00:00 does not exist in timezone Pacific/Apia"


# ---------------------------------------------------------------- calls and errors

def test_zone_is_checked_before_any_text():
    with pytest.raises(ValueError, match="^Invalid timezone: Nowhere/City$"):
        T.parse_format("garbage", "%q", "Nowhere/City")
    with pytest.raises(ValueError, match="^Invalid timezone: Nowhere/City$"):
        T.parse_format_batch([], "YYYY", "Nowhere/City")
    with pytest.raises(ValueError, match="^Invalid timezone: Nowhere/City$"):
        T.parse_format_batch(["bad"], "YYYY", "Nowhere/City")


def test_batch():
    texts = ["2024-01-01", "1999-12-31", "2024-2-29"]
    assert T.parse_format_batch(texts, "YYYY-MM-DD", "Europe/Paris") == [
        T.parse_format(x, "YYYY-MM-DD", "Europe/Paris").unix_ms() for x in texts
    ]
    assert T.parse_format_batch(("2024-01-01T00:00:00+01:00",), "YYYY-MM-DDTHH:mm:ssZ", None) == [1704063600000]
    assert T.parse_format_batch([], "%q", None) == []
    with pytest.raises(ValueError) as info:
        T.parse_format_batch(["2024-01-01", "bad"], "YYYY-MM-DD", None)
    assert str(info.value) == "Invalid date input: bad (format: YYYY-MM-DD)"
    with pytest.raises(ValueError) as info:
        T.parse_format_batch(["2024-01-01", "bad"], "YYYY-MM-DD %", None)
    assert str(info.value) == "Invalid date input: 2024-01-01 (format: YYYY-MM-DD %)"


def test_argument_errors():
    with pytest.raises(TypeError, match="^argument 'inputs': "):
        T.parse_format_batch("2024-01-01", "YYYY-MM-DD", None)
    with pytest.raises(TypeError, match="^argument 'pattern': 'NoneType' object cannot be cast as 'str'$"):
        T.parse_format("2024", None, None)
    with pytest.raises(TypeError, match="^argument 'input': 'int' object cannot be cast as 'str'$"):
        T.parse_format(2024, "YYYY", None)
    with pytest.raises(TypeError, match="^argument 'timezone': "):
        T.parse_format_batch(["2024"], "YYYY", 5)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'timezone'"):
        T.parse_format("2024", "YYYY")
    assert T.parse_format(input="2024-01-01", pattern="YYYY-MM-DD", timezone=None).unix_ms() == 1704067200000


def test_docstrings():
    assert T.parse_format.__text_signature__ == "(input, pattern, timezone)"
    assert T.parse_format_batch.__text_signature__ == "(inputs, pattern, timezone)"
    assert T.parse_format_batch.__doc__.startswith(
        "Batch parse datetime strings with a token-style pattern and return unix timestamps (ms).\n\n")


@settings(max_examples=500, deadline=None)
@given(st.text(alphabet=st.characters(blacklist_categories=["Cs"])),
       st.text(alphabet=st.characters(blacklist_categories=["Cs"])))
def test_any_text_and_pattern_give_a_result_or_value_error(text, pattern):
    try:
        T.parse_format(text, pattern, "Europe/Paris")
    except ValueError:
        pass


@settings(max_examples=500, deadline=None)
@given(st.text(alphabet="0123456789+-: .APMampYMDHhmsSdZ%jT\t"), st.text(alphabet="YMDHhmsSdZAa%:3fjFT -.x"))
def test_token_soup_gives_a_result_or_value_error(text, pattern):
    try:
        t = T.parse_format(text, pattern, None)
    except ValueError as e:
        assert str(e).startswith(("Invalid date input: ", "Date arithmetic overflow"))
    else:
        assert MIN_MS <= t.unix_ms() <= MAX_MS


def test_huge_inputs():
    assert T.parse_format(" " * 1_000_000 + "2024-03-05", "YYYY-MM-DD", None).unix_ms() == MAR5
    assert T.parse_format("+" + "0" * 1_000_000 + "2024-03-05", "YYYY-MM-DD", None).unix_ms() == MAR5
    refused("1" * 1_000_000, "YYYY" * 250_000)
    refused("2024-03-05" + "x" * 1_000_000, "YYYY-MM-DD")


# ---------------------------------------------------------------- properties

DATE_PARTS = ["YYYY-MM-DD", "DD.MM.YYYY", "MM/DD/YYYY", "DD MMMM YYYY", "dddd, MMM DD YYYY"]
TIME_PARTS = ["HH:mm:ss.SSS", "hh:mm:ss.SSS A", "HH:mm:ss,SSS", "a hh.mm.ss.SSS"]
OFFSET_PARTS = ["Z", "ZZ"]
SEPARATORS = [" ", "T", " | ", "_", ", "]
ROUND_TRIP_ZONES = ["UTC", "Etc/GMT-14", "Etc/GMT+12", "Europe/Paris", "America/New_York",
                    "Asia/Kolkata", "Australia/Lord_Howe", "Pacific/Chatham", "America/St_Johns"]


EPOCH = datetime(1970, 1, 1, tzinfo=timezone.utc)


def whole_minute_offset(ms, zone):
    """Whether the zone's offset at the instant is a whole number of minutes."""
    if zone == "UTC" or zone.startswith("Etc/"):
        return True
    if not -62104060800000 <= ms < 253339228800000:  # outside years 2..9998
        return ms > 0  # far future: the zone's rule; far past: local mean time
    off = (EPOCH + timedelta(milliseconds=ms)).astimezone(ZoneInfo(zone)).utcoffset()
    return off.total_seconds() % 60 == 0


@settings(max_examples=600, deadline=None)
@given(
    st.integers(MIN_MS + 86400000, MAX_MS - 86400000),
    st.sampled_from(ROUND_TRIP_ZONES),
    st.permutations([0, 1, 2]),
    st.sampled_from(DATE_PARTS), st.sampled_from(TIME_PARTS), st.sampled_from(OFFSET_PARTS),
    st.sampled_from(SEPARATORS), st.sampled_from(SEPARATORS),
)
def test_round_trip(ms, zone, order, date_part, time_part, offset_part, sep1, sep2):
    # The rendered offset is rounded to the minute, so keep to instants whose
    # offset is whole minutes (local mean times often are not).
    assume(whole_minute_offset(ms, zone))
    parts = [date_part, time_part, offset_part]
    pattern = parts[order[0]] + sep1 + parts[order[1]] + sep2 + parts[order[2]]
    text = T.from_unix_ms(ms, zone).format(pattern)
    assert T.parse_format(text, pattern, zone).unix_ms() == ms
    assert T.parse_format_batch([text, text], pattern, zone) == [ms, ms]


@settings(max_examples=400, deadline=None)
@given(st.datetimes(datetime(1, 1, 1), datetime(9999, 12, 31, 23, 59, 59)),
       st.sampled_from(["full", "short", "upper", "lower"]))
def test_text_written_by_python(d, case):
    # Text built independently of the renderer, read back in UTC.
    month, weekday = MONTHS[d.month - 1], WEEKDAYS[(d.weekday() + 1) % 7]
    if case == "short":
        month, weekday = month[:3], weekday[:3]
    elif case == "upper":
        month, weekday = month.upper(), weekday.upper()
    elif case == "lower":
        month, weekday = month.lower(), weekday.lower()
    hour12 = (d.hour + 11) % 12 + 1
    text = (f"{weekday} {d.day} {month} {d.year:04d} "
            f"{hour12}:{d.minute:02d}:{d.second:02d}.{d.microsecond // 1000:03d} {'pm' if d.hour >= 12 else 'AM'}")
    expected = calendar.timegm(d.timetuple()) * 1000 + d.microsecond // 1000
    assert T.parse_format(text, "dddd DD MMMM YYYY hh:mm:ss.SSS A", None).unix_ms() == expected
