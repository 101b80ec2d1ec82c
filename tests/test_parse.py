"""ISO and naive text input, and the constructors built on it."""
import random
import time
from datetime import datetime, timedelta, timezone

import pytest
from hypothesis import given, settings, strategies as st

from conftest import MAX_MS, MIN_MS, T


@pytest.mark.parametrize(
    "text, zone, ms",
    [
        ("2024-01-15T10:30:00Z", None, 1705314600000),
        ("2024-01-15t10:30:00z", "Asia/Tokyo", 1705314600000),
        ("2024-01-15 10:30:00+00:00", "America/New_York", 1705314600000),
        ("2024-01-15T10:30:00.123456789+01:00", None, 1705311000123),
        ("2024-01-15T10:30:00.5Z", None, 1705314600500),
        ("2024-01-15T10:30:00.9999999999999Z", None, 1705314600999),
        ("2024-01-15T10:30:00\u221201:00", None, 1705318200000),
        ("2024-01-15T10:30:00-23:59", None, 1705314600000 + 86340000),
        ("2016-12-31T23:59:60Z", None, 1483228800000),
        ("1900-01-01T00:00:00Z", None, -2208988800000),
        # Naive forms read on the zone's wall clock.
        ("2024-01-15T10:30:00", "America/New_York", 1705332600000),
        ("2024-01-15 10:30", "America/New_York", 1705332600000),
        ("2024-01-15T10:30:00.500", "UTC", 1705314600500),
        ("2024-01-15 10:30:00.500", "UTC", 1705314600500),
        ("2024-1-5", "UTC", 1704412800000),
        ("2024-01-15T9:05", "UTC", 1705309500000),
        (" 2024-01-15", "UTC", 1705276800000),
        ("\t\u30002024-01-15", "UTC", 1705276800000),
        ("2024-01-15   10:30", "UTC", 1705314600000),
        ("2024-01-1510:30", "UTC", 1705314600000),
        ("2024-01-15 10:30:60", "UTC", 1705314660000),
        ("2024-03-10T02:30:00", "America/New_York", 1710054000000),  # gap: forward to 03:00 EDT
        ("2024-11-03T01:30:00", "America/New_York", 1730611800000),  # overlap: the earlier instant
        ("2024-03-31 01:30", "Europe/London", 1711846800000),
        ("2024-10-27 01:30", "Europe/London", 1729989000000),
        ("+12345-06-01", "UTC", 327416428800000),
        ("-0001-12-31", "UTC", -62167305600000),
        ("0-1-1", "UTC", -62167219200000),
        ("-262143-01-01", "UTC", MIN_MS),
        ("+262142-12-31 23:59:59.999", "UTC", MAX_MS),
    ],
)
def test_accepted(text, zone, ms):
    assert T.parse(text, zone).unix_ms() == ms
    assert T(text, zone).unix_ms() == ms


@pytest.mark.parametrize(
    "text",
    [
        "2024-01-15T10:30:00+0100", "2024-01-15T10:30+01:00", "2024-01-15T10:30:00.5", "2024-01-15 ",
        "2024-01-15T10:30:00Z ", "12345-06-01", "2023-02-29", "2024-02-30T00:00:00Z", "2024-13-01",
        "2024-01-15T24:00", "2024-01-15T10:60", "2024-01-15T10:30:61", "2024-01-15t10:30", "2024-01-15T10:30:00+24:00",
        "2024-01-15T10:30:00+01:60", "2024-01-15T10:30:00.Z", "", "   ", "garbage", "2024-01-15T10:30:00.1234",
        "+262143-01-01", "-262144-12-31", "+99999999999999999999999-01-01", "2024-01-15T10:30:00\u2212", "２０２４-01-01",
    ],
)
def test_refused(text):
    with pytest.raises(ValueError) as info:
        T.parse(text, "UTC")
    assert str(info.value) == "Invalid date input: " + text


def test_beyond_range_after_resolution_is_overflow():
    with pytest.raises(ValueError, match="^Date arithmetic overflow$"):
        T.parse("+262142-12-31 23:00", "America/New_York")


def test_long_gap_is_nonexistent():
    with pytest.raises(ValueError) as info:
        T.parse("2011-12-30 12:00", "Pacific/Apia")
    assert str(info.value) == "Local time 2011-12-30 12:00:00 does not exist in timezone Pacific/Apia"


def test_zone_is_checked_before_the_input():
    with pytest.raises(ValueError, match="^Invalid timezone: Nowhere/City$"):
        T.parse("garbage", "Nowhere/City")


def test_offset_text_keeps_the_zone():
    t = T.parse("2024-01-15T10:30:00Z", "Asia/Tokyo")
    assert (t.unix_ms(), t.timezone()) == (1705314600000, "Asia/Tokyo")


