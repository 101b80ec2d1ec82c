"""Relative-time phrases: humanize, from_time, to_time, from_now, to_now."""
import math
import time
from fractions import Fraction

import pytest
from hypothesis import given, strategies as st

import varneltime
from conftest import MAX_MS, MIN_MS, T

D = varneltime.varnel_duration

I64_MIN, I64_MAX = -(2**63), 2**63 - 1


def bare(ms):
    return D.from_milliseconds(ms).humanize(False)


# Each bound of the phrase table, one millisecond below it and exactly on it:
# a count equal to a bound belongs to the next row.
@pytest.mark.parametrize("bound_s, below, at", [
    (45, "a few seconds", "a minute"),
    (90, "a minute", "2 minutes"),
    (2_700, "45 minutes", "an hour"),
    (5_400, "an hour", "2 hours"),
    (79_200, "22 hours", "a day"),
    (129_600, "a day", "2 days"),
    (2_246_400, "26 days", "a month"),
    (3_888_000, "a month", "2 months"),
    (27_648_000, "11 months", "a year"),
    (47_347_200, "a year", "2 years"),
])
def test_every_row_boundary_on_both_sides(bound_s, below, at):
    ms = bound_s * 1000
    for sign in (1, -1):
        assert bare(sign * (ms - 1)) == below
        assert bare(sign * ms) == at
        assert bare(sign * (ms + 1)) == at


@pytest.mark.parametrize("ms, phrase", [
    (0, "a few seconds"),
    (1, "a few seconds"),
    (44_999, "a few seconds"),
    (149_999, "2 minutes"),
    (150_000, "3 minutes"),         # 2.5 minutes: halves go away from zero
    (-150_000, "3 minutes"),
    (9_000_000, "3 hours"),         # 2.5 hours
    (77_400_000, "22 hours"),       # 21.5 hours
    (216_000_000, "3 days"),        # 2.5 days
    (25 * 86_400_000, "25 days"),
    (75 * 86_400_000, "3 months"),  # 2.5 thirty-day months
    (319 * 86_400_000, "11 months"),
    (1000 * 86_400_000, "3 years"),
    (78_840_000_000, "3 years"),    # 2.5 years of 365 days
    (78_839_999_999, "2 years"),
    (I64_MAX, "292471209 years"),
    (I64_MIN, "292471209 years"),
])
def test_phrases(ms, phrase):
    assert bare(ms) == phrase


def test_fixed_length_durations():
    assert D.from_months(1).humanize(False) == "a month"
    assert D.from_years(1).humanize(False) == "a year"
    assert D.from_years(10).humanize(False) == "10 years"
    assert D(3, "hour").humanize(True) == "in 3 hours"
    assert D(-3, "hour").humanize(True) == "3 hours ago"
    assert D.from_milliseconds(I64_MIN).humanize(True) == "292471209 years ago"
    assert D.from_milliseconds(I64_MAX).humanize(True) == "in 292471209 years"


@pytest.mark.parametrize("ms, with_suffix, phrase", [
    (0, True, "a few seconds ago"),
    (0, False, "a few seconds"),
    (0, None, "a few seconds"),
    (1, True, "in a few seconds"),
    (-1, True, "a few seconds ago"),
    (-60_000, True, "a minute ago"),
    (60_000, None, "a minute"),
    (3_600_000, True, "in an hour"),
])
def test_humanize_writes_the_suffix_only_when_asked(ms, with_suffix, phrase):
    assert D.from_milliseconds(ms).humanize(with_suffix) == phrase
    assert D.from_milliseconds(ms).humanize(with_suffix=with_suffix) == phrase


# 2024-01-01 12:00 UTC and 10:00 UTC; b is read in another zone, which plays no part.
A_MS, B_MS = 1_704_110_400_000, 1_704_103_200_000


@pytest.fixture(params=[None, "Asia/Kolkata"])
def ab(request):
    return T.from_unix_ms(A_MS, None), T.from_unix_ms(B_MS, request.param)


