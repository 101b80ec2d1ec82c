"""Locale packs, the locale token language, format_locale and format_batch."""
import inspect
import random
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

import pytest
from hypothesis import given, settings, strategies as st

import varneltime
from conftest import MAX_MS, MIN_MS, T


DAY_MS = 86_400_000

LOCALES = ["en", "fr", "es", "de", "pt"]

# Every word of every pack; words = today, tomorrow, yesterday, at, am, pm.
PACKS = {
    "en": {
        "months": ["January", "February", "March", "April", "May", "June", "July", "August", "September",
                   "October", "November", "December"],
        "months_short": ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"],
        "weekdays": ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"],
        "weekdays_short": ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"],
        "words": ["Today", "Tomorrow", "Yesterday", "at", "AM", "PM"],
    },
    "fr": {
        "months": ["janvier", "fevrier", "mars", "avril", "mai", "juin", "juillet", "aout", "septembre",
                   "octobre", "novembre", "decembre"],
        "months_short": ["janv.", "fevr.", "mars", "avr.", "mai", "juin", "juil.", "aout", "sept.", "oct.",
                         "nov.", "dec."],
        "weekdays": ["dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"],
        "weekdays_short": ["dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."],
        "words": ["Aujourd'hui", "Demain", "Hier", "a", "AM", "PM"],
    },
    "es": {
        "months": ["enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre",
                   "octubre", "noviembre", "diciembre"],
        "months_short": ["ene.", "feb.", "mar.", "abr.", "may.", "jun.", "jul.", "ago.", "sept.", "oct.",
                         "nov.", "dic."],
        "weekdays": ["domingo", "lunes", "martes", "miercoles", "jueves", "viernes", "sabado"],
        "weekdays_short": ["dom.", "lun.", "mar.", "mie.", "jue.", "vie.", "sab."],
        "words": ["Hoy", "Manana", "Ayer", "a las", "AM", "PM"],
    },
    "de": {
        "months": ["Januar", "Februar", "Marz", "April", "Mai", "Juni", "Juli", "August", "September",
                   "Oktober", "November", "Dezember"],
        "months_short": ["Jan.", "Feb.", "Mar.", "Apr.", "Mai", "Jun.", "Jul.", "Aug.", "Sep.", "Okt.", "Nov.",
                         "Dez."],
        "weekdays": ["Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"],
        "weekdays_short": ["So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."],
        "words": ["Heute", "Morgen", "Gestern", "um", "AM", "PM"],
    },
    "pt": {
        "months": ["janeiro", "fevereiro", "marco", "abril", "maio", "junho", "julho", "agosto", "setembro",
                   "outubro", "novembro", "dezembro"],
        "months_short": ["jan.", "fev.", "mar.", "abr.", "mai.", "jun.", "jul.", "ago.", "set.", "out.", "nov.",
                         "dez."],
        "weekdays": ["domingo", "segunda-feira", "terca-feira", "quarta-feira", "quinta-feira", "sexta-feira",
                     "sabado"],
        "weekdays_short": ["dom.", "seg.", "ter.", "qua.", "qui.", "sex.", "sab."],
        "words": ["Hoje", "Amanha", "Ontem", "as", "AM", "PM"],
    },
}

ZONES = ["UTC", "Europe/Paris", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe", "Pacific/Chatham",
         "America/St_Johns", "Asia/Kathmandu", "Africa/Monrovia", "Europe/Dublin", "Pacific/Apia"]


def at(*components, zone=None):
    """A value from [year, month (1-based), day, hour, minute, second, ms] on the wall clock of zone."""
    c = list(components)
    c[1] -= 1
    return T.from_array(c, zone)


# A Tuesday, 2024-03-05 14:30:07.042 local.
TUESDAY = at(2024, 3, 5, 14, 30, 7, 42)


# ---------------------------------------------------------------- the packs, word by word