@settings(max_examples=300, deadline=None)
@given(st.integers(0, 253402214400000), st.sampled_from(["UTC", "Europe/Paris", "Asia/Kolkata", "America/Santiago"]))
def test_iso_round_trip(ms, zone):
    # Four-digit years and whole-minute offsets: the RFC 3339 text is exact.
    assert T.parse(T.from_unix_ms(ms, zone).to_iso(), zone).unix_ms() == ms


@settings(max_examples=300, deadline=None)
@given(st.text())
def test_any_text_parses_or_raises_value_error(text):
    try:
        T.parse(text, "Europe/Paris")
    except ValueError:
        pass
    except UnicodeEncodeError:
        assert any(0xD800 <= ord(c) <= 0xDFFF for c in text)


# ---------------------------------------------------------------- constructors

def test_now_reads_the_real_time_clock():
    before = time.time_ns() // 1_000_000
    t = T.now(None)
    after = time.time_ns() // 1_000_000
    assert before <= t.unix_ms() <= after
    assert T.now("z").timezone() == "UTC"
    assert T(None, "Europe/Paris").timezone() == "Europe/Paris"
    assert abs(T(None, None).unix_ms() - after) < 60_000
    with pytest.raises(ValueError, match="^Invalid timezone: Nowhere/City$"):
        T.now("Nowhere/City")


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: T.from_unix_ms(-9000000000000000000, None), "Invalid timestamp (ms): -9000000000000000000"),
        (lambda: T.from_unix_ms(MAX_MS + 1, None), "Invalid timestamp (ms): 8210266876800000"),
        (lambda: T.from_unix_ms(MIN_MS - 1, None), "Invalid timestamp (ms): -8334601228800001"),
        (lambda: T.from_unix_ms(0, "Nowhere/City"), "Invalid timezone: Nowhere/City"),
        (lambda: T.from_unix_ms(2**63 - 1, "Nowhere/City"), "Invalid timezone: Nowhere/City"),
        (lambda: T.from_unix(9223372036854776, None), "Date arithmetic overflow"),
        (lambda: T.from_unix(-9223372036854776, "Nowhere/City"), "Date arithmetic overflow"),
        (lambda: T.from_unix(9223372036854775, None), "Invalid timestamp (ms): 9223372036854775000"),
        (lambda: T.from_array([], None), "Invalid components: expected 1..=7 items, got 0. Use [year, month0, date, hour, minute, second, millisecond]"),
        (lambda: T.from_array([1, 2, 3, 4, 5, 6, 7, 8], "Nowhere/City"), "Invalid components: expected 1..=7 items, got 8. Use [year, month0, date, hour, minute, second, millisecond]"),
        (lambda: T.from_array([2024], "Nowhere/City"), "Invalid timezone: Nowhere/City"),
        (lambda: T.from_array([2**40], None), "Date arithmetic overflow"),
        (lambda: T.from_array([2**31], None), "Date arithmetic overflow"),
        (lambda: T.from_array([262143], None), "Date arithmetic overflow"),
        (lambda: T.from_array([262142, 12], None), "Date arithmetic overflow"),
        (lambda: T.from_array([0, 2**63 - 1], None), "Date arithmetic overflow"),
        (lambda: T.from_array([2**31 - 1, 2**63 - 1], None), "Date arithmetic overflow"),
        (lambda: T.from_array([2024, 0, -(2**63)], None), "Date arithmetic overflow"),
        (lambda: T.from_array([2024, 0, 1, 0, 0, 9223372036854776], None), "Date arithmetic overflow"),
        (lambda: T.from_array([2024, 0, 1, 0, 0, 0, 2**63 - 1], None), "Date arithmetic overflow"),
        (lambda: T.from_array([2024, 0, 1, 2**62], None), "Date arithmetic overflow"),
        (lambda: T.from_array([2011, 11, 30, 12], "Pacific/Apia"), "Local time 2011-12-30 12:00:00 does not exist in timezone Pacific/Apia"),
        (lambda: T.parse_batch(["2024-01-15", "bad"], None), "Invalid date input: bad"),
        (lambda: T.parse_batch([], "Nowhere/City"), "Invalid timezone: Nowhere/City"),
    ],
)
def test_constructor_errors(call, message):
    with pytest.raises(ValueError) as info:
        call()
    assert type(info.value) is ValueError
    assert str(info.value) == message


