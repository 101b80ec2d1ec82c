"""VarnelDuration: construction, bounds, conversions, arithmetic and the class surface."""
import inspect
import math
from fractions import Fraction

import pytest
from hypothesis import given, strategies as st

import varneltime
from conftest import T

D = varneltime.varnel_duration

I64_MIN, I64_MAX = -(2**63), 2**63 - 1
OVERFLOW = "Date arithmetic overflow"

MS = {
    "millisecond": 1, "second": 1000, "minute": 60_000, "hour": 3_600_000, "day": 86_400_000,
    "week": 604_800_000, "month": 2_629_746_000, "quarter": 7_889_238_000, "year": 31_556_952_000,
}
FROM = {
    "second": D.from_seconds, "minute": D.from_minutes, "hour": D.from_hours, "day": D.from_days,
    "week": D.from_weeks, "month": D.from_months, "year": D.from_years,
}
AS = {
    "second": D.as_seconds, "minute": D.as_minutes, "hour": D.as_hours, "day": D.as_days,
    "week": D.as_weeks, "month": D.as_months, "year": D.as_years,
}
ints64 = st.integers(I64_MIN, I64_MAX)


def expected_ms(value, unit):
    """The count for `value` units, or None when it does not fit: exact integer
    products up to weeks, a double product rounded half away from zero above."""
    if unit is None:
        return value
    factor = MS[unit]
    if unit not in ("month", "quarter", "year"):
        ms = value * factor
        return ms if I64_MIN <= ms <= I64_MAX else None
    p = float(value) * float(factor)
    if not math.isfinite(p) or abs(p) > 2.0**63:
        return None
    q = Fraction(p)
    r = math.floor(abs(q) + Fraction(1, 2)) * (1 if q >= 0 else -1)
    return min(r, I64_MAX)


def ms_of(d):
    assert type(d) is D
    return d.as_milliseconds()


def overflows(fn, *args):
    with pytest.raises(ValueError) as err:
        fn(*args)
    return err.value.args == (OVERFLOW,)


# ---------------------------------------------------------------- construction

@pytest.mark.parametrize("d, text", [
    (D(90, "second"), "VarnelDuration(milliseconds=90000)"),
    (D(-5, None), "VarnelDuration(milliseconds=-5)"),
    (D(0, None), "VarnelDuration(milliseconds=0)"),
    (D.from_milliseconds(I64_MIN), "VarnelDuration(milliseconds=-9223372036854775808)"),
    (D.from_milliseconds(I64_MAX), "VarnelDuration(milliseconds=9223372036854775807)"),
])
def test_repr_and_str(d, text):
    assert repr(d) == str(d) == text


@pytest.mark.parametrize("d, ms", [
    (D(2, " Hours "), 7_200_000),
    (D.from_hours(2), 7_200_000),
    (D(1, "M"), 60_000),
    (D.from_months(1), 2_629_746_000),
    (D(1, "quarter"), 7_889_238_000),
    (D.from_years(1), 31_556_952_000),
    (D.from_weeks(-2), -1_209_600_000),
    (D(7, "ms"), 7),
    (D.from_milliseconds(-7), -7),
    (D(True, "s"), 1000),
    (T.duration(3, "day"), 259_200_000),
    (T.duration(-4, None), -4),
    (D(value=3, unit="h"), 10_800_000),
    (T.duration(unit="w", value=1), 604_800_000),
])
def test_constructors(d, ms):
    assert ms_of(d) == ms


@pytest.mark.parametrize("unit", list(FROM))
@pytest.mark.parametrize("value", [0, 1, -1, 12345, -987654])
def test_from_unit_matches_constructor(unit, value):
    assert ms_of(FROM[unit](value)) == ms_of(D(value, unit)) == expected_ms(value, unit)


# Largest accepted magnitude per unit; one more either way is an overflow.
BOUNDS = {
    "millisecond": None,
    "second": 9_223_372_036_854_775,
    "minute": I64_MAX // 60_000,
    "hour": I64_MAX // 3_600_000,
    "day": I64_MAX // 86_400_000,
    "week": I64_MAX // 604_800_000,
    "month": 3_507_324_295,
    "quarter": 1_169_108_098,
    "year": 292_277_024,
}


