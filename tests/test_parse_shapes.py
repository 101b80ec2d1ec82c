"""Every byte in every position of the usual ISO shapes, against an independent model.

The reader has fixed-width fast paths for the everyday shapes and a general
reader for the rest; a one-byte change to a usual text is exactly where the
two could disagree. The model below knows nothing of either: a regular
expression for each accepted form and datetime/zoneinfo for the instant.
"""
import re
from datetime import date, datetime, timedelta, timezone
from zoneinfo import ZoneInfo

import pytest
from hypothesis import given, settings, strategies as st

from conftest import T


# White_Space, as the reader skips it between the fields of the naive forms
# (str.isspace differs: it also takes U+001C..U+001F).
WS = "[\t\n\v\f\r \x85\xa0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]*"

RFC3339 = re.compile(
    r"(?P<y>[0-9]{4})-(?P<mo>[0-9]{2})-(?P<d>[0-9]{2})[Tt ](?P<h>[0-9]{2}):(?P<mi>[0-9]{2}):(?P<s>[0-9]{2})"
    r"(?:\.(?P<f>[0-9]+))?(?:[Zz]|(?P<sign>[+\-\u2212])(?P<oh>[0-9]{2}):(?P<om>[0-5][0-9]))"
)


def _field(name, width="{1,2}"):
    # Leading white space, then a greedy run of digits that is never given back
    # (a lookahead capture emulates an atomic group on every Python version).
    return f"{WS}(?=(?P<{name}_>[0-9]{width}))(?P<{name}>(?P={name}_))"


NAIVE = re.compile(
    f"{WS}(?P<y>[+-][0-9]+|(?=(?P<y_>[0-9]{{1,4}}))(?P=y_))-{_field('mo')}-{_field('d')}"
    f"(?:(?:T|{WS}){_field('h')}:{_field('mi')}(?::{_field('s')}(?:\\.(?P<f>[0-9]{{3}}))?)?)?"
)


def _shifted(year):
    """A year datetime can hold with the same calendar (400-year cycle), and the cycles moved."""
    k = 0 if year >= 1 else (1 - year) // 400 + 1
    return year + 400 * k, k


def _valid_date(y, mo, d):
    if not 1 <= mo <= 12 or d < 1:
        return False
    sy, _ = _shifted(y)
    try:
        date(sy, mo, d)
    except ValueError:
        return False
    return True


def _epoch_seconds(y, mo, d, h, mi, s):
    sy, k = _shifted(y)
    days = date(sy, mo, d).toordinal() - date(1970, 1, 1).toordinal() - 146097 * k
    return days * 86400 + h * 3600 + mi * 60 + s


def model(text, zone):
    """The instant in ms that text gives, or the exact error message."""
    bad = "Invalid date input: " + text
    m = RFC3339.fullmatch(text)
    if m:
        y, mo, d, h, mi, s = (int(m[k]) for k in ("y", "mo", "d", "h", "mi", "s"))
        if not _valid_date(y, mo, d) or h > 23 or mi > 59 or s > 60:
            return bad
        ms = int((m["f"] or "0")[:3].ljust(3, "0"))
        offset = 0
        if m["sign"]:
            if int(m["oh"]) > 23:
                return bad
            offset = (int(m["oh"]) * 3600 + int(m["om"]) * 60) * (1 if m["sign"] == "+" else -1)
        return (_epoch_seconds(y, mo, d, h, mi, s) - offset) * 1000 + ms
    m = NAIVE.fullmatch(text)
    if not m:
        return bad
    y = int(m["y"])
    mo, d, h, mi, s = (int(m[k] or 0) for k in ("mo", "d", "h", "mi", "s"))
    ms = int(m["f"] or 0)
    if not -262143 <= y <= 262142 or not _valid_date(y, mo, d) or h > 23 or mi > 59 or s > 60:
        return bad
    if zone is None:
        return _epoch_seconds(y, mo, d, h, mi, s) * 1000 + ms
    # Second 60 is second 59 plus one second on the wall clock.
    sy, k = _shifted(y)
    wall = datetime(sy, mo, d, h, mi, min(s, 59)) + timedelta(seconds=s - min(s, 59))
    aware = wall.replace(tzinfo=ZoneInfo(zone), fold=0)  # fold=0: the earlier instant of an overlap
    assert aware.astimezone(timezone.utc).astimezone(aware.tzinfo).replace(tzinfo=None) == wall, "gap: not modelled"
    utc = (wall - aware.utcoffset()).replace(tzinfo=timezone.utc)
    return (_epoch_seconds(utc.year, utc.month, utc.day, utc.hour, utc.minute, utc.second) - 146097 * 86400 * k) * 1000 + ms