def test_between_two_instants(ab):
    a, b = ab
    assert a.from_time(b, None) == a.from_time(b, False) == "in 2 hours"
    assert a.to_time(b, None) == "2 hours ago"
    assert a.from_time(b, True) == a.to_time(b, True) == "2 hours"
    assert b.from_time(a, None) == "2 hours ago"
    assert b.to_time(a, None) == "in 2 hours"
    assert a.from_time(a, None) == a.to_time(a, None) == "a few seconds ago"
    assert a.from_time(other=b, without_suffix=True) == "2 hours"


def test_widest_span_of_the_calendar():
    lo, hi = T.from_unix_ms(MIN_MS, None), T.from_unix_ms(MAX_MS, None)
    years = round(Fraction((MAX_MS - MIN_MS) / 1000) / 31_536_000)
    assert lo.from_time(hi, None) == f"{years} years ago"
    assert lo.to_time(hi, None) == hi.from_time(lo, None) == f"in {years} years"


def now_ms():
    return time.time_ns() // 1_000_000


@pytest.mark.parametrize("offset_ms, from_now, to_now", [
    (3_600_000, "in an hour", "an hour ago"),
    (-3_600_000, "an hour ago", "in an hour"),
    (10 * 86_400_000, "in 10 days", "10 days ago"),
    (-3 * 365 * 86_400_000, "3 years ago", "in 3 years"),
])
def test_from_now_and_to_now(offset_ms, from_now, to_now):
    x = T.from_unix_ms(now_ms() + offset_ms, "Asia/Kolkata")
    assert x.from_now(False) == x.from_now(None) == from_now
    assert x.to_now(None) == to_now
    assert x.from_now(True) == x.to_now(True) == from_now.replace("in ", "").replace(" ago", "")


def test_now_reads_the_clock():
    assert T.now(None).from_now(None) == "a few seconds ago"
    assert T.now(None).to_now(True) == "a few seconds"


@pytest.mark.parametrize("flag", [1, 0, 1.0, "yes", [True]])
def test_flags_must_be_bool(ab, flag):
    a, b = ab
    name = type(flag).__name__
    for call, arg in (
        (lambda: a.from_time(b, flag), "without_suffix"),
        (lambda: a.to_time(b, flag), "without_suffix"),
        (lambda: a.from_now(flag), "without_suffix"),
        (lambda: a.to_now(flag), "without_suffix"),
        (lambda: D(1, None).humanize(flag), "with_suffix"),
    ):
        with pytest.raises(TypeError) as err:
            call()
        assert str(err.value) == f"argument '{arg}': '{name}' object cannot be cast as 'bool'"


def test_numpy_bools_are_flags(ab):
    np = pytest.importorskip("numpy")
    a, b = ab
    assert a.from_time(b, np.bool_(True)) == "2 hours"
    assert D(1, "h").humanize(np.bool_(True)) == "in an hour"


def test_other_must_be_a_time():
    a = T.from_unix_ms(A_MS, None)
    for fn in (a.from_time, a.to_time):
        with pytest.raises(TypeError, match=r"^argument 'other': 'VarnelDuration' object cannot be cast as 'VarnelTime'$"):
            fn(D(1, None), None)
        with pytest.raises(TypeError, match="missing 1 required positional argument: 'without_suffix'"):
            fn(a)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'without_suffix'"):
        a.from_now()
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'with_suffix'"):
        D(1, None).humanize()


def test_signatures():
    assert T.from_time.__text_signature__ == "($self, other, without_suffix)"
    assert T.to_time.__text_signature__ == "($self, other, without_suffix)"
    assert T.from_now.__text_signature__ == "($self, without_suffix)"
    assert T.to_now.__text_signature__ == "($self, without_suffix)"
    assert T.duration.__text_signature__ == "(value, unit)"


# A reference of the phrase table in exact arithmetic on the same double `s`.
ROWS = [(45, "a few seconds", None), (90, "a minute", None), (2700, "minutes", 60), (5400, "an hour", None),
        (79200, "hours", 3600), (129600, "a day", None), (2246400, "days", 86400), (3888000, "a month", None),
        (27648000, "months", 2592000), (47347200, "a year", None), (math.inf, "years", 31536000)]


def reference(ms):
    s = float(abs(ms)) / 1000.0
    bound, text, div = next(row for row in ROWS if s < row[0])
    if div is None:
        return text
    return f"{math.floor(Fraction(s / div) + Fraction(1, 2))} {text}"


