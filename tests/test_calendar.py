"""Calendar phrases: a value described relative to a reference day."""
from datetime import date, datetime, timedelta
from zoneinfo import ZoneInfo

import pytest
from hypothesis import given, settings, strategies as st

from conftest import MAX_MS, MIN_MS, T


# today, tomorrow, yesterday, at, and the weekday name of 2024-03-05 (a Tuesday).
WORDS = {
    "en": ("Today", "Tomorrow", "Yesterday", "at"),
    "fr": ("Aujourd'hui", "Demain", "Hier", "a"),
    "es": ("Hoy", "Manana", "Ayer", "a las"),
    "de": ("Heute", "Morgen", "Gestern", "um"),
    "pt": ("Hoje", "Amanha", "Ontem", "as"),
}
WEEKDAYS = {  # Sunday first
    "en": ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"],
    "fr": ["dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"],
    "es": ["domingo", "lunes", "martes", "miercoles", "jueves", "viernes", "sabado"],
    "de": ["Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"],
    "pt": ["domingo", "segunda-feira", "terca-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sabado"],
}
LOCALES = list(WORDS)


def at(year, month, day, hour=0, minute=0, second=0, ms=0, zone=None):
    return T.from_array([year, month - 1, day, hour, minute, second, ms], zone)


def expected_phrase(days, local, locale):
    """The phrase for `self` read as the naive datetime `local`, `days` calendar days after the reference."""
    today, tomorrow, yesterday, at_word = WORDS[locale]
    hm = f"{local.hour:02d}:{local.minute:02d}"
    if abs(days) >= 7:
        return f"{local.year:04d}-{local.month:02d}-{local.day:02d} {hm}"
    if days == 0:
        word = today
    elif days == 1:
        word = tomorrow
    elif days == -1:
        word = yesterday
    else:
        word = WEEKDAYS[locale][(local.weekday() + 1) % 7]
    return f"{word} {at_word} {hm}"


# ---------------------------------------------------------------- worked examples


@pytest.mark.parametrize("locale, today, tomorrow, yesterday, weekday", [
    ("en", "Today at 14:30", "Tomorrow at 09:00", "Yesterday at 18:45", "Tuesday at 14:30"),
    ("fr", "Aujourd'hui a 14:30", "Demain a 09:00", "Hier a 18:45", "mardi a 14:30"),
    ("es", "Hoy a las 14:30", "Manana a las 09:00", "Ayer a las 18:45", "martes a las 14:30"),
    ("de", "Heute um 14:30", "Morgen um 09:00", "Gestern um 18:45", "Dienstag um 14:30"),
    ("pt", "Hoje as 14:30", "Amanha as 09:00", "Ontem as 18:45", "terca-feira as 14:30"),
])
def test_examples(locale, today, tomorrow, yesterday, weekday):
    tuesday = at(2024, 3, 5, 14, 30)
    for hm in [(0, 0), (14, 30), (23, 59, 59, 999)]:
        assert tuesday.calendar(at(2024, 3, 5, *hm), locale) == today
    assert at(2024, 3, 6, 9, 0).calendar(at(2024, 3, 5, 23, 59), locale) == tomorrow
    assert at(2024, 3, 4, 18, 45).calendar(at(2024, 3, 5, 0, 0), locale) == yesterday
    for ref in (at(2024, 3, 3, 23, 59), at(2024, 2, 28), at(2024, 3, 7), at(2024, 3, 11, 23, 59)):
        assert tuesday.calendar(ref, locale) == weekday  # 2, 6, -2 and -6 days away
    for ref in (at(2024, 3, 13), at(2024, 3, 27, 23, 59), at(2023, 3, 20)):
        assert at(2024, 3, 20, 9, 5).calendar(ref, locale) == "2024-03-20 09:05"