def actual(text, zone):
    try:
        return T.parse(text, zone).unix_ms()
    except ValueError as e:
        assert type(e) is ValueError
        return str(e)


SHAPES = [
    "2024-01-15T10:30:00.123+01:00",
    "2024-01-15T10:30:00Z",
    "2024-01-15T10:30:00",
    "2024-01-15 10:30:00.123",
    "2024-01-15",
    # Every field one step from a limit: a changed digit crosses it.
    "2024-02-29T23:59:59.999-14:59",
    "2000-02-29 23:59:59",
]
CHARS = [chr(c) for c in range(128)] + ["\x85", "\xa0", "\xe9", "\u2212", "\u3000", "\uff12", "\U0001f600"]


def variants(shape):
    """The shape with each character replaced, each character inserted, each position deleted, and its prefixes."""
    out = {shape}
    for i in range(len(shape) + 1):
        out.add(shape[:i])
        out.add(shape[:i] + shape[i + 1:])
        for c in CHARS:
            out.add(shape[:i] + c + shape[i + 1:])
            out.add(shape[:i] + c + shape[i:])
    return sorted(out)


@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("zone", [None, "Europe/Paris"])
def test_one_byte_away_from_a_usual_shape(shape, zone):
    texts = variants(shape)
    expected = {text: model(text, zone) for text in texts}
    # Enough of the texts are accepted, by each form, for the comparison to mean something.
    accepted = [text for text in texts if isinstance(expected[text], int)]
    assert len(accepted) > 100
    wrong = [(text, actual(text, zone), expected[text]) for text in texts if actual(text, zone) != expected[text]]
    assert wrong[:10] == []

    # The batch reads each text the same way and reports the first refused one.
    assert T.parse_batch(accepted, zone) == [expected[text] for text in accepted]
    for text in texts:
        if not isinstance(expected[text], int):
            with pytest.raises(ValueError) as info:
                T.parse_batch([shape, text, "bad"], zone)
            assert str(info.value) == expected[text]


@pytest.mark.parametrize(
    "text, zone",
    [
        ("2024-01-15T10:30:00.123+01:00", None),
        ("2016-12-31T23:59:60.999-23:59", None),
        ("2024-02-29 23:59:60", "Europe/Paris"),
        ("+024-1- 5 \u3000 9:05", "Europe/Paris"),
        ("-0024-01-15T10:30", "Europe/Paris"),
        ("2024-01-15:30", None),
    ],
)
def test_model_agrees_on_hand_picked_texts(text, zone):
    assert actual(text, zone) == model(text, zone)


# Well-formed texts of every fixed-width variety the first look reads (and the
# longer fractions it leaves to the general reader), against the same model.
_offsets = st.one_of(
    st.sampled_from(["Z", "z"]),
    st.tuples(st.sampled_from(["+", "-", "\u2212"]), st.integers(0, 23), st.integers(0, 59)).map(
        lambda t: f"{t[0]}{t[1]:02d}:{t[2]:02d}"),
)


@settings(max_examples=500, deadline=None)
@given(
    st.datetimes(datetime(1, 1, 1), datetime(9999, 12, 31, 23, 59, 59)),
    st.booleans(),
    st.sampled_from("Tt "),
    st.text("0123456789", max_size=10),
    st.one_of(st.none(), _offsets),
    st.sampled_from([None, "Europe/Paris", "Asia/Kolkata"]),
)
def test_well_formed_texts_against_the_model(dt, leap_second, sep, digits, offset, zone):
    second = 60 if leap_second else dt.second
    text = f"{dt.year:04d}-{dt.month:02d}-{dt.day:02d}{sep}{dt.hour:02d}:{dt.minute:02d}:{second:02d}"
    text += ("." + digits if digits else "") + (offset or "")
    try:
        expected = model(text, zone)
    except AssertionError:  # a wall time in a gap: not modelled
        return
    assert actual(text, zone) == expected
    if isinstance(expected, int):
        assert T.parse_batch([text], zone) == [expected]