@given(st.integers(I64_MIN, I64_MAX), st.sampled_from([True, False, None]))
def test_any_count_gives_its_phrase(ms, with_suffix):
    phrase = reference(ms)
    if with_suffix:
        phrase = f"in {phrase}" if ms > 0 else f"{phrase} ago"
    assert D.from_milliseconds(ms).humanize(with_suffix) == phrase


@given(st.integers(MIN_MS, MAX_MS), st.integers(MIN_MS, MAX_MS))
def test_instants_use_their_difference(x, y):
    a, b = T.from_unix_ms(x, None), T.from_unix_ms(y, "Asia/Kolkata")
    assert a.from_time(b, None) == D.from_milliseconds(x - y).humanize(True)
    assert a.to_time(b, True) == reference(y - x)


# ---------------------------------------------------------------- halves and bounds against the reference

def with_suffix_reference(ms):
    phrase = reference(ms)
    return f"in {phrase}" if ms > 0 else f"{phrase} ago"


MINUTE, HOUR, DAY = 60_000, 3_600_000, 86_400_000
MONTH, YEAR = 30 * DAY, 365 * DAY
# Each counted unit and the range of magnitudes (ms) its row covers.
COUNTED = [(MINUTE, 90_000, 2_700_000), (HOUR, 5_400_000, 79_200_000), (DAY, 129_600_000, 2_246_400_000),
           (MONTH, 3_888_000_000, 27_648_000_000), (YEAR, 47_347_200_000, 2**63)]


def half(unit, count):
    """The magnitude at which the count of `unit` goes from `count` to `count + 1`."""
    return count * unit + unit // 2


def halves_near(unit, ms):
    return [half(unit, ms // unit + k) for k in (-1, 0)]


MAGNITUDES = sorted({
    *(row[0] * 1000 for row in ROWS[:-1]),
    *(half(unit, count) for unit, low, high in COUNTED for count in range(low // unit, low // unit + 3)),
    *(half(unit, high // unit - 1) for unit, low, high in COUNTED),
    half(YEAR, 10), half(YEAR, 1000),
    # Around 2**50 ms and further up, where consecutive doubles of ms / 1000 grow apart.
    *(h for e in (49, 50, 51, 52, 53, 54, 60, 62, 63) for h in halves_near(YEAR, 2**e)),
    2**50, 2**53,
    # Halves near which the double arithmetic gives the other count than exact rounding of ms / unit.
    9_007_201_944_000_000, 36_027_215_208_000_000, 1_152_919_940_904_000_000, 9_223_370_454_456_000_000,
})


@pytest.mark.parametrize("magnitude", MAGNITUDES)
def test_bounds_and_halves_match_the_double_reference(magnitude):
    for ms in (magnitude - 1, magnitude, magnitude + 1, magnitude - 1024, magnitude + 1024):
        for signed in (ms, -ms):
            if I64_MIN <= signed <= I64_MAX:
                d = D.from_milliseconds(signed)
                assert d.humanize(False) == reference(signed), signed
                assert d.humanize(True) == with_suffix_reference(signed), signed


def test_the_double_reference_disagrees_with_exact_rounding_far_out():
    # The cases above would not tell the double arithmetic from exact rounding otherwise.
    # One millisecond below a half: ms / 1000 rounds up onto the half in doubles.
    assert (9_007_201_943_999_999 + YEAR // 2) // YEAR == 285616
    assert reference(9_007_201_943_999_999) == "285617 years"
    assert all(reference(ms) == f"{(ms + YEAR // 2) // YEAR} years"
               for h in halves_near(YEAR, 2**50) for ms in range(h - 4, h + 4))


@st.composite
def near_halves(draw):
    unit, low, high = draw(st.sampled_from(COUNTED))
    count = draw(st.integers(low // unit, (high - unit // 2 - 1) // unit))
    ms = half(unit, count) + draw(st.one_of(st.integers(-3, 3), st.integers(-4096, 4096)))
    return draw(st.sampled_from([1, -1])) * ms


@given(near_halves())
def test_counts_near_every_half_match_the_double_reference(ms):
    if I64_MIN <= ms <= I64_MAX:
        assert D.from_milliseconds(ms).humanize(None) == reference(ms)
        assert D.from_milliseconds(ms).humanize(True) == with_suffix_reference(ms)
