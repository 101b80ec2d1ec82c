"""Fuzzes every text argument (date input, zone, unit, field, locale and inclusivity texts)
and the argument binding of every method.

Each call must return or raise ValueError/TypeError/OverflowError; results must be valid
values, the text parsers must agree with their rules (trim Unicode white space, lower-case
ASCII only, exact names), and the single, batch and constructor forms must agree.

    bash fuzz/run.sh text 600
"""

import os
import sys

import atheris

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
with atheris.instrument_imports():
    from common import (D, FIELD_LIST, INCLUSIVITIES, LOCALES, T, UNIT_LIST, Texts, check_time,
                        expected_field, expected_locale, expected_unit, expected_zone, outcome, trim)


def zone_error(zone):
    return ("error", ValueError, f"Invalid timezone: {zone}")


def check_parse(tx):
    text, zone = tx.text(), tx.zone()
    want_zone = expected_zone(zone)
    single = outcome(T.parse, text, zone)
    batch = outcome(T.parse_batch, [text], zone)
    if want_zone is None:
        assert single == zone_error(zone) == batch, (single, batch)
        return
    if single[0] == "ok":
        check_time(single[1], want_zone)
        assert batch == ("ok", [single[1].unix_ms()]), (text, single, batch)
        assert T(text, zone).unix_ms() == single[1].unix_ms()
    else:
        assert single[1] is ValueError, single
        assert batch == single, (single, batch)
        assert outcome(T, text, zone) == single
    # A batch stops at the first bad text and reports it.
    two = outcome(T.parse_batch, ["2024-01-15", text, "bad"], zone)
    if single[0] == "ok":
        assert two == ("error", ValueError, "Invalid date input: bad"), two
    else:
        assert two == single, two


def check_zone(tx):
    zone = tx.zone()
    want = expected_zone(zone)
    t = tx.time()
    for call in (lambda: T.from_unix_ms(t.unix_ms(), zone), lambda: t.to_timezone(zone),
                 lambda: T.from_array([2024, 2, 10, 2, 30], zone), lambda: T.now(zone)):
        got = outcome(call)
        if zone is None:
            # to_timezone refuses None.
            assert got[0] == "ok" or got[1] is TypeError, got
            if got[0] == "ok":
                check_time(got[1], "UTC")
            continue
        if want is None:
            assert got == zone_error(zone), (zone, got)
        else:
            assert got[0] == "ok", (zone, got)
            check_time(got[1], want)


def check_unit(tx):
    fdp = tx.fdp
    unit = tx.text(3) if fdp.ConsumeBool() else tx.fdp.PickValueInList(list(UNIT_ALIASES))
    want = expected_unit(unit)
    t, other = tx.time(), tx.time()
    n = tx.int64()
    as_float = fdp.ConsumeBool()
    calls = {
        "add": lambda u: t.add(n, u), "subtract": lambda u: t.subtract(n, u),
        "start_of": lambda u: t.start_of(u), "end_of": lambda u: t.end_of(u),
        "diff": lambda u: t.diff(other, u, as_float),
        "is_same_unit": lambda u: t.is_same_unit(other, u), "is_before_unit": lambda u: t.is_before_unit(other, u),
        "is_between": lambda u: t.is_between(other, t, u, "[]"),
        "duration": lambda u: T.duration(n, u), "VarnelDuration": lambda u: D(n, u),
    }
    name = fdp.PickValueInList(sorted(calls))
    got = outcome(calls[name], unit)
    if want is None:
        assert got == ("error", ValueError, f"Invalid unit: {unit}. Use one of: {UNIT_LIST}"), (unit, got)
        return
    canonical = outcome(calls[name], want)
    assert same(got, canonical), (name, unit, got, canonical)
    if got[0] == "ok" and type(got[1]) is T:
        check_time(got[1], t.timezone())


def same(a, b):
    """Equal outcomes; values compare by their contents."""
    if a[0] != b[0]:
        return False
    if a[0] == "error":
        return a == b
    x, y = a[1], b[1]
    if type(x) is T:
        return type(y) is T and (x.unix_ms(), x.timezone()) == (y.unix_ms(), y.timezone())
    if type(x) is D:
        return type(y) is D and x.as_milliseconds() == y.as_milliseconds()
    if isinstance(x, float) and x != x:
        return y != y
    return x == y


def check_field(tx):
    fdp = tx.fdp
    field = tx.text(3) if fdp.ConsumeBool() else fdp.PickValueInList(list(FIELD_ALIASES))
    want = expected_field(field)
    t = tx.time()
    if fdp.ConsumeBool():
        got, canonical = outcome(t.get, field), (want and outcome(t.get, want))
    else:
        v = tx.int64()
        got, canonical = outcome(t.set, field, v), (want and outcome(t.set, want, v))
        if want is not None:
            assert same(got, outcome(getattr(t, "set_" + want), v)), (field, v)
    if want is None:
        assert got == ("error", ValueError, f"Invalid field: {field}. Use one of: {FIELD_LIST}"), (field, got)
        return
    assert same(got, canonical), (field, got, canonical)
    if got[0] == "ok" and type(got[1]) is T:
        check_time(got[1], t.timezone())


