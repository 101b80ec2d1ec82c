"""``import varneltime.pandas`` gives every pandas Series the accessor ``vt``.

``s.vt.f(*args, **kw)`` is ``varneltime.columns.f(s, *args, **kw)`` as a Series on
``s``'s index, under ``s``'s name, with the dtype of ``Column.to_pandas()``; so it
can be assigned into the frame ``s`` came from, filtered or not, and grouped by.
A Series given as the second column of ``add``, ``subtract`` or ``diff`` is
aligned on ``s``'s index first, as pandas aligns the operands of ``s - other``.
``register(name)`` registers the same accessor under another name.
"""
from __future__ import annotations

from typing import Any

import pandas as pd  # type: ignore[import-untyped, unused-ignore]  # typed with pandas-stubs

from ._accessor import _ColumnFunction, ColumnMethods

__all__ = ["VarnelSeries", "register"]


class VarnelSeries(ColumnMethods[Any]):
    """The accessor: ``VarnelSeries(s).get("hour", None)`` is ``s.vt.get("hour", None)``."""

    def __init__(self, series: pd.Series) -> None:
        self._s = series

    def _apply(self, fn: _ColumnFunction, args: tuple[Any, ...], kw: dict[str, Any], paired: bool) -> Any:
        s = self._s
        other = args[0] if paired else None
        if isinstance(other, pd.Series) and not other.index.equals(s.index):
            if other.dtype.kind in "iu":  # keep integers integers where rows are missing
                other = other.astype("Int64")
            args = (other.reindex(s.index),) + args[1:]
        out = fn(s, *args, **kw).to_pandas()
        out.index = s.index
        out.name = s.name
        return out


def register(name: str) -> None:
    """Registers the accessor on pandas Series under ``name`` too (``vt`` is registered on import)."""
    pd.api.extensions.register_series_accessor(name)(VarnelSeries)


register("vt")
