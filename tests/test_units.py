"""Unit names: the accepted texts, trimming, letter case and the error message."""
import pytest

import varneltime

D = varneltime.varnel_duration

MS = {
    "millisecond": 1, "second": 1000, "minute": 60_000, "hour": 3_600_000, "day": 86_400_000,
    "week": 604_800_000, "month": 2_629_746_000, "quarter": 7_889_238_000, "year": 31_556_952_000,
}

ACCEPTED = {
    "millisecond": ["ms", "millisecond", "milliseconds"],
    "second": ["s", "sec", "second", "seconds"],
    "minute": ["m", "min", "minute", "minutes"],
    "hour": ["h", "hour", "hours"],
    "day": ["d", "day", "days"],
    "week": ["w", "week", "weeks"],
    "month": ["mo", "month", "months"],
    "quarter": ["q", "quarter", "quarters"],
    "year": ["y", "year", "years"],
}

SUFFIX = ". Use one of: millisecond, second, minute, hour, day, week, month, quarter, year"


def unit_of(text):
    """The unit a text names, read back through the length of one such unit."""
    ms = D(1, text).as_milliseconds()
    return next(name for name, length in MS.items() if length == ms)


def test_supported_units_lists_canonical_names_in_order():
    names = varneltime.supported_units()
    assert names == list(MS)
    names.append("fortnight")
    names[0] = "x"
    assert varneltime.supported_units() == list(MS)
    assert varneltime.supported_units() is not varneltime.supported_units()


@pytest.mark.parametrize("unit, text", [(u, t) for u, texts in ACCEPTED.items() for t in texts])
def test_every_accepted_name_in_any_ascii_case(unit, text):
    assert unit_of(text) == unit
    assert unit_of(text.upper()) == ("minute" if text == "m" else unit)
    assert unit_of(text.title()) == unit


@pytest.mark.parametrize("text, unit", [
    (" Days\t", "day"),
    ("Quarters", "quarter"),
    ("MS", "millisecond"),
    ("M", "minute"),  # letters are lower-cased first: capital M is a minute too
    ("Mo", "month"),
    ("mO", "month"),
    ("Hours ", "hour"),
    ("\n\r\x0b\x0cweek\x85", "week"),
    ("\u00a0\u1680\u2000\u200ahour\u2028\u2029\u202f\u205f\u3000", "hour"),
    ("\u3000\u3000y", "year"),
])
def test_accepted_after_trimming_and_lower_casing(text, unit):
    assert unit_of(text) == unit


@pytest.mark.parametrize("text", [
    "", "   ", "\t\u3000", "ho urs", "mİnute", "\u017f", "sec\u0131",
    "msec", "millis", "secs", "mins", "hr", "hrs", "wk", "wks", "mon", "yr", "yrs", "qtr",
    "date", "fortnight", "month.", "mont", "monthss", "minute s",
    "\u200bday",   # zero-width space is not white space
    "\ufeffday",   # nor is the byte order mark
    "\u180eday",   # nor the Mongolian vowel separator
    "\x1cday", "day\x1f",  # separators that str.isspace() counts but White_Space does not
    "ｄａｙ",       # full-width letters are not ASCII
    "day\x00",
])
def test_refused_names_quote_the_callers_text(text):
    with pytest.raises(ValueError) as err:
        D(1, text)
    assert type(err.value) is ValueError
    assert err.value.args == ("Invalid unit: " + text + SUFFIX,)


WHITE_SPACE = "\t\n\x0b\x0c\r \x85\xa0\u1680" + "".join(map(chr, range(0x2000, 0x200B))) + "\u2028\u2029\u202f\u205f\u3000"


@pytest.mark.parametrize("space", WHITE_SPACE)
def test_every_white_space_character_is_trimmed(space):
    assert unit_of(space + "Week" + space * 2) == "week"
    with pytest.raises(ValueError, match="^Invalid unit: "):
        D(1, "we" + space + "ek")


def test_message_keeps_untrimmed_text_and_case():
    with pytest.raises(ValueError, match=r"^Invalid unit:  Fortnights\t\. Use one of: "):
        D(1, " Fortnights\t")


def test_unit_str_subclass_accepted():
    class Name(str):
        pass

    assert unit_of(Name(" Hours ")) == "hour"


@pytest.mark.parametrize("unit", [5, 1.0, b"day", ["day"]])
def test_non_text_unit_is_a_type_error(unit):
    with pytest.raises(TypeError, match=r"^argument 'unit': '\w+' object cannot be cast as 'str'$"):
        D(1, unit)


def test_unencodable_unit_text():
    with pytest.raises(UnicodeEncodeError):
        D(1, "day\ud800")


@pytest.mark.parametrize("value, unit, exc, start", [
    (1.5, 7, TypeError, "argument 'value': "),          # value first, though both are wrong
    (1.5, "fortnight", TypeError, "argument 'value': "),  # text parsed only after conversion
    (2**63, "fortnight", OverflowError, ""),
    (None, "day", TypeError, "argument 'value': "),
    ("1", "day", TypeError, "argument 'value': "),
])
def test_value_is_converted_before_unit(value, unit, exc, start):
    with pytest.raises(exc) as err:
        D(value, unit)
    assert str(err.value).startswith(start)