def check_locale(tx):
    fdp = tx.fdp
    locale = tx.maybe(tx.text(3) if fdp.ConsumeBool() else fdp.PickValueInList(LOCALE_TEXTS))
    want = expected_locale(locale)
    t = tx.time()
    pattern = fdp.PickValueInList(["dddd D MMMM YYYY", "ddd, D MMM", "h:m:s A a", "[x] MMMM", ""])
    ref = tx.maybe(tx.time())
    calls = [
        lambda loc: t.format_locale(pattern, loc),
        lambda loc: T.format_batch([t.unix_ms()], pattern, t.timezone(), loc),
        lambda loc: t.calendar(ref if ref is not None else t, loc),
    ]
    call = fdp.PickValueInList(calls)
    got = outcome(call, locale)
    reading = outcome(t.to_array)
    if call is calls[0] and reading[0] == "error":
        # format_locale reads the value before it looks the locale up.
        assert got == reading, (got, reading)
        return
    if want is None:
        assert got == ("error", ValueError, f"Invalid locale: {trim(locale)}"), (locale, got)
        return
    canonical = outcome(call, want)
    assert got == canonical, (locale, got, canonical)
    if got[0] == "ok":
        text = got[1][0] if isinstance(got[1], list) else got[1]
        assert text.isascii(), text


def check_inclusivity(tx):
    fdp = tx.fdp
    incl = tx.maybe(tx.text(2) if fdp.ConsumeBool() else fdp.PickValueInList(INCLUSIVITY_TEXTS))
    t, a, b = tx.time(), tx.time(), tx.time()
    unit = fdp.PickValueInList([None, "day", "ms", "bad unit"])
    got = outcome(t.is_between, a, b, unit, incl)
    if unit == "bad unit":
        assert got == ("error", ValueError, f"Invalid unit: bad unit. Use one of: {UNIT_LIST}"), got
        return
    if unit is not None:
        starts = [outcome(x.start_of, unit) for x in (t, a, b)]
        failed = [s for s in starts if s[0] == "error"]
        if failed:
            assert got == failed[0], (got, failed)
            return
        s, lo, hi = (x[1].unix_ms() for x in starts)
    else:
        s, lo, hi = t.unix_ms(), a.unix_ms(), b.unix_ms()
    mode = "()" if incl is None else incl
    if mode not in INCLUSIVITIES:
        assert got == ("error", ValueError, f"Invalid inclusivity: {incl}. Use one of: (), (], [), []"), (incl, got)
        return
    start_ok = s >= lo if mode[0] == "[" else s > lo
    end_ok = s <= hi if mode[1] == "]" else s < hi
    assert got == ("ok", start_ok and end_ok), (mode, got)


UNIT_ALIASES = ["ms", "Milliseconds", " s\t", "SEC", "M", "Min", "h ", "\u3000day", "W", "Mo", "q", "Y",
                "years\u2028", "msec", "mins", "hr", "wk", "mon", "date", "", "   ", "m\u0130nute", "ho urs"]
FIELD_ALIASES = ["Day_Of_Week", "weekday", "dates", " Month ", "M", "week", "w", "", "dayOfMonth\xa0",
                 "quarter", "YEARS", "\x1cday"]
LOCALE_TEXTS = ["", "  ", "EN", "en-GB", "en-", "eng", "en_US", "-en", "zz", " EN_us ", "pt-BR", " Fr ",
                "de\u3000", "\u0130t", "es-"]
INCLUSIVITY_TEXTS = ["()", "(]", "[)", "[]", " ()", "[", "[]]", "{}", "", "\uff08\uff09", "((", "])"]

class Index:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


class BadIndex:
    def __index__(self):
        raise TypeError("no index")


NumpyBool = type("bool_", (), {"__module__": "numpy", "__bool__": lambda self: True})
NumpyNoBool = type("bool_", (), {"__module__": "numpy"})
METHODS = [(T, name) for name in dir(T) if not name.startswith("__")] + \
          [(D, name) for name in dir(D) if not name.startswith("__")]
KEYWORDS = ["timezone", "input", "pattern", "inputs", "unix_millis", "locale", "components", "unix_ms",
            "unix_seconds", "value", "unit", "first", "second", "amount", "duration", "other", "as_float",
            "field", "start", "end", "inclusivity", "without_suffix", "reference", "with_suffix", "junk"]


def check_binding(tx):
    """Any method with any arguments, by position and keyword: a result or a Python error."""
    fdp = tx.fdp
    pool = [None, True, False, 0, -1, 2**63, -(2**63) - 1, 1.5, "", "day", "UTC", "\ud800", b"x",
            Index(3), Index(2**70), BadIndex(), NumpyBool(), NumpyNoBool(), [], ["2024-01-15"], [1, 2],
            (2024, 1), ["x", 1], [Index(5)], {}, object(), tx.time(), D(5, None)]

    def value():
        return tx.text(3) if fdp.ConsumeIntInRange(0, 5) == 0 else fdp.PickValueInList(pool)

    cls, name = fdp.PickValueInList(METHODS)
    receiver = fdp.PickValueInList([cls, tx.time() if cls is T else D(7, "day")])
    args = [value() for _ in range(fdp.ConsumeIntInRange(0, 5))]
    kwargs = {fdp.PickValueInList(KEYWORDS): value() for _ in range(fdp.ConsumeIntInRange(0, 3))}
    try:
        if name == "" or not hasattr(receiver, name):
            return
        out = getattr(receiver, name)(*args, **kwargs)
    except (ValueError, TypeError, OverflowError):
        return
    if type(out) is T:
        check_time(out)


CHECKS = [check_parse, check_zone, check_unit, check_field, check_locale, check_inclusivity, check_binding]


def test_one_input(data):
    fdp = atheris.FuzzedDataProvider(data)
    tx = Texts(fdp)
    fdp.PickValueInList(CHECKS)(tx)


if __name__ == "__main__":
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()