@pytest.mark.parametrize(
    "components, zone, iso",
    [
        ([2024], "UTC", "2024-01-01T00:00:00.000Z"),
        ([2024, 1, 30], "UTC", "2024-03-01T00:00:00.000Z"),
        ([2024, 12], "UTC", "2025-01-01T00:00:00.000Z"),
        ([2024, -1], "UTC", "2023-12-01T00:00:00.000Z"),
        ([2024, 0, 0], "UTC", "2023-12-31T00:00:00.000Z"),
        ([2024, 0, 1, 0, 0, 0, -1], "UTC", "2023-12-31T23:59:59.999Z"),
        ([2024, 0, 1, 24], "UTC", "2024-01-02T00:00:00.000Z"),
        ([2024, 0, 1, 0, -1], "UTC", "2023-12-31T23:59:00.000Z"),
        ([2024, 2, 10, 2, 30], "America/New_York", "2024-03-10T03:00:00.000-04:00"),
        ([2024, 10, 3, 1, 30], "America/New_York", "2024-11-03T01:30:00.000-04:00"),
        ([2024, 5, 15, 12, 30, 45, 678], "Asia/Kolkata", "2024-06-15T12:30:45.678+05:30"),
        ([-262143], "UTC", "-262143-01-01T00:00:00.000Z"),
        ([262142, 11, 31, 23, 59, 59, 999], "UTC", "+262142-12-31T23:59:59.999Z"),
        ([0, -(2**31) * 0, 1], "UTC", "0000-01-01T00:00:00.000Z"),
    ],
)
def test_from_array(components, zone, iso):
    assert T.from_array(components, zone).to_iso() == iso


def test_from_unix_and_range_ends():
    assert T.from_unix(-1, None).unix_ms() == -1000
    assert T.from_unix_ms(0, None).to_iso() == "1970-01-01T00:00:00.000Z"
    assert T.from_unix_ms(MIN_MS, None).to_iso() == "-262143-01-01T00:00:00.000Z"
    assert T.from_unix_ms(MAX_MS, None).to_iso() == "+262142-12-31T23:59:59.999Z"


def test_parse_batch():
    assert T.parse_batch(["2024-01-15T10:30:00Z", "2024-01-15"], "UTC") == [1705314600000, 1705276800000]
    assert T.parse_batch([], None) == []
    rng = random.Random(3)
    texts = [T.from_unix_ms(rng.randrange(-10**13, 10**13), "Europe/Paris").to_iso() for _ in range(1000)]
    assert T.parse_batch(texts, "Europe/Paris") == [T.parse(x, None).unix_ms() for x in texts]


def test_parse_batch_takes_a_generic_sequence_once():
    class Seq:
        def __len__(self):
            return 10**9  # only a hint

        def __getitem__(self, i):
            if i >= 2:
                raise IndexError
            return "2024-01-15"

    assert T.parse_batch(Seq(), None) == [1705276800000, 1705276800000]


@settings(max_examples=500, deadline=None)
@given(st.lists(st.integers(-(2**63), 2**63 - 1), min_size=0, max_size=9), st.sampled_from([None, "Europe/Paris", "Pacific/Apia"]))
def test_from_array_never_crashes(components, zone):
    try:
        t = T.from_array(components, zone)
    except ValueError:
        return
    assert t.is_valid()
    # Outside repeated hours the wall clock reads back as the components asked.
    if len(components) == 7 and all(0 <= c < lim for c, lim in zip(components[1:], (12, 29, 24, 60, 60, 1000))) and components[2] >= 1:
        if zone is None:
            assert t.to_array() == components


@settings(max_examples=500, deadline=None)
@given(st.integers(-(2**63), 2**63 - 1), st.sampled_from([None, "Asia/Tokyo", "America/Los_Angeles"]))
def test_any_int64_is_a_value_or_an_error(ms, zone):
    for make in (T.from_unix_ms, T.from_unix):
        try:
            t = make(ms, zone)
        except ValueError:
            continue
        assert MIN_MS <= t.unix_ms() <= MAX_MS
        repr(t)
        try:
            t.to_array()
        except ValueError as e:
            assert str(e).startswith("Invalid timestamp (ms): ")


def test_naive_parse_against_zoneinfo():
    from zoneinfo import ZoneInfo

    rng = random.Random(11)
    for zone in ["Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu"]:
        zi = ZoneInfo(zone)
        for _ in range(500):
            naive = datetime(1970, 1, 1) + timedelta(minutes=rng.randrange(-50_000_000, 50_000_000))
            text = naive.strftime("%Y-%m-%d %H:%M")
            aware = naive.replace(tzinfo=zi, fold=0)
            # zoneinfo's fold=0 picks the earlier instant in an overlap; skip gaps here.
            if aware.astimezone(timezone.utc).astimezone(zi).replace(tzinfo=None) != naive:
                continue
            assert T.parse(text, zone).unix_ms() == int(aware.timestamp() * 1000)


# Regression cases found by fuzzing (fuzz/fuzz_numbers.py).
@pytest.mark.parametrize("components", [
    [0, -(2**63)],              # month total at INT64_MIN: the month split must not overflow
    [-1, -(2**63) + 12],
    [0, -(2**63) + 5, 1, 0],
    [2**31 - 1, 2**63 - 1],
])
def test_from_array_month_total_at_the_int64_ends(components):
    with pytest.raises(ValueError, match="^Date arithmetic overflow$"):
        T.from_array(components, None)
