"""Fuzzes every integer argument: from_array, from_unix_ms, from_unix, the setters, add and
subtract in every unit, and the VarnelDuration constructors and arithmetic.

Each call must return or raise ValueError/TypeError/OverflowError. In UTC the results are
checked exactly against integer arithmetic done here; in other zones the results must be
valid values and agree between equivalent calls.

    bash fuzz/run.sh numbers 600
"""

import os
import sys

import atheris

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
with atheris.instrument_imports():
    from common import (D, DAY_MS, I32_MAX, I32_MIN, I64_MAX, I64_MIN, MAX_MS, MAX_YEAR, MIN_MS, MIN_YEAR,
                        TIMELINE_MS, UNITS, T, Texts, check_time, civil_from_days, days_from_civil,
                        days_in_month, outcome)

OVERFLOW = ("error", ValueError, "Date arithmetic overflow")
SETTERS = ["set_year", "set_month", "set_date", "set_day", "set_hour", "set_minute", "set_second",
           "set_millisecond", "set_quarter", "set_iso_weekday", "set_day_of_year", "set_iso_week", "set_week"]
SHIFT_STEP = {"set_millisecond": 1, "set_second": 1000, "set_minute": 60_000, "set_hour": 3_600_000,
              "set_day": DAY_MS, "set_date": DAY_MS}
DURATION_MS = {"millisecond": 1, "second": 1000, "minute": 60_000, "hour": 3_600_000, "day": DAY_MS,
               "week": 7 * DAY_MS, "month": 2_629_746_000, "quarter": 7_889_238_000, "year": 31_556_952_000}


def fits64(v):
    return I64_MIN <= v <= I64_MAX


def ms_value(res):
    return ("ok", res[1].unix_ms()) if res[0] == "ok" else res


def expected_from_array(items):
    """UTC result of from_array by the documented steps, in exact integers."""
    n = len(items)
    if n == 0 or n > 7:
        return ("error", ValueError, f"Invalid components: expected 1..=7 items, got {n}. "
                "Use [year, month0, date, hour, minute, second, millisecond]")
    c = list(items) + [None] * (7 - n)
    year = c[0]
    month0 = 0 if c[1] is None else c[1]
    date = 1 if c[2] is None else c[2]
    rest = [0 if v is None else v for v in c[3:]]
    if not I32_MIN <= year <= I32_MAX or not fits64(year * 12 + month0):
        return OVERFLOW
    total = year * 12 + month0
    y, m = total // 12, total % 12 + 1
    if not MIN_YEAR <= y <= MAX_YEAR:
        return OVERFLOW
    local = days_from_civil(y, m, 1) * DAY_MS
    for amount, step in zip([date - 1] + rest, [DAY_MS, 3_600_000, 60_000, 1000, 1]):
        if not fits64(amount) or not fits64(amount * step):
            return OVERFLOW
        local += amount * step
        if not MIN_MS <= local <= MAX_MS:
            return OVERFLOW
    return ("ok", local)


def expected_add_utc(ms, n, unit):
    """UTC result of add_in_unit in exact integers."""
    if n == 0:
        return ("ok", ms)
    if unit in TIMELINE_MS:
        step = n * TIMELINE_MS[unit]
        if not fits64(step) or not MIN_MS <= ms + step <= MAX_MS:
            return OVERFLOW
        return ("ok", ms + step)
    days, tod = divmod(ms, DAY_MS)
    if unit in ("day", "week"):
        count = n * (7 if unit == "week" else 1)
        if not fits64(count):
            return OVERFLOW
        out = (days + count) * DAY_MS + tod
        return ("ok", out) if MIN_MS <= out <= MAX_MS else OVERFLOW
    count = n * {"month": 1, "quarter": 3, "year": 12}[unit]
    if not I32_MIN <= count <= I32_MAX:
        return OVERFLOW
    y, m, d = civil_from_days(days)
    index = y * 12 + m - 1 + count
    if not I32_MIN <= index <= I32_MAX:
        return OVERFLOW
    ny, nm = index // 12, index % 12 + 1
    if not MIN_YEAR <= ny <= MAX_YEAR:
        return OVERFLOW
    return ("ok", days_from_civil(ny, nm, min(d, days_in_month(ny, nm))) * DAY_MS + tod)


