"""The column functions as methods of a Series or an expression.

``varneltime.pandas`` and ``varneltime.polars`` register subclasses of
``ColumnMethods`` as accessors: ``s.vt.get("hour", "Europe/Paris")`` is
``varneltime.columns.get(s, "hour", "Europe/Paris")`` returned the way the host
library expects. Each subclass says how in ``_apply``; the list of methods and
their signatures lives here once.

Each method takes the arguments of the column function after the column
itself, and the same keywords ``errors`` and ``threads``; its rules, errors
and row numbers are the column function's (see ``help(varneltime.columns)``).
The examples assume ``import pandas as pd``, ``import polars as pl``,
``import varneltime.pandas`` and ``import varneltime.polars``.
"""
from __future__ import annotations

from collections.abc import Callable
from typing import Any, Generic, Literal, SupportsIndex, TypeVar

from . import columns as C
from . import varnel_time

R = TypeVar("R")
_ColumnFunction = Callable[..., C.Column]


class ColumnMethods(Generic[R]):
    """``varneltime.columns.f(column, *args, **kw)`` as ``accessor.f(*args, **kw)``."""

    def _apply(self, fn: _ColumnFunction, args: tuple[Any, ...], kw: dict[str, Any], paired: bool) -> R:
        """``fn`` on the host's column; ``paired``: ``args[0]`` is a second column (or a scalar)."""
        raise NotImplementedError

    def parse(self, timezone: str | None, *,
              errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        """``columns.parse`` of the column: ISO and naive texts to times read in ``timezone``.

        Example:
            >>> pd.Series(["2024-03-10 02:30", None], index=[7, 8]).vt.parse("America/New_York").tolist()
            [Timestamp('2024-03-10 03:00:00-0400', tz='America/New_York'), NaT]
        """
        return self._apply(C.parse, (timezone,), {"errors": errors, "threads": threads}, False)

    def parse_format(self, pattern: str, timezone: str | None, *,
                     errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        """``columns.parse_format`` of the column: texts laid out by an English-token ``pattern`` to times.

        Example:
            >>> df = pl.DataFrame({"t": ["05/03/2024 14:30", "x"]})
            >>> df.select(pl.col("t").vt.parse_format("DD/MM/YYYY HH:mm", "Europe/Paris", errors="null"))["t"].dtype
            Datetime(time_unit='ms', time_zone='Europe/Paris')
        """
        return self._apply(C.parse_format, (pattern, timezone), {"errors": errors, "threads": threads}, False)

    def to_iso(self, timezone: str | None, *,
               errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        """``columns.to_iso`` of the column: RFC 3339 texts on ``timezone``'s wall clock.

        Example:
            >>> pd.Series([0, 86400000]).vt.to_iso("Asia/Tokyo").tolist()
            ['1970-01-01T09:00:00.000+09:00', '1970-01-02T09:00:00.000+09:00']
        """
        return self._apply(C.to_iso, (timezone,), {"errors": errors, "threads": threads}, False)

    def format(self, pattern: str, timezone: str | None, *,
               errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        """``columns.format`` of the column: texts in the English tokens of ``varnel_time.format``.

        Example:
            >>> pl.Series("at", [0]).vt.format("DD/MM/YYYY HH:mm", "Europe/Paris").to_list()
            ['01/01/1970 01:00']
        """
        return self._apply(C.format, (pattern, timezone), {"errors": errors, "threads": threads}, False)

    def format_locale(self, pattern: str, timezone: str | None, locale: str | None, *,
                      errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        """``columns.format_locale`` of the column: texts in the locale tokens, in ``locale``'s pack.

        Example:
            >>> pd.Series([0]).vt.format_locale("dddd D MMMM", "Europe/Paris", "fr").tolist()
            ['jeudi 1 janvier']
        """
        return self._apply(C.format_locale, (pattern, timezone, locale), {"errors": errors, "threads": threads},
                           False)

    def get(self, field: str, timezone: str | None, *,
            errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        """``columns.get`` of the column: a field of every time, read on ``timezone``'s wall clock.

        Example:
            >>> pd.Series([0, None], index=["a", "b"], dtype="Int64").vt.get("hour", "Asia/Kolkata").tolist()
            [5, <NA>]
        """
        return self._apply(C.get, (field, timezone), {"errors": errors, "threads": threads}, False)

    def add(self, amount: SupportsIndex | Any, unit: str, timezone: str | None, *,
            errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        """``columns.add`` of the column: ``amount`` (an int, or a second column) units later.

        On pandas a Series ``amount`` is aligned on this Series' index first;
        in a polars expression it may be an expression.

        Example:
            >>> df = pl.DataFrame({"at": [0, 0], "n": [1, 2]})
            >>> df.select(pl.col("at").vt.add(pl.col("n"), "month", "UTC"))["at"].dt.month().to_list()
            [2, 3]
        """
        return self._apply(C.add, (amount, unit, timezone), {"errors": errors, "threads": threads}, True)

    def subtract(self, amount: SupportsIndex | Any, unit: str, timezone: str | None, *,
                 errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        """``columns.subtract`` of the column: ``amount`` (an int, or a second column) units earlier.

        Example:
            >>> pl.Series("at", [0]).vt.subtract(1, "day", "UTC").dt.day().to_list()
            [31]
        """
        return self._apply(C.subtract, (amount, unit, timezone), {"errors": errors, "threads": threads}, True)

    def start_of(self, unit: str, timezone: str | None, *,
                 errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        """``columns.start_of`` of the column: the start of the unit holding each time, on ``timezone``'s wall clock.

        Example:
            >>> pd.Series([5400000]).vt.start_of("hour", "Asia/Kolkata").astype(str).tolist()
            ['1970-01-01 07:00:00+05:30']
        """
        return self._apply(C.start_of, (unit, timezone), {"errors": errors, "threads": threads}, False)

    def end_of(self, unit: str, timezone: str | None, *,
               errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        """``columns.end_of`` of the column: the last millisecond of the unit holding each time.

        Example:
            >>> pl.Series("at", [0]).vt.end_of("day", "UTC").dt.to_string("%H:%M:%S%.3f").to_list()
            ['23:59:59.999']
        """
        return self._apply(C.end_of, (unit, timezone), {"errors": errors, "threads": threads}, False)

    def diff(self, others: SupportsIndex | varnel_time | Any, unit: str, as_float: bool | None, *,
             errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        """``columns.diff`` of the column against ``others`` (a second column, or one time), in fixed-length units.

        Example:
            >>> df = pl.DataFrame({"start": [0], "end": [5400000]})
            >>> df.select(pl.col("end").vt.diff(pl.col("start"), "hour", True))["end"].to_list()
            [1.5]
        """
        return self._apply(C.diff, (others, unit, as_float), {"errors": errors, "threads": threads}, True)