def test_supported_locales_lists_the_packs_in_order_as_a_new_list():
    first = varneltime.supported_locales()
    assert first == LOCALES
    first.append("xx")
    assert varneltime.supported_locales() == LOCALES


@pytest.mark.parametrize("locale", LOCALES)
@pytest.mark.parametrize("month", range(1, 13))
def test_month_names(locale, month):
    t = at(2023, month, 15, 10)
    assert t.format_locale("MMMM|MMM", locale) == (
        f"{PACKS[locale]['months'][month - 1]}|{PACKS[locale]['months_short'][month - 1]}")


@pytest.mark.parametrize("locale", LOCALES)
@pytest.mark.parametrize("weekday", range(7))  # 0 = Sunday
def test_weekday_names(locale, weekday):
    t = at(2024, 3, 3 + weekday, 10)  # 2024-03-03 was a Sunday
    assert t.format_locale("dddd|ddd", locale) == (
        f"{PACKS[locale]['weekdays'][weekday]}|{PACKS[locale]['weekdays_short'][weekday]}")


@pytest.mark.parametrize("locale", LOCALES)
def test_calendar_words_and_meridiem_texts(locale):
    today, tomorrow, yesterday, at_word, am, pm = PACKS[locale]["words"]
    ref = at(2024, 3, 5, 12)
    assert at(2024, 3, 5, 8, 15).calendar(ref, locale) == f"{today} {at_word} 08:15"
    assert at(2024, 3, 6, 8, 15).calendar(ref, locale) == f"{tomorrow} {at_word} 08:15"
    assert at(2024, 3, 4, 8, 15).calendar(ref, locale) == f"{yesterday} {at_word} 08:15"
    assert at(2024, 3, 5, 11, 59, 59, 999).format_locale("A a", locale) == f"{am} {am.lower()}"
    assert at(2024, 3, 5, 12).format_locale("A a", locale) == f"{pm} {pm.lower()}"


def test_pack_texts_are_ascii():
    for pack in PACKS.values():
        for words in pack.values():
            assert all(w.isascii() for w in words)


# ---------------------------------------------------------------- worked examples


@pytest.mark.parametrize("locale, long_date, short_date", [
    ("en", "Tuesday 5 March 2024", "Tue, 5 Mar"),
    ("fr", "mardi 5 mars 2024", "mar., 5 mars"),
    ("es", "martes 5 marzo 2024", "mar., 5 mar."),
    ("de", "Dienstag 5 Marz 2024", "Di., 5 Mar."),
    ("pt", "terca-feira 5 marco 2024", "ter., 5 mar."),
])
def test_examples_in_every_locale(locale, long_date, short_date):
    assert TUESDAY.format_locale("dddd D MMMM YYYY", locale) == long_date
    assert TUESDAY.format_locale("ddd, D MMM", locale) == short_date
    # Numbers and meridiem are the same in every locale.
    assert TUESDAY.format_locale("h:m:s A", locale) == "2:30:7 PM"
    assert TUESDAY.format_locale("hh:mm:ss.SSS a", locale) == "02:30:07.042 pm"
    assert TUESDAY.format_locale("YYYY-MM-DD HH:mm:ss", locale) == "2024-03-05 14:30:07"


@pytest.mark.parametrize("pattern, expected", [
    ("[Week] YYYY", "Week 2024"),
    ("[YYYY]", "YYYY"),
    ("YYYY [open", "2024 open"),
    ("YYYY [", "2024 "),
    ("[[D]]", "[D]"),  # "[" inside a literal is plain; the second "]" is outside
    ("] D ]", "] 5 ]"),
    ("[]D", "5"),
    ("Do Q x", "5o Q x"),  # letters that are no token are copied
    ("YYY", "24Y"),
    ("YYYYY", "2024Y"),
    ("Y", "Y"),
    ("dd d", "dd d"),
    ("ddddd", "Tuesdayd"),
    ("SS S SSSS", "SS S 042S"),
    ("MMMMM", "March3"),
    ("DDD", "055"),
    ("HHH hhh mmm sss", "1414 022 3030 077"),
    ("ZZZ", "+0000+00:00"),
    ("Aa", "PMpm"),
    ("", ""),
    ("été € 😀 [ü] ", "été € 😀 ü "),  # whole UTF-8 characters copied
    ("\x00D\x00", "\x005\x00"),
])
def test_literals_and_token_edges(pattern, expected):
    assert TUESDAY.format_locale(pattern, None) == expected


