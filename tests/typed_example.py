"""A small typed program: `mypy --strict tests/typed_example.py` checks it against the package's stubs.

It also runs (tests/test_examples.py runs it), so what it claims is true at run
time as well. `refused()` is never called: each of its lines is a call that the
stub must refuse, and --strict reports an ignore comment that is not needed, so
a stub that accepted one of them would fail the check.
"""
from __future__ import annotations

import copy
from collections.abc import Sequence
from datetime import datetime, timedelta

import polars as pl

import varneltime
from varneltime import varnel_duration, varnel_time
from varneltime.polars import VarnelExpr

T = varneltime.varnel_time


def business_days(start: varnel_time, count: int) -> list[varnel_time]:
    """The next `count` weekdays from `start`, at the same wall-clock time."""
    days: list[varnel_time] = []
    day = start
    while len(days) < count:
        day = day.add(1, "day")
        if day.day() not in (0, 6):
            days.append(day)
    return days


def column_in_zone(texts: Sequence[str], source: str | None, target: str, locale: str | None) -> list[str]:
    millis: list[int] = T.parse_batch(texts, source)
    return T.format_batch(millis, "ddd D MMM HH:mm", target, locale)


def summary(a: varnel_time, b: varnel_time) -> str:
    gap: float = b.diff(a, "hours", True)
    length: varnel_duration = T.duration(int(gap * 60), "minutes")
    phrase: str = length.humanize(None)
    later: varnel_time = T.max(a, b)
    between: bool = later.is_between(a, b, None, "[]")
    return f"{phrase} apart; later {later.to_iso()}; between {between}; {a.calendar(b, 'en')}"


def years_in_paris(texts: list[str | None]) -> list[int | None]:
    """Column work: the texts parsed once, their years read on the Paris wall clock."""
    times = varneltime.columns.parse(texts, "UTC", errors="null")
    years: list[int | None] = varneltime.columns.get(times, "year", "Europe/Paris").to_list()
    return years


def hours_in_paris(frame: pl.LazyFrame) -> pl.LazyFrame:
    """The polars namespace under its type: VarnelExpr(e) is e.vt."""
    hour: pl.Expr = VarnelExpr(pl.col("at")).start_of("hour", "Europe/Paris")
    return frame.select(hour)


def refused(t: varnel_time, d: varnel_duration) -> None:
    t.to_timezone(None)  # type: ignore[arg-type]
    t.add(1.5, "day")  # type: ignore[arg-type]
    t.add(1, None)  # type: ignore[arg-type]
    t.is_before(None)  # type: ignore[arg-type]
    t.add_duration(t)  # type: ignore[arg-type]
    d.add(t)  # type: ignore[arg-type]
    T.parse(None, None)  # type: ignore[arg-type]
    T.parse_batch([1, 2], None)  # type: ignore[list-item]
    T.from_array(["2024"], None)  # type: ignore[list-item]
    t.format_locale(None, None)  # type: ignore[arg-type]
    t.diff(t, "day", 1)  # type: ignore[arg-type]
    t.now(None)  # static: reachable from an instance too
    t.year() + "x"  # type: ignore[operator]
    varneltime.VarnelTime  # type: ignore[attr-defined]
    T.from_datetime("2024-01-01", None)  # type: ignore[arg-type]
    t.to_datetime().key  # type: ignore[attr-defined]
    varneltime.columns.parse(["2024"], None, errors="ignore")  # type: ignore[arg-type]
    varneltime.columns.get([0], "year", None, "raise")  # type: ignore[call-arg]
    VarnelExpr(pl.col("at")).start_of(1, None)  # type: ignore[arg-type]
    VarnelExpr(pl.col("at")).get("year", None, errors="ignore")  # type: ignore[arg-type]
    VarnelExpr(pl.col("at")).start_of("day", None).vt  # type: ignore[attr-defined]


def main() -> None:
    start = T.parse("2024-03-08 09:00", "Europe/Paris")  # a Friday
    for day in business_days(start, 3):
        print(day.format_locale("dddd D MMMM HH:mm", "en"))
    print(column_in_zone(["2024-03-08 09:00", "2024-03-11T14:00:00"], "Europe/Paris", "America/New_York", None))
    print(summary(start, start.add(3, "hours")))
    print(varneltime.supported_units()[-1], varneltime.supported_locales()[0], T.now(None).is_utc())
    when: datetime = start.to_datetime()
    back: varnel_time = T.from_datetime(when + timedelta(days=1), None)
    zones: list[str] = varneltime.supported_timezones()
    print(f"{back:dddd HH:mm}", when.tzinfo, "Europe/Paris" in zones, copy.deepcopy(back) is back)
    print(years_in_paris(["2024-12-31T23:30:00Z", None]))
    print(hours_in_paris(pl.LazyFrame({"at": [1711846800000]})).collect().item())


if __name__ == "__main__":
    main()