def expected_duration(value, unit):
    if unit is None:
        return value
    f = DURATION_MS[unit]
    if unit in ("month", "quarter", "year"):
        p = float(value) * float(f)
        if abs(p) > 2.0**63:
            return None
        r = int(abs(p) + 0.5) if abs(p) - int(abs(p)) >= 0.5 else int(abs(p))
        r = -r if p < 0 else r
        return min(r, I64_MAX)
    p = value * f
    return p if fits64(p) else None


def check_from_array(tx):
    fdp = tx.fdp
    items = [tx.int64() for _ in range(fdp.ConsumeIntInRange(0, 8))]
    if items and fdp.ConsumeBool():
        # Mostly plausible leading fields, so that the later ones matter.
        items[0] = fdp.ConsumeIntInRange(-300_000, 300_000)
    zone = tx.zone() if fdp.ConsumeIntInRange(0, 3) == 0 else fdp.PickValueInList([None, "UTC", "Europe/Paris",
                                                                                    "Pacific/Apia", "America/St_Johns"])
    got = outcome(T.from_array, items, zone)
    if zone in (None, "UTC"):
        assert ms_value(got) == expected_from_array(items), (items, got)
    if got[0] == "ok":
        check_time(got[1])


def check_from_unix(tx):
    fdp = tx.fdp
    v = tx.int64()
    zone = fdp.PickValueInList([None, "Asia/Tokyo", "America/Los_Angeles", "Pacific/Kiritimati"])
    got = outcome(T.from_unix_ms, v, zone)
    if MIN_MS <= v <= MAX_MS:
        assert got[0] == "ok" and got[1].unix_ms() == v, got
        check_time(got[1])
    else:
        assert got == ("error", ValueError, f"Invalid timestamp (ms): {v}"), got
    got = outcome(T.from_unix, v, zone)
    if not fits64(v * 1000):
        assert got == OVERFLOW, got
    elif MIN_MS <= v * 1000 <= MAX_MS:
        assert got[0] == "ok" and got[1].unix_ms() == v * 1000, got
    else:
        assert got == ("error", ValueError, f"Invalid timestamp (ms): {v * 1000}"), got


def check_setter(tx):
    fdp = tx.fdp
    t = tx.time()
    setter = fdp.PickValueInList(SETTERS)
    v = tx.int64() if fdp.ConsumeBool() else fdp.ConsumeIntInRange(-400, 400)
    got = outcome(getattr(t, setter), v)
    if got[0] == "ok":
        check_time(got[1], t.timezone())
    if setter in SHIFT_STEP and t.timezone() == "UTC":
        getter = setter[4:]
        current = outcome(getattr(t, getter))
        if current[0] == "error":
            assert got == current, (got, current)
            return
        amount = (v - current[1]) * SHIFT_STEP[setter]
        out = t.unix_ms() + amount
        want = ("ok", out) if fits64(amount) and fits64(v - current[1]) and MIN_MS <= out <= MAX_MS else OVERFLOW
        assert ms_value(got) == want, (setter, t.unix_ms(), v, got, want)
    if got[0] == "ok" and setter not in ("set_iso_week", "set_week", "set_day_of_year", "set_iso_weekday"):
        # Within range a setter reads back its own value.
        getter = setter[4:]
        normal = {"set_month": (0, 11), "set_date": (1, 28), "set_day": (0, 6), "set_hour": (0, 23),
                  "set_minute": (0, 59), "set_second": (0, 59), "set_millisecond": (0, 999),
                  "set_quarter": (1, 4), "set_year": (MIN_YEAR + 1, MAX_YEAR - 1)}[setter]
        if normal[0] <= v <= normal[1] and t.timezone() == "UTC":
            assert getattr(got[1], getter)() == v, (setter, v, got[1].to_iso())


