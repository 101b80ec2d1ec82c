"""The time value: text forms, record accessors, zone methods."""
import random
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

import pytest

from conftest import MAX_MS, MIN_MS, T


@pytest.mark.parametrize(
    "ms, zone, iso, array",
    [
        (1705314600123, "UTC", "2024-01-15T10:30:00.123Z", [2024, 0, 15, 10, 30, 0, 123]),
        (1705314600123, "Asia/Kolkata", "2024-01-15T16:00:00.123+05:30", [2024, 0, 15, 16, 0, 0, 123]),
        (1719835200000, "Europe/Paris", "2024-07-01T14:00:00.000+02:00", [2024, 6, 1, 14, 0, 0, 0]),
        (0, "America/New_York", "1969-12-31T19:00:00.000-05:00", [1969, 11, 31, 19, 0, 0, 0]),
        (1705314600000, "Europe/London", "2024-01-15T10:30:00.000Z", [2024, 0, 15, 10, 30, 0, 0]),
        (1719835200000, "Europe/London", "2024-07-01T13:00:00.000+01:00", [2024, 6, 1, 13, 0, 0, 0]),
        (-1, "UTC", "1969-12-31T23:59:59.999Z", [1969, 11, 31, 23, 59, 59, 999]),
        (MIN_MS, "UTC", "-262143-01-01T00:00:00.000Z", [-262143, 0, 1, 0, 0, 0, 0]),
        (MAX_MS, "UTC", "+262142-12-31T23:59:59.999Z", [262142, 11, 31, 23, 59, 59, 999]),
        (253402300800000, "UTC", "+10000-01-01T00:00:00.000Z", [10000, 0, 1, 0, 0, 0, 0]),
        (-62167219200001, "UTC", "-0001-12-31T23:59:59.999Z", [-1, 11, 31, 23, 59, 59, 999]),
        # New York's local mean time before 1883 is -4:56:02: the text rounds to the minute.
        (-3000000000000, "America/New_York", "1874-12-07T13:43:58.000-04:56", [1874, 11, 7, 13, 43, 58, 0]),
    ],
)
def test_text_forms(ms, zone, iso, array):
    t = T.from_unix_ms(ms, zone)
    assert t.to_iso() == iso
    assert t.to_array() == array
    assert repr(t) == f"VarnelTime(iso='{iso}', timezone='{zone}')"
    assert t.unix_ms() == t.value_of() == ms
    assert t.timezone() == zone
    assert t.is_valid()


@pytest.mark.parametrize("ms, seconds", [(-1, 0), (-1000, -1), (-1001, -1), (1500, 1), (-1500, -1)])
def test_unix_truncates_toward_zero(ms, seconds):
    assert T.from_unix_ms(ms, None).unix() == seconds


def test_clone_is_a_new_equal_value():
    t = T.from_unix_ms(123, "Asia/Tokyo")
    c = t.clone_time()
    assert c is not t
    assert (c.unix_ms(), c.timezone()) == (123, "Asia/Tokyo")


def test_local_reading_past_the_end_of_the_range_fails():
    # The last supported millisecond read east of UTC falls in year 262143.
    t = T.from_unix_ms(MAX_MS, "Asia/Tokyo")
    with pytest.raises(ValueError, match=rf"^Invalid timestamp \(ms\): {MAX_MS}$"):
        t.to_iso()
    assert repr(t) == f"VarnelTime(utc_ms={MAX_MS}, timezone='Asia/Tokyo')"
    assert t.is_valid()


@pytest.mark.parametrize(
    "zone, ms, offset, dst",
    [
        ("Asia/Kolkata", 0, 330, False),
        ("America/New_York", 1705314600000, -300, False),
        ("America/New_York", 1719835200000, -240, True),
        ("America/New_York", -3000000000000, -296, False),  # -17762 s truncates
        ("Etc/GMT-5", 0, 300, False),
        ("Europe/Dublin", 1705314600000, 0, True),  # winter is the flagged period there
        ("Europe/Dublin", 1719835200000, 60, False),
        ("Australia/Lord_Howe", 1705314600000, 660, True),
        ("Asia/Kathmandu", 1705314600000, 345, False),
    ],
)
def test_utc_offset_and_dst(zone, ms, offset, dst):
    t = T.from_unix_ms(ms, zone)
    assert t.utc_offset() == offset
    assert t.is_dst() is dst


@pytest.mark.parametrize(
    "zone, expected, utc",
    [("z", "UTC", True), ("UTC", "UTC", True), (" uTc ", "UTC", True), ("", "UTC", True), ("   ", "UTC", True),
     ("Z ", "UTC", True), (None, "UTC", True), ("Etc/UTC", "Etc/UTC", False), ("Zulu", "Zulu", False),
     ("GMT", "GMT", False), ("US/Eastern", "US/Eastern", False), ("Europe/Paris ", "Europe/Paris", False),
     ("\u3000Asia/Tokyo\u00a0", "Asia/Tokyo", False)],
)
def test_zone_names(zone, expected, utc):
    t = T.from_unix_ms(0, zone)
    assert t.timezone() == expected
    assert t.is_utc() is utc


@pytest.mark.parametrize("zone", ["europe/paris", "UTC+1", "+05:00", "zz", "Mars/Base", " Mars/Base ", "Asia/tokyo", "Europe/Paris\x00"])
def test_unknown_zones(zone):
    with pytest.raises(ValueError) as info:
        T.now(zone)
    assert type(info.value) is ValueError
    assert str(info.value) == "Invalid timezone: " + zone


def test_to_timezone():
    t = T.from_unix_ms(1705314600000, "UTC")
    u = t.to_timezone("Asia/Tokyo")
    assert (u.unix_ms(), u.timezone()) == (1705314600000, "Asia/Tokyo")
    assert t.to_timezone("UTC") is not t
    with pytest.raises(ValueError, match="^Invalid timezone: Asia/tokyo$"):
        t.to_timezone("Asia/tokyo")
    # The count is not checked on conversion.
    assert T.from_unix_ms(MAX_MS, "UTC").to_timezone("Asia/Tokyo").unix_ms() == MAX_MS


def test_zone_count_and_every_zone_reads():
    import importlib.resources

    names = importlib.resources.files("tzdata").joinpath("zones").read_text().split()
    assert len(names) > 590
    for name in names:
        t = T.from_unix_ms(1705314600000, name)
        assert t.timezone() == name


def test_iso_against_zoneinfo():
    rng = random.Random(7)
    zones = ["Europe/Paris", "America/St_Johns", "Asia/Kathmandu", "Australia/Lord_Howe", "America/Sao_Paulo", "Africa/Casablanca"]
    for _ in range(3000):
        ms = rng.randrange(-5_000_000_000_000, 5_000_000_000_000)
        zone = rng.choice(zones)
        dt = datetime(1970, 1, 1, tzinfo=timezone.utc) + timedelta(milliseconds=ms)
        local = dt.astimezone(ZoneInfo(zone))
        t = T.from_unix_ms(ms, zone)
        assert t.to_array() == [local.year, local.month - 1, local.day, local.hour, local.minute, local.second,
                                local.microsecond // 1000]
        assert t.utc_offset() == int(local.utcoffset().total_seconds() / 60)
