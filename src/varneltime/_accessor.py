"""The column functions as methods of a Series or an expression.

``varneltime.pandas`` and ``varneltime.polars`` register subclasses of
``ColumnMethods`` as accessors: ``s.vt.get("hour", "Europe/Paris")`` is
``varneltime.columns.get(s, "hour", "Europe/Paris")`` returned the way the host
library expects. Each subclass says how in ``_apply``; the list of methods and
their signatures lives here once.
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
        return self._apply(C.parse, (timezone,), {"errors": errors, "threads": threads}, False)

    def parse_format(self, pattern: str, timezone: str | None, *,
                     errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        return self._apply(C.parse_format, (pattern, timezone), {"errors": errors, "threads": threads}, False)

    def to_iso(self, timezone: str | None, *,
               errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        return self._apply(C.to_iso, (timezone,), {"errors": errors, "threads": threads}, False)

    def format(self, pattern: str, timezone: str | None, *,
               errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        return self._apply(C.format, (pattern, timezone), {"errors": errors, "threads": threads}, False)

    def format_locale(self, pattern: str, timezone: str | None, locale: str | None, *,
                      errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        return self._apply(C.format_locale, (pattern, timezone, locale), {"errors": errors, "threads": threads},
                           False)

    def get(self, field: str, timezone: str | None, *,
            errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        return self._apply(C.get, (field, timezone), {"errors": errors, "threads": threads}, False)

    def add(self, amount: SupportsIndex | Any, unit: str, timezone: str | None, *,
            errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        return self._apply(C.add, (amount, unit, timezone), {"errors": errors, "threads": threads}, True)

    def subtract(self, amount: SupportsIndex | Any, unit: str, timezone: str | None, *,
                 errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        return self._apply(C.subtract, (amount, unit, timezone), {"errors": errors, "threads": threads}, True)

    def start_of(self, unit: str, timezone: str | None, *,
                 errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        return self._apply(C.start_of, (unit, timezone), {"errors": errors, "threads": threads}, False)

    def end_of(self, unit: str, timezone: str | None, *,
               errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        return self._apply(C.end_of, (unit, timezone), {"errors": errors, "threads": threads}, False)

    def diff(self, others: SupportsIndex | varnel_time | Any, unit: str, as_float: bool | None, *,
             errors: Literal["raise", "null"] = "raise", threads: int | None = None) -> R:
        return self._apply(C.diff, (others, unit, as_float), {"errors": errors, "threads": threads}, True)