def check_add(tx):
    fdp = tx.fdp
    t = tx.time()
    unit = fdp.PickValueInList(UNITS)
    n = tx.int64()
    got = outcome(t.add, n, unit)
    if got[0] == "ok":
        check_time(got[1], t.timezone())
    if t.timezone() == "UTC" or unit in TIMELINE_MS:
        assert ms_value(got) == expected_add_utc(t.unix_ms(), n, unit), (t.unix_ms(), n, unit, got)
    sub = outcome(t.subtract, -n, unit) if n != I64_MIN else None
    if sub is not None:
        assert ms_value(sub) == ms_value(got), (n, unit, sub, got)
    else:
        assert outcome(t.subtract, n, unit) == OVERFLOW
    d = D.from_milliseconds(n)
    assert ms_value(outcome(t.add_duration, d)) == ms_value(outcome(t.add, n, "ms"))
    want = OVERFLOW if n == I64_MIN else ms_value(outcome(t.add, -n, "ms"))
    assert ms_value(outcome(t.subtract_duration, d)) == want
    if got[0] == "ok" and unit in TIMELINE_MS:
        # Time-line units come back exactly.
        assert got[1].subtract(n, unit).unix_ms() == t.unix_ms()


def check_duration(tx):
    fdp = tx.fdp
    v = tx.int64()
    unit = fdp.PickValueInList(UNITS + [None])
    want = expected_duration(v, unit)
    makers = [lambda: D(v, unit), lambda: T.duration(v, unit)]
    if unit is not None:
        makers.append(lambda: getattr(D, "from_" + unit + "s")(v) if unit != "quarter" else D(v, "q"))
    for make in makers:
        got = outcome(make)
        if want is None:
            assert got == OVERFLOW, (v, unit, got)
        else:
            assert got[0] == "ok" and got[1].as_milliseconds() == want, (v, unit, got, want)
    a, b = D.from_milliseconds(tx.int64()), D.from_milliseconds(tx.int64())
    x, y = a.as_milliseconds(), b.as_milliseconds()
    for fn, exact in ((a.add, x + y), (a.subtract, x - y)):
        got = outcome(fn, b)
        assert (got[0] == "ok" and got[1].as_milliseconds() == exact) if fits64(exact) else got == OVERFLOW
    got = outcome(a.negate)
    assert (got == OVERFLOW) if x == I64_MIN else got[1].as_milliseconds() == -x
    got = outcome(a.abs)
    assert (got == OVERFLOW) if x == I64_MIN else got[1].as_milliseconds() == abs(x)
    for unit, f in DURATION_MS.items():
        if unit != "millisecond" and unit != "quarter":
            assert getattr(a, "as_" + unit + "s")() == float(x) / f
    for flag in (True, False, None):
        assert a.humanize(flag).isascii()
    assert repr(a) == f"VarnelDuration(milliseconds={x})"


def check_relative(tx):
    a, b = tx.time(), tx.time()
    flag = tx.fdp.PickValueInList([True, False, None])
    assert a.from_time(b, flag) == D.from_milliseconds(a.unix_ms() - b.unix_ms()).humanize(not flag)
    assert a.to_time(b, flag) == D.from_milliseconds(b.unix_ms() - a.unix_ms()).humanize(not flag)
    assert a.diff(b, "ms", True) == float(a.unix_ms() - b.unix_ms())


CHECKS = [check_from_array, check_from_array, check_from_unix, check_setter, check_setter, check_add,
          check_add, check_duration, check_relative]


def test_one_input(data):
    fdp = atheris.FuzzedDataProvider(data)
    fdp.PickValueInList(CHECKS)(Texts(fdp))


if __name__ == "__main__":
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()