@pytest.mark.parametrize("unit, limit", [(u, b) for u, b in BOUNDS.items() if b])
@pytest.mark.parametrize("sign", [1, -1])
def test_bounds_on_both_sides(unit, limit, sign):
    makers = [lambda v: D(v, unit), lambda v: T.duration(v, unit)]
    if unit in FROM:
        makers.append(FROM[unit])
    for make in makers:
        assert ms_of(make(sign * limit)) == expected_ms(sign * limit, unit)
        assert overflows(make, sign * (limit + 1))
        assert overflows(make, I64_MAX if sign > 0 else I64_MIN)


def test_named_bounds():
    assert ms_of(D.from_years(292277024)) == 9_223_372_017_070_848_000
    assert overflows(D.from_years, 292277025)
    assert ms_of(D.from_seconds(9223372036854775)) == 9_223_372_036_854_775_000
    assert overflows(D.from_seconds, 9223372036854776)
    assert overflows(D, 3_507_324_296, "months")
    assert overflows(D, -1_169_108_099, "Q")


def test_int_arguments_beyond_64_bits():
    for fn in (D.from_milliseconds, D.from_years, lambda v: D(v, None)):
        with pytest.raises(OverflowError):
            fn(2**63)
        with pytest.raises(OverflowError):
            fn(-(2**63) - 1)


@pytest.mark.parametrize("value", [1.0, None, "1", 2.5])
def test_value_must_be_an_integer(value):
    for fn in (D.from_seconds, D.from_milliseconds, lambda v: T.duration(v, "s")):
        with pytest.raises(TypeError, match="^argument 'value': "):
            fn(value)


def test_constructor_binding_errors():
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'unit'"):
        D(1)
    with pytest.raises(TypeError, match="takes 2 positional arguments but 3 were given"):
        D(1, None, None)
    with pytest.raises(TypeError, match="unexpected keyword argument 'units'"):
        D(1, units="s")
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'unit'"):
        T.duration(1)
    with pytest.raises(TypeError, match=r"^argument 'unit': 'int' object cannot be cast as 'str'$"):
        T.duration(1, 2)


# ---------------------------------------------------------------- conversions

def test_conversions():
    assert D.from_milliseconds(1500).as_seconds() == 1.5
    assert D.from_months(1).as_days() == 30.436875
    assert T.duration(3, "day").as_hours() == 72.0
    assert D.from_milliseconds(1).as_days() == 1 / 86_400_000
    assert D.from_years(1).as_months() == 12.0
    assert D(1, "quarter").as_months() == 3.0
    assert D.from_weeks(-3).as_weeks() == -3.0
    assert D.from_milliseconds(I64_MIN).as_milliseconds() == I64_MIN
    assert not hasattr(D, "as_quarters") and not hasattr(D, "from_quarters")


@given(ints64)
def test_conversions_are_the_double_quotient(ms):
    d = D.from_milliseconds(ms)
    assert d.as_milliseconds() == ms
    for unit, fn in AS.items():
        got = fn(d)
        assert type(got) is float and got == float(ms) / MS[unit]


# ---------------------------------------------------------------- arithmetic

def test_arithmetic_results():
    a, b = D(90, "s"), D(-2, "min")
    assert ms_of(a.add(b)) == -30_000
    assert ms_of(a.subtract(b)) == 210_000
    assert ms_of(a.add(a)) == 180_000
    assert ms_of(b.negate()) == 120_000
    assert ms_of(D(-5, None).abs()) == 5
    assert ms_of(D(0, None).negate()) == 0
    assert ms_of(a.add(other=b)) == -30_000
    assert (ms_of(a), ms_of(b)) == (90_000, -120_000)  # inputs unchanged


def test_every_result_is_a_new_object():
    d = D(5, None)
    zero = D(0, None)
    for r in (d.abs(), d.add(zero), d.subtract(zero), zero.negate(), D.from_milliseconds(5)):
        assert r is not d and r is not zero


@pytest.mark.parametrize("call", [
    lambda: D.from_milliseconds(I64_MAX).add(D(1, None)),
    lambda: D.from_milliseconds(I64_MIN).add(D(-1, None)),
    lambda: D.from_milliseconds(I64_MIN).subtract(D(1, None)),
    lambda: D.from_milliseconds(0).subtract(D.from_milliseconds(I64_MIN)),
    lambda: D.from_milliseconds(I64_MAX).subtract(D(-1, None)),
    lambda: D.from_milliseconds(I64_MIN).negate(),
    lambda: D.from_milliseconds(I64_MIN).abs(),
])
def test_arithmetic_overflow(call):
    assert overflows(call)