@pytest.mark.parametrize("hms, h, hh, A", [
    ((0, 5), "12", "12", "AM"),
    ((1, 0), "1", "01", "AM"),
    ((11, 59, 59, 999), "11", "11", "AM"),
    ((12, 0), "12", "12", "PM"),
    ((13, 0), "1", "01", "PM"),
    ((23, 59), "11", "11", "PM"),
])
def test_twelve_hour_clock(hms, h, hh, A):
    t = at(2024, 3, 5, *hms)
    assert t.format_locale("h|hh|A", None) == f"{h}|{hh}|{A}"


@pytest.mark.parametrize("year, yyyy, yy", [
    (2024, "2024", "24"),
    (2007, "2007", "07"),
    (999, "0999", "99"),
    (5, "0005", "05"),
    (0, "0000", "00"),
    (-1, "-001", "99"),
    (-12, "-012", "88"),
    (-1234, "-1234", "66"),
    (10000, "10000", "00"),
    (-262143, "-262143", "57"),
    (262142, "262142", "42"),
])
def test_year_padding(year, yyyy, yy):
    assert at(year, 6, 1).format_locale("YYYY|YY", None) == f"{yyyy}|{yy}"


@pytest.mark.parametrize("zone, when, Z, ZZ", [
    ("Asia/Kolkata", (2024, 3, 5), "+05:30", "+0530"),
    ("America/New_York", (2024, 1, 15), "-05:00", "-0500"),
    ("America/New_York", (2024, 7, 15), "-04:00", "-0400"),
    ("Asia/Kathmandu", (2024, 7, 15), "+05:45", "+0545"),
    ("UTC", (2024, 7, 15), "+00:00", "+0000"),
    # -0:44:30 is truncated toward zero to -44 minutes, not rounded to -45.
    ("Africa/Monrovia", (1960, 1, 1), "-00:44", "-0044"),
    # Local mean time +0:17:30 is truncated to +17 minutes.
    ("Europe/Brussels", (1800, 1, 1), "+00:17", "+0017"),
])
def test_offsets_truncate_to_whole_minutes(zone, when, Z, ZZ):
    t = at(*when, 12, zone=zone)
    assert t.format_locale("Z ZZ", None) == f"{Z} {ZZ}"


