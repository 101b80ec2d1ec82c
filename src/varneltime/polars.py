"""``import varneltime.polars`` gives polars expressions and Series the namespace ``vt``.

``pl.col("t").vt.f(*args, **kw)`` is an expression that runs
``varneltime.columns.f`` on each batch of ``pl.col("t")``, in eager, lazy and
streaming queries alike. Row by row, so polars may hand it slices (the row
number of an error message then counts within the slice). Its type is known
before the query runs: polars tells the input's type when it plans the query,
and the function's result on no rows of that type gives the output's. The
arguments are checked when the expression is written, on no rows, so a bad
zone or unit fails there. An expression given as the second column of ``add``,
``subtract`` or ``diff`` is read batch by batch beside the first.

``s.vt.f(*args, **kw)`` on a Series is ``varneltime.columns.f(s, ...)`` as a
Series under ``s``'s name. ``register(name)`` registers both under another name.
"""
from __future__ import annotations

from collections.abc import Sequence
from typing import Any

import polars as pl

from . import varnel_time
from ._accessor import _ColumnFunction, ColumnMethods

__all__ = ["VarnelExpr", "VarnelSeries", "register"]


class VarnelExpr(ColumnMethods[pl.Expr]):
    """The expression namespace: ``VarnelExpr(e).start_of("hour", None)`` is ``e.vt.start_of("hour", None)``."""

    def __init__(self, expr: pl.Expr) -> None:
        self._e = expr

    def _apply(self, fn: _ColumnFunction, args: tuple[Any, ...], kw: dict[str, Any], paired: bool) -> pl.Expr:
        other = args[0] if paired and isinstance(args[0], pl.Expr) else None
        if paired and other is None and not isinstance(args[0], varnel_time) and not hasattr(args[0], "__index__"):
            # Polars may hand the function slices of the column: a second column must come the same way.
            raise TypeError(f"a second column in a polars expression must be an expression, not "
                            f"{type(args[0]).__name__}: pl.col(...) or pl.lit(...)")
        rest = args[1:] if other is not None else args
        more: list[list[Any]] = [[]] if other is not None else []  # the second column's place, on no rows
        fn([], *more, *rest, **kw)  # checks the arguments now

        def run(batches: Sequence[pl.Series]) -> pl.Series:
            result: pl.Series = fn(*batches, *rest, **kw).to_polars()
            return result

        def typed(expr: pl.Expr, no_rows: Any) -> pl.Expr:
            out = fn(no_rows, *more, *rest, **kw).to_polars().dtype
            inputs = [expr] if other is None else [expr, other]
            return pl.map_batches(inputs, run, return_dtype=out, is_elementwise=True)

        if hasattr(self._e, "pipe_with_dtype"):
            return self._e.pipe_with_dtype(lambda expr, dtype: typed(expr, pl.Series([], dtype=dtype)))
        # A polars that cannot tell the input's type when it plans: the type of the
        # result on a list of no rows, which is another only for a time column read
        # in the input's own zone (timezone None); the query then fails.
        return typed(self._e, [])


class VarnelSeries(ColumnMethods[pl.Series]):
    """The Series namespace: ``VarnelSeries(s).get("hour", None)`` is ``s.vt.get("hour", None)``."""

    def __init__(self, series: pl.Series) -> None:
        self._s = series

    def _apply(self, fn: _ColumnFunction, args: tuple[Any, ...], kw: dict[str, Any], paired: bool) -> pl.Series:
        result: pl.Series = fn(self._s, *args, **kw).to_polars()
        return result.alias(self._s.name)


def register(name: str) -> None:
    """Registers both namespaces under ``name`` too (``vt`` is registered on import)."""
    pl.api.register_expr_namespace(name)(VarnelExpr)
    pl.api.register_series_namespace(name)(VarnelSeries)


register("vt")