def test_arithmetic_edges_that_fit():
    assert ms_of(D.from_milliseconds(I64_MAX).negate()) == -I64_MAX
    assert ms_of(D.from_milliseconds(-I64_MAX).abs()) == I64_MAX
    assert ms_of(D.from_milliseconds(-1).subtract(D.from_milliseconds(I64_MAX))) == I64_MIN
    assert ms_of(D.from_milliseconds(I64_MIN).add(D.from_milliseconds(I64_MAX))) == -1


@pytest.mark.parametrize("other", [None, 5, T.from_unix_ms(0, None), "1 day"])
def test_other_must_be_a_duration(other):
    d = D(1, None)
    for fn in (d.add, d.subtract):
        with pytest.raises(TypeError, match=r"^argument 'other': '\w+' object cannot be cast as 'VarnelDuration'$"):
            fn(other)


# ---------------------------------------------------------------- properties

UNITS = [None, *MS]


@given(ints64, st.sampled_from(UNITS))
def test_constructors_never_wrap(value, unit):
    want = expected_ms(value, unit)
    makers = [lambda: D(value, unit), lambda: T.duration(value, unit)]
    if unit in FROM:
        makers.append(lambda: FROM[unit](value))
    if unit in (None, "millisecond"):
        makers.append(lambda: D.from_milliseconds(value))
    for make in makers:
        if want is None:
            assert overflows(make)
        else:
            assert ms_of(make()) == want


@given(ints64, ints64)
def test_arithmetic_never_wraps(x, y):
    a, b = D.from_milliseconds(x), D.from_milliseconds(y)
    for fn, want in ((a.add, x + y), (a.subtract, x - y)):
        if I64_MIN <= want <= I64_MAX:
            assert ms_of(fn(b)) == want
        else:
            assert overflows(fn, b)
    for fn, want in ((a.negate, -x), (a.abs, abs(x))):
        if want <= I64_MAX:
            assert ms_of(fn()) == want
        else:
            assert overflows(fn)


# ---------------------------------------------------------------- the class

def test_no_value_semantics():
    a, b = D(1, None), D(1, None)
    assert a != b and not (a == b) and a == a
    assert hash(a) != hash(b) or a is not b
    for op in (lambda: a + b, lambda: a - b, lambda: -a, lambda: a < b, lambda: abs(a)):
        with pytest.raises(TypeError):
            op()
    assert not hasattr(a, "__dict__")
    with pytest.raises(AttributeError):
        a.ms = 5


DURATION_METHODS = (
    [(f"from_{u}", "(value)") for u in
     ("milliseconds", "seconds", "minutes", "hours", "days", "weeks", "months", "years")]
    + [(f"as_{u}", "($self)") for u in
       ("milliseconds", "seconds", "minutes", "hours", "days", "weeks", "months", "years")]
    + [("negate", "($self)"), ("abs", "($self)"), ("humanize", "($self, with_suffix)"),
       ("add", "($self, other)"), ("subtract", "($self, other)")]
)


def test_method_table_order_and_docstrings():
    own = [name for name in vars(D) if not name.startswith("__")]
    assert own == [name for name, _ in DURATION_METHODS]
    for name, params in DURATION_METHODS:
        assert getattr(D, name).__text_signature__ == params
    assert D.__doc__ is None or D.__doc__ == ""
    assert str(inspect.signature(D)) == "(value, unit)"
    assert str(inspect.signature(D.from_years)) == "(value)"
    assert str(inspect.signature(D(1, None).humanize)) == "(with_suffix)"
    assert str(inspect.signature(T.duration)) == "(value, unit)"
    # Static: no receiver, the same function on the class and on an instance.
    assert D(1, None).from_years is D.from_years and T.parse("2024-01-01", None).duration is T.duration
    assert D(1, None).from_years(1).as_milliseconds() == 31556952000


def test_no_argument_methods_refuse_arguments():
    d = D(1, None)
    for fn in (d.as_seconds, d.negate, d.abs, d.as_milliseconds):
        with pytest.raises(TypeError):
            fn(1)
