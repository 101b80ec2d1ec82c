"""``varneltime.columns``: row i of every result is what the VarnelTime method of the same
name gives for row i (times read as ``from_unix_ms``). ``errors="raise"`` raises the first
failing row's message followed by " (row N)"; ``errors="null"`` makes failing rows null.
``threads`` None uses every CPU the process may run on. A function over times reads them in
``timezone``, or with ``timezone=None`` in the zone the input carries (a time Column, an Arrow
timestamp with a zone, a zone-aware pandas or polars Series), UTC where it carries none;
``parse`` and ``parse_format`` read naive texts in ``timezone``, UTC for None."""

from collections.abc import Iterator
from typing import Any, Literal, SupportsIndex, final, overload

from . import varnel_time

__all__ = ["Column", "parse", "parse_format", "to_iso", "format", "format_locale", "get", "add", "subtract",
           "start_of", "end_of", "diff", "available_threads"]

# A column argument: a list or tuple (None for a null), a NumPy array, an Arrow array or
# chunked array (anything with __arrow_c_array__ or __arrow_c_stream__), a pandas or polars
# Series, a pandas Index, a buffer of int64, or a Column.
_ColumnLike = Any
_Errors = Literal["raise", "null"]

available_threads: int
"""The CPUs this process may run on: what ``threads=None`` uses."""

@final
class Column:
    """The result of a function of ``varneltime.columns`` (``varneltime.columns.Column``).

    Kinds: "time" (epoch milliseconds read in ``timezone``; items are VarnelTime values),
    "int", "float", "bool" and "text". Null rows read as None. Immutable. NumPy views it
    without a copy (time columns as datetime64[ms], nulls NaT); pyarrow.array(col) and
    polars.Series(col) take it through the Arrow PyCapsule interface.
    """

    @property
    def kind(self) -> Literal["time", "int", "float", "bool", "text"]: ...
    @property
    def timezone(self) -> str | None: ...
    @property
    def null_count(self) -> int: ...
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, key: SupportsIndex, /) -> Any: ...
    @overload
    def __getitem__(self, key: slice, /) -> Column: ...
    def __iter__(self) -> Iterator[Any]: ...
    def to_list(self) -> list[Any]: ...
    def to_numpy(self) -> Any:
        """A view where no row is null; otherwise int columns give float64 with NaN, bool and text object arrays."""
    def to_arrow(self) -> Any: ...
    def to_pandas(self) -> Any:
        """A pandas Series; a time column keeps its zone, int and bool columns with nulls are nullable."""
    def to_polars(self) -> Any: ...
    def is_null(self) -> Column:
        """A bool column, True where a row is null."""
    @property
    def __array_interface__(self) -> dict[str, Any]:
        """NumPy's view of a time, int, float or bool column; a text column has none (AttributeError)."""
    def __arrow_c_schema__(self) -> object: ...
    def __arrow_c_array__(self, requested_schema: object | None = None) -> tuple[object, object]: ...
    def __arrow_c_stream__(self, requested_schema: object | None = None) -> object: ...


def parse(texts: _ColumnLike, timezone: str | None, *, errors: _Errors = "raise", threads: int | None = None) -> Column: ...
def parse_format(texts: _ColumnLike, pattern: str, timezone: str | None, *, errors: _Errors = "raise",
                 threads: int | None = None) -> Column: ...
def to_iso(times: _ColumnLike, timezone: str | None, *, errors: _Errors = "raise", threads: int | None = None) -> Column: ...
def format(times: _ColumnLike, pattern: str, timezone: str | None, *, errors: _Errors = "raise",
           threads: int | None = None) -> Column: ...
def format_locale(times: _ColumnLike, pattern: str, timezone: str | None, locale: str | None, *,
                  errors: _Errors = "raise", threads: int | None = None) -> Column: ...
def get(times: _ColumnLike, field: str, timezone: str | None, *, errors: _Errors = "raise",
        threads: int | None = None) -> Column: ...
def add(times: _ColumnLike, amount: SupportsIndex | _ColumnLike, unit: str, timezone: str | None, *,
        errors: _Errors = "raise", threads: int | None = None) -> Column: ...
def subtract(times: _ColumnLike, amount: SupportsIndex | _ColumnLike, unit: str, timezone: str | None, *,
             errors: _Errors = "raise", threads: int | None = None) -> Column: ...
def start_of(times: _ColumnLike, unit: str, timezone: str | None, *, errors: _Errors = "raise",
             threads: int | None = None) -> Column: ...
def end_of(times: _ColumnLike, unit: str, timezone: str | None, *, errors: _Errors = "raise",
           threads: int | None = None) -> Column: ...
def diff(times: _ColumnLike, others: SupportsIndex | varnel_time | _ColumnLike, unit: str, as_float: bool | None, *,
         errors: _Errors = "raise", threads: int | None = None) -> Column: ...