def test_offset_oracle_on_local_mean_times():
    # Seconds in an offset are dropped toward zero, in both directions.
    for zone in ["Africa/Monrovia", "Europe/Dublin", "America/Sao_Paulo", "Asia/Kolkata", "Europe/Amsterdam"]:
        for year in (1800, 1900, 1930, 1960):
            ms = int(datetime(year, 6, 1, tzinfo=timezone.utc).timestamp() * 1000)
            offset = datetime.fromtimestamp(ms // 1000, ZoneInfo(zone)).utcoffset().total_seconds()
            minutes = int(offset / 60)
            sign = "-" if minutes < 0 else "+"
            expected = f"{sign}{abs(minutes) // 60:02d}:{abs(minutes) % 60:02d}"
            assert T.from_unix_ms(ms, zone).format_locale("Z", None) == expected, (zone, year)


# ---------------------------------------------------------------- locale lookup


@pytest.mark.parametrize("locale, code", [
    (None, "en"), ("", "en"), ("  ", "en"), ("\u3000\t", "en"),
    ("EN", "en"), ("en-GB", "en"), ("en-", "en"), ("en-US-x-anything_at all", "en"),
    (" Fr ", "fr"), ("\u00a0de\u2003", "de"), ("pt-BR", "pt"), ("Es-419", "es"), ("PT-br", "pt"),
])
def test_accepted_locales(locale, code):
    expected = PACKS[code]["months"][2]
    assert TUESDAY.format_locale("MMMM", locale) == expected
    assert T.format_batch([TUESDAY.unix_ms()], "MMMM", None, locale) == [expected]


@pytest.mark.parametrize("locale, shown", [
    ("eng", "eng"), ("en_US", "en_US"), ("-en", "-en"), ("zz", "zz"), (" EN_us ", "EN_us"),
    ("e", "e"), ("\u3000FRA-fr\n", "FRA-fr"), ("é", "é"), ("ée", "ée"), ("e\u0301", "e\u0301"),
    ("en\u00a0-US", "en\u00a0-US"), ("f r", "f r"), ("-", "-"),
])
def test_rejected_locales_quote_the_trimmed_text(locale, shown):
    for call in (lambda: TUESDAY.format_locale("YYYY", locale),
                 lambda: T.format_batch([], "YYYY", None, locale),
                 lambda: TUESDAY.calendar(None, locale)):
        with pytest.raises(ValueError) as e:
            call()
        assert type(e.value) is ValueError and str(e.value) == f"Invalid locale: {shown}"


# ---------------------------------------------------------------- arguments


def test_docstrings():
    assert T.format_locale.__text_signature__ == "($self, pattern, locale)"
    assert T.format_locale.__doc__.startswith("Locale-aware format helper for month/day names and meridiem output.\n\n")
    assert str(inspect.signature(T.format_batch)) == "(unix_millis, pattern, timezone, locale)"
    assert T.format_batch.__doc__.startswith("Batch format unix timestamps with locale support.\n\n")
    assert varneltime.supported_locales.__text_signature__ == "()"
    assert varneltime.supported_locales.__module__ == "varneltime"
    assert varneltime.supported_locales.__self__ is varneltime
    assert "supported_locales" in varneltime.__all__


def test_argument_errors():
    with pytest.raises(TypeError, match=r"^argument 'pattern': 'NoneType' object cannot be cast as 'str'$"):
        TUESDAY.format_locale(None, "en")
    with pytest.raises(TypeError, match=r"^argument 'locale': 'int' object cannot be cast as 'str'$"):
        TUESDAY.format_locale("YYYY", 5)
    with pytest.raises(TypeError, match=r"^argument 'unix_millis': "):
        T.format_batch("123", "YYYY", None, None)
    with pytest.raises(TypeError, match=r"cannot be cast as 'Sequence'$"):
        T.format_batch(iter([1]), "YYYY", None, None)
    with pytest.raises(TypeError, match=r"^argument 'unix_millis': "):
        T.format_batch([1, 2.5], "YYYY", None, None)
    with pytest.raises(TypeError, match=r"^argument 'unix_millis': "):
        T.format_batch([1, "2"], "YYYY", None, None)
    with pytest.raises(OverflowError):
        T.format_batch([1, 2**63], "YYYY", None, None)
    with pytest.raises(TypeError, match=r"^argument 'timezone': "):
        T.format_batch([1], "YYYY", 1, None)
    with pytest.raises(UnicodeEncodeError):
        TUESDAY.format_locale("\ud800", None)
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'locale'"):
        TUESDAY.format_locale("YYYY")
    assert TUESDAY.format_locale(locale="fr", pattern="MMMM") == "mars"
    assert T.format_batch(locale="de", timezone="UTC", pattern="MMMM", unix_millis=(0,)) == ["Januar"]


def test_format_batch_takes_any_sequence_of_integers():
    class Millis:
        def __init__(self, v):
            self.v = v

        def __index__(self):
            return self.v

    assert T.format_batch(range(0, 3 * DAY_MS, DAY_MS), "D", None, None) == ["1", "2", "3"]
    assert T.format_batch((DAY_MS, True, Millis(2 * DAY_MS)), "D SSS", None, None) == ["2 000", "1 001",
                                                                                       "3 000"]


# ---------------------------------------------------------------- format_batch


def test_format_batch_examples():
    assert T.format_batch([0, 86400000], "YYYY-MM-DD", None, "fr") == ["1970-01-01", "1970-01-02"]
    assert T.format_batch([-1], "YYYY-MM-DD HH:mm:ss.SSS", None, None) == ["1969-12-31 23:59:59.999"]
    assert T.format_batch([], "YYYY", None, None) == []
    assert T.format_batch([0], "", "Asia/Kolkata", None) == [""]
    assert T.format_batch([0], "HH:mm Z", "Asia/Kolkata", None) == ["05:30 +05:30"]


def test_format_batch_checks_zone_then_locale_then_values():
    with pytest.raises(ValueError, match=r"^Invalid timezone: Not/AZone$"):
        T.format_batch([], "YYYY", "Not/AZone", None)
    with pytest.raises(ValueError, match=r"^Invalid timezone: Not/AZone$"):
        T.format_batch([2**63 - 1], "YYYY", "Not/AZone", "zz")
    with pytest.raises(ValueError, match=r"^Invalid locale: zz$"):
        T.format_batch([2**63 - 1], "YYYY", None, "zz")


@pytest.mark.parametrize("values, bad", [
    ([0, 2**63 - 1, -(2**63)], 2**63 - 1),
    ([-(2**63), 2**63 - 1], -(2**63)),
    ([0, MAX_MS + 1], MAX_MS + 1),
    ([MIN_MS - 1, 0], MIN_MS - 1),
])
def test_format_batch_fails_on_the_first_value_out_of_range(values, bad):
    with pytest.raises(ValueError) as e:
        T.format_batch(values, "YYYY", None, None)
    assert str(e.value) == f"Invalid timestamp (ms): {bad}"


@pytest.mark.parametrize("ms, zone, expected", [
    (MIN_MS, None, "-262143-01-01 00:00:00.000"),
    (MAX_MS, None, "262142-12-31 23:59:59.999"),
    (MIN_MS, "Asia/Kolkata", "-262143-01-01 05:53:28.000"),  # local mean time
    (MAX_MS, "America/New_York", "262142-12-31 18:59:59.999"),
    # The local date leaves the supported years.
    (MIN_MS, "America/New_York", None),
    (MAX_MS, "Asia/Kolkata", None),
])
def test_range_ends(ms, zone, expected):
    pattern = "YYYY-MM-DD HH:mm:ss.SSS"
    t = T.from_unix_ms(ms, zone)
    if expected is None:
        message = f"^Invalid timestamp \\(ms\\): {ms}$"
        with pytest.raises(ValueError, match=message):
            T.format_batch([0, ms], pattern, zone, None)
        with pytest.raises(ValueError, match=message):
            t.format_locale(pattern, None)
    else:
        assert T.format_batch([ms], pattern, zone, None) == [expected]
        assert t.format_locale(pattern, None) == expected


def test_format_locale_reads_the_value_before_the_locale():
    broken = T.from_unix_ms(MIN_MS, "America/New_York")  # its wall clock is before the supported range
    with pytest.raises(ValueError, match=r"^Invalid timestamp \(ms\): "):
        broken.format_locale("YYYY", "zz")


def test_format_batch_of_many_values_across_transitions():
    values = list(range(1711846800000 - 3 * 3_600_000, 1711846800000 + 3 * 3_600_000, 600_000))
    values += values[::-1]
    got = T.format_batch(values, "YYYY-MM-DD HH:mm:ss Z", "Europe/Paris", None)
    assert got == [T.from_unix_ms(v, "Europe/Paris").format_locale("YYYY-MM-DD HH:mm:ss Z", None) for v in values]
    assert got[0] == "2024-03-30 23:00:00 +01:00"
    assert "2024-03-31 03:00:00 +02:00" in got and not any(" 02:" in g for g in got)


# ---------------------------------------------------------------- oracles and properties

TOKENS = ["YYYY", "YY", "MMMM", "MMM", "MM", "M", "DD", "D", "dddd", "ddd", "HH", "H", "hh", "h", "mm", "m",
          "ss", "s", "SSS", "ZZ", "A", "Z", "a"]


def reference_render(dt, pattern, locale):
    """The token language written out directly on an aware datetime."""
    pack = PACKS[locale]
    minutes = int(dt.utcoffset().total_seconds() / 60)
    sign = "-" if minutes < 0 else "+"
    hh, mm = divmod(abs(minutes), 60)
    h12 = dt.hour % 12 or 12
    am, pm = pack["words"][4:]
    weekday = (dt.weekday() + 1) % 7
    values = {
        "YYYY": f"{dt.year:04d}", "YY": f"{dt.year % 100:02d}",
        "MMMM": pack["months"][dt.month - 1], "MMM": pack["months_short"][dt.month - 1],
        "MM": f"{dt.month:02d}", "M": str(dt.month), "DD": f"{dt.day:02d}", "D": str(dt.day),
        "dddd": pack["weekdays"][weekday], "ddd": pack["weekdays_short"][weekday],
        "HH": f"{dt.hour:02d}", "H": str(dt.hour), "hh": f"{h12:02d}", "h": str(h12),
        "mm": f"{dt.minute:02d}", "m": str(dt.minute), "ss": f"{dt.second:02d}", "s": str(dt.second),
        "SSS": f"{dt.microsecond // 1000:03d}", "ZZ": f"{sign}{hh:02d}{mm:02d}", "Z": f"{sign}{hh:02d}:{mm:02d}",
        "A": am if dt.hour < 12 else pm, "a": (am if dt.hour < 12 else pm).lower(),
    }
    out, i = [], 0
    while i < len(pattern):
        if pattern[i] == "[":
            end = pattern.find("]", i + 1)
            if end < 0:
                out.append(pattern[i + 1:])
                break
            out.append(pattern[i + 1:end])
            i = end + 1
            continue
        token = next((k for k in TOKENS if pattern.startswith(k, i)), None)
        if token:
            out.append(values[token])
            i += len(token)
        else:
            out.append(pattern[i])
            i += 1
    return "".join(out)


def aware(ms, zone):
    return datetime.fromtimestamp(ms // 1000, ZoneInfo(zone)).replace(microsecond=ms % 1000 * 1000)


# Years 2..9998, where datetime can follow.
ORACLE_MS = st.integers(-62104060800000, 253370764800000)
PATTERN_PIECES = st.sampled_from(TOKENS + ["[", "]", "[x]", " ", "-", ":", "d", "S", "Y", "é", "😀", "Do", "Q"])
PATTERNS = st.lists(PATTERN_PIECES, max_size=12).map("".join)


@settings(max_examples=400, deadline=None)
@given(ms=ORACLE_MS, zone=st.sampled_from(ZONES), pattern=PATTERNS, locale=st.sampled_from(LOCALES))
def test_rendering_matches_datetime_oracle(ms, zone, pattern, locale):
    expected = reference_render(aware(ms, zone), pattern, locale)
    assert T.from_unix_ms(ms, zone).format_locale(pattern, locale) == expected


# Patterns of zero-padded numbers and punctuation alone render as a copy of a template with the
# digits put in (by vectors up to 32 bytes); short and long ones, the millisecond anywhere.
DIGIT_PATTERNS = st.lists(st.sampled_from(["YYYY", "YY", "MM", "DD", "HH", "hh", "mm", "ss", "SSS", " ", "-", ":",
                                           "/", ".", "[T]", "[at]"]), min_size=1, max_size=24).map("".join)


@settings(max_examples=300, deadline=None)
@given(values=st.lists(ORACLE_MS, min_size=1, max_size=8), zone=st.sampled_from(ZONES), pattern=DIGIT_PATTERNS)
def test_digit_patterns_of_columns_match_datetime_oracle(values, zone, pattern):
    expected = [reference_render(aware(ms, zone), pattern, "en") for ms in values]
    assert varneltime.columns.format_locale(values, pattern, zone, "en").to_list() == expected


@settings(max_examples=150, deadline=None)
@given(values=st.lists(st.integers(MIN_MS + 2 * DAY_MS, MAX_MS - 2 * DAY_MS) | ORACLE_MS, max_size=20),
       zone=st.sampled_from(ZONES), pattern=PATTERNS | st.text(max_size=20),
       locale=st.sampled_from(LOCALES + [None, "PT-br"]))
def test_format_batch_equals_format_locale_item_by_item(values, zone, pattern, locale):
    got = T.format_batch(values, pattern, zone, locale)
    assert got == [T.from_unix_ms(v, zone).format_locale(pattern, locale) for v in values]


@settings(max_examples=300, deadline=None)
@given(ms=st.integers(-(2**63), 2**63 - 1), zone=st.sampled_from(ZONES))
def test_every_int64_gives_text_or_invalid_timestamp(ms, zone):
    try:
        (text,) = T.format_batch([ms], "YYYY-MM-DD HH:mm:ss.SSS Z", zone, None)
    except ValueError as e:
        assert str(e) == f"Invalid timestamp (ms): {ms}"
        assert not MIN_MS + DAY_MS <= ms <= MAX_MS - DAY_MS
    else:
        assert MIN_MS <= ms <= MAX_MS
        assert text == T.from_unix_ms(ms, zone).format_locale("YYYY-MM-DD HH:mm:ss.SSS Z", None)


@settings(max_examples=200, deadline=None)
@given(pattern=st.text(max_size=60))
def test_any_pattern_renders(pattern):
    text = TUESDAY.format_locale(pattern, "de")
    assert isinstance(text, str)
    assert T.format_batch([TUESDAY.unix_ms()] * 2, pattern, None, "de") == [text, text]


@pytest.mark.parametrize("pattern", [
    "YYYY" * 100_000,
    "[" + "x" * 1_000_000,
    "Z" * 50_000,
    "é" * 100_000 + "MMMM",
    "]" * 10_000 + "[" * 10_000,
])
def test_huge_patterns(pattern):
    expected = reference_render(aware(TUESDAY.unix_ms(), "UTC"), pattern, "pt")
    assert TUESDAY.format_locale(pattern, "pt") == expected
    assert T.format_batch([TUESDAY.unix_ms()] * 3, pattern, None, "pt") == [expected] * 3


@pytest.mark.parametrize("piece", ["A", "-D", "[x]HH", "x ", "MMMM[", "Z]"])
@pytest.mark.parametrize("count", [1, 255, 256, 257, 511, 512, 513, 1024])
def test_batch_of_patterns_around_the_compiled_size(piece, count):
    # A short pattern is compiled once for the batch, a long one read from its text
    # for each item: the same texts either way, at every length in between.
    pattern = piece * count
    values = [TUESDAY.unix_ms(), -1, 1711846800000]
    got = T.format_batch(values, pattern, "Asia/Kolkata", "de")
    assert got == [T.from_unix_ms(v, "Asia/Kolkata").format_locale(pattern, "de") for v in values]


def test_large_batch_in_random_zones():
    rng = random.Random(7)
    values = [rng.randrange(-62104060800000, 253370764800000) for _ in range(2000)]
    for zone in ZONES:
        pattern = "ddd D MMM YYYY h:mm:ss.SSS a ZZ"
        got = T.format_batch(values, pattern, zone, "es")
        assert got == [reference_render(aware(v, zone), pattern, "es") for v in values]