def test_weekday_bucket_bounds_are_inclusive_at_six():
    t = at(2024, 3, 5, 14, 30)
    assert t.calendar(at(2024, 2, 28, 23, 59), None) == "Tuesday at 14:30"  # 6 days before
    assert t.calendar(at(2024, 3, 11), None) == "Tuesday at 14:30"  # 6 days after
    assert t.calendar(at(2024, 2, 27, 23, 59), None) == "2024-03-05 14:30"  # 7 days
    assert t.calendar(at(2024, 3, 12), None) == "2024-03-05 14:30"


# ---------------------------------------------------------------- buckets in zones


def wall_clock(t, zone):
    return datetime.fromtimestamp(t.unix_ms() // 1000, ZoneInfo(zone)).replace(tzinfo=None)


def at_or_none(day, hm, zone):
    try:
        return at(day.year, day.month, day.day, *hm, zone=zone)
    except ValueError:  # a day the zone skipped
        return None


@pytest.mark.parametrize("zone, irregular", [
    ("Europe/Paris", date(2024, 3, 31)),  # clocks jump forward on this day
    ("America/New_York", date(2024, 11, 3)),  # clocks fall back on this day
    ("Pacific/Apia", date(2011, 12, 30)),  # this day was skipped entirely
])
@pytest.mark.parametrize("self_time", [(0, 1), (14, 30), (23, 59)])
@pytest.mark.parametrize("locale", LOCALES)
def test_buckets_from_minus_seven_to_seven_days(zone, irregular, self_time, locale):
    # References on the 15 days around self, which sits three days after the irregular day.
    me = at_or_none(irregular + timedelta(days=3), self_time, zone)
    local = wall_clock(me, zone)
    distances = set()
    for days in range(-7, 8):
        for ref_time in [(0, 0), (12, 0), (23, 59, 59, 999)]:
            ref = at_or_none(local.date() - timedelta(days=days), ref_time, zone)
            if ref is None:
                continue
            n = (local.date() - wall_clock(ref, zone).date()).days
            distances.add(n)
            assert me.calendar(ref, locale) == expected_phrase(n, local, locale), (days, ref_time)
    assert len(distances) >= 14
    # A fixed reference on the irregular day (or the day before it), self moving across it.
    ref = at_or_none(irregular, (12, 0), zone) or at_or_none(irregular - timedelta(days=1), (12, 0), zone)
    ref_date = wall_clock(ref, zone).date()
    for days in range(-8, 9):
        me = at_or_none(irregular + timedelta(days=days), self_time, zone)
        if me is None:
            continue
        local = wall_clock(me, zone)
        assert me.calendar(ref, locale) == expected_phrase((local.date() - ref_date).days, local, locale)


def test_reference_in_another_zone_is_read_on_selfs_wall_clock():
    me = at(2024, 3, 5, 23, 0, zone="America/New_York")
    ref = at(2024, 3, 6, 1, 0, zone="Europe/Paris")  # 2024-03-05 19:00 in New York
    assert me.calendar(ref, None) == "Today at 23:00"
    # The same two instants are one calendar day apart in Paris and none in New York.
    evening = at(2024, 3, 5, 20, 0, zone="Europe/Paris")  # 14:00 in New York
    assert me.calendar(evening, None) == "Today at 23:00"
    assert me.to_timezone("Europe/Paris").calendar(evening, None) == "Tomorrow at 05:00"
    assert ref.calendar(me, "fr") == "Aujourd'hui a 01:00"


ZONES = ["UTC", "Europe/Paris", "America/New_York", "Asia/Kolkata", "Pacific/Kiritimati", "Pacific/Pago_Pago",
         "Australia/Lord_Howe", "Pacific/Apia"]


@settings(max_examples=300, deadline=None)
@given(ms=st.integers(-2_000_000_000_000, 4_000_000_000_000), offset=st.integers(-10 * 86_400_000, 10 * 86_400_000),
       zone=st.sampled_from(ZONES), ref_zone=st.sampled_from(ZONES), locale=st.sampled_from(LOCALES))
def test_buckets_against_zoneinfo(ms, offset, zone, ref_zone, locale):
    me = T.from_unix_ms(ms, zone)
    ref = T.from_unix_ms(ms + offset, ref_zone)
    local = datetime.fromtimestamp(ms // 1000, ZoneInfo(zone)).replace(tzinfo=None)
    ref_local = datetime.fromtimestamp((ms + offset) // 1000, ZoneInfo(zone))
    days = (local.date() - ref_local.date()).days
    assert me.calendar(ref, locale) == expected_phrase(days, local, locale)


# ---------------------------------------------------------------- reference None and the clock


@pytest.mark.parametrize("zone", ["UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago"])
def test_reference_none_is_the_current_day_on_selfs_wall_clock(zone):
    for _ in range(3):  # a retry covers a midnight between the readings
        now = T.now(zone)
        hm = now.format_locale("HH:mm", None)
        day_after = T.from_unix_ms(now.unix_ms() + 86_400_000, zone)  # these zones keep no daylight saving
        phrases = (now.calendar(None, None), day_after.calendar(None, "de"))
        if T.now(zone).format_locale("YYYY-MM-DD", None) == now.format_locale("YYYY-MM-DD", None):
            assert phrases == (f"Today at {hm}", f"Morgen um {day_after.format_locale('HH:mm', None)}")
            return
    pytest.fail("the day kept changing")


# ---------------------------------------------------------------- order of checks and errors


def test_locale_is_checked_before_any_time_is_read():
    broken = T.from_unix_ms(MAX_MS, "Asia/Kolkata")  # its wall clock is past the supported range
    with pytest.raises(ValueError, match=r"^Invalid locale: xx$"):
        broken.calendar(broken, " xx ")
    with pytest.raises(ValueError, match=rf"^Invalid timestamp \(ms\): {MAX_MS}$"):
        broken.calendar(None, None)


def test_self_is_read_before_the_reference_and_the_reference_in_selfs_zone():
    ok = T.from_unix_ms(0, "Asia/Kolkata")
    ref = T.from_unix_ms(MAX_MS, "UTC")  # fine in UTC, past the range on Kolkata's clock
    with pytest.raises(ValueError, match=rf"^Invalid timestamp \(ms\): {MAX_MS}$"):
        ok.calendar(ref, None)
    broken = T.from_unix_ms(MAX_MS - 1, "Asia/Kolkata")
    with pytest.raises(ValueError, match=rf"^Invalid timestamp \(ms\): {MAX_MS - 1}$"):
        broken.calendar(ref, None)


def test_range_ends_give_dates():
    assert T.from_unix_ms(MIN_MS, "Asia/Kolkata").calendar(None, "es") == "-262143-01-01 05:53"
    assert T.from_unix_ms(MAX_MS, None).calendar(T.from_unix_ms(MIN_MS, None), None) == "262142-12-31 23:59"
    assert T.from_unix_ms(MIN_MS, None).calendar(T.from_unix_ms(MIN_MS, None), None) == "Today at 00:00"


def test_argument_errors():
    t = at(2024, 3, 5)
    with pytest.raises(TypeError, match=r"^argument 'reference': 'str' object cannot be cast as 'VarnelTime'$"):
        t.calendar("2024-03-05", 1)
    with pytest.raises(TypeError, match=r"^argument 'locale': 'int' object cannot be cast as 'str'$"):
        t.calendar(None, 1)
    with pytest.raises(TypeError, match=r"missing 2 required positional arguments: 'reference' and 'locale'"):
        t.calendar()
    assert t.calendar(locale="pt", reference=t) == "Hoje as 00:00"


def test_docstring():
    assert T.calendar.__text_signature__ == "($self, reference, locale)"
    assert T.calendar.__doc__.startswith(
        "Calendar-style formatting with locale packs.\n\n"
        "Buckets:\n- same day: Today at HH:mm\n- +/-1 day: Tomorrow/Yesterday at HH:mm\n"
        "- +/-6 days: Weekday at HH:mm\n- otherwise: YYYY-MM-DD HH:mm\n\n")
