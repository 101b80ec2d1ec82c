"""Zone-exact calendar work on whole columns, with the interpreter lock released.

Row i of every result is what the ``varnel_time`` method of the same name
gives for row i, with times taken as epoch milliseconds (as ``from_unix_ms``
takes them): same rounding, same clamping, same rules for skipped and
repeated wall-clock times. Inputs are read as they are: lists and tuples
(None, NaN, ``pandas.NA`` and ``NaT`` items are nulls; ``varnel_time`` items
count as their instant), NumPy arrays (``datetime64`` of any unit, int64,
``U``/``S`` texts, masked arrays), Arrow arrays and chunked arrays through the
PyCapsule interface, pandas and polars Series, any buffer of int64, and
``Column`` results. Results are ``Column`` objects, which NumPy, pyarrow,
pandas and polars take without a copy where the layouts allow.

Every function also takes, by keyword only, ``errors`` and ``threads``.
``errors="raise"`` raises the first failing row's ``ValueError`` message
followed by " (row N)" (the first by row number, whatever the thread
count); ``errors="null"`` makes failing rows null. A null row in is a null
row out. ``threads`` None uses every CPU the process may run on
(``available_threads``). Bad arguments fail before any row is read.

A function over times reads them in ``timezone``, or with ``timezone=None``
in the zone the input carries (a time Column, an Arrow timestamp with a
zone, a zone-aware pandas or polars Series), UTC where it carries none.
``parse`` and ``parse_format`` read naive texts in ``timezone``, UTC for None.

>>> from varneltime import columns as C
>>> C.get(C.parse(["2024-03-10 01:30", None], "America/New_York"), "hour", "Europe/Paris").to_list()
[7, None]
"""

from collections.abc import Iterator, Sequence
from typing import Any, Literal, Protocol, SupportsIndex, final, overload

from typing_extensions import Buffer

from . import varnel_time

__all__ = ["Column", "parse", "parse_format", "to_iso", "format", "format_locale", "get", "add", "subtract",
           "start_of", "end_of", "diff", "available_threads"]

class _ArrowArrayExportable(Protocol):
    """An Arrow array through the PyCapsule interface: pyarrow arrays, polars Series, Column."""

    def __arrow_c_array__(self, requested_schema: Any = None, /) -> tuple[object, object]: ...

class _ArrowStreamExportable(Protocol):
    """An Arrow stream: pyarrow chunked arrays, pandas and polars Series."""

    def __arrow_c_stream__(self, requested_schema: Any = None, /) -> object: ...

class _NumPyArray(Protocol):
    """Anything NumPy describes by ``__array_interface__``: arrays, their masked kind, views."""

    @property
    def __array_interface__(self) -> dict[str, Any]: ...

# What a column argument may be besides a list or tuple (pandas objects that
# export no Arrow stream, such as an Index, are read too; untyped here).
_ColumnData = _ArrowArrayExportable | _ArrowStreamExportable | _NumPyArray | Buffer
# Texts: str rows, None for a null.
_TextColumn = Sequence[str | None] | _ColumnData
# Times: epoch milliseconds as ints, varnel_time values, None for a null; or
# timestamps of an Arrow, NumPy, pandas or polars column.
_TimeColumn = Sequence[SupportsIndex | varnel_time | None] | _ColumnData
# Integers: the amounts of add and subtract.
_IntColumn = Sequence[SupportsIndex | None] | _ColumnData
_Errors = Literal["raise", "null"]

available_threads: int
"""The CPUs this process may run on: what ``threads=None`` uses."""

@final
class Column:
    """An immutable column of times, integers, floats, booleans or texts, made by the functions of this module.

    Kinds: "time" (epoch milliseconds read in ``timezone``; items are
    ``varnel_time`` values), "int", "float", "bool" and "text". Null rows read
    as None. Besides ``len()``, iteration, indexing and slicing, a column
    offers its rows to other libraries without a copy: ``numpy.asarray(col)``
    views a time column as ``datetime64[ms]`` (nulls NaT) and an int, float or
    bool column as int64, float64 or bool; ``pyarrow.array(col)`` and
    ``polars.Series(col)`` take it through the Arrow PyCapsule interface.
    Columns pickle, so they travel between processes.

    Example:
        >>> col = C.parse(["2024-03-10 02:30", None], "America/New_York")
        >>> col.kind, col.timezone, len(col), col.null_count
        ('time', 'America/New_York', 2, 1)
        >>> col[0]
        VarnelTime(iso='2024-03-10T03:00:00.000-04:00', timezone='America/New_York')
    """

    @property
    def kind(self) -> Literal["time", "int", "float", "bool", "text"]:
        """The kind of the rows: "time", "int", "float", "bool" or "text".

        Example:
            >>> C.get([0], "is_dst", "Europe/Paris").kind
            'bool'
        """

    @property
    def timezone(self) -> str | None:
        """The zone a time column's rows are read in; None for the other kinds.

        Example:
            >>> C.parse(["2024-03-10"], "Asia/Tokyo").timezone, C.to_iso([0], None).timezone
            ('Asia/Tokyo', None)
        """

    @property
    def null_count(self) -> int:
        """The number of null rows.

        Example:
            >>> C.parse(["2024-03-10", None, "x"], None, errors="null").null_count
            2
        """

    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, key: SupportsIndex, /) -> Any: ...
    @overload
    def __getitem__(self, key: slice, /) -> Column: ...
    def __iter__(self) -> Iterator[Any]: ...
    def to_list(self) -> list[Any]:
        """The rows as Python values: ``varnel_time``, int, float, bool or str, None for a null.

        Example:
            >>> C.to_iso([0, None], "Asia/Tokyo").to_list()
            ['1970-01-01T09:00:00.000+09:00', None]
        """

    def to_numpy(self) -> Any:
        """A NumPy array: a view of the column where no row is null, else a converted copy.

        A time column is ``datetime64[ms]`` with nulls NaT (always a view);
        with null rows, an int column gives float64 with NaN, a bool column an
        object array with None; a text column is always an object array.

        Raises:
            ImportError: NumPy is not installed.

        Example:
            >>> C.get([0, None], "hour", "Asia/Tokyo").to_numpy()
            array([ 9., nan])
        """

    def to_arrow(self) -> Any:
        """``pyarrow.array(self)``: timestamp[ms, tz=zone], int64, double, bool or string, without a copy.

        A text column past 2 GiB of text is a large_string array.

        Raises:
            ImportError: pyarrow is not installed.

        Example:
            >>> C.parse(["2024-03-10"], "Europe/Paris").to_arrow().type
            TimestampType(timestamp[ms, tz=Europe/Paris])
        """

    def to_pandas(self) -> Any:
        """A pandas Series on the index 0 to n-1; a time column keeps its zone.

        Int and bool columns with nulls are nullable ``Int64`` and ``boolean``.
        Assigned into a frame with another index, pandas aligns by label: use
        the ``varneltime.pandas`` accessor, or ``.set_axis(df.index)``.

        Raises:
            ImportError: pandas (or NumPy) is not installed.

        Example:
            >>> C.parse(["2024-03-10"], "Europe/Paris").to_pandas().dtype
            datetime64[ms, Europe/Paris]
            >>> C.get([0, None], "hour", None).to_pandas().dtype
            Int64Dtype()
        """

    def to_polars(self) -> Any:
        """``polars.Series(self)``: a Datetime("ms", zone), Int64, Float64, Boolean or String Series.

        Raises:
            ImportError: polars is not installed.

        Example:
            >>> C.parse(["2024-03-10"], "Europe/Paris").to_polars().dtype
            Datetime(time_unit='ms', time_zone='Europe/Paris')
        """

    def is_null(self) -> Column:
        """A bool column, True where a row is null (an int column's null rows hold 0 in NumPy's view).

        Example:
            >>> C.parse(["2024-03-10", None], None).is_null().to_list()
            [False, True]
        """

    @property
    def __array_interface__(self) -> dict[str, Any]:
        """NumPy's view of a time, int, float or bool column; a text column has none (AttributeError)."""

    def __arrow_c_schema__(self) -> object:
        """The Arrow schema capsule of the column (the Arrow PyCapsule interface)."""

    def __arrow_c_array__(self, requested_schema: object | None = None) -> tuple[object, object]:
        """The Arrow schema and array capsules of the column (the Arrow PyCapsule interface)."""

    def __arrow_c_stream__(self, requested_schema: object | None = None) -> object:
        """An Arrow stream capsule holding the column as one array (the Arrow PyCapsule interface)."""

def parse(texts: _TextColumn, timezone: str | None, *, errors: _Errors = "raise", threads: int | None = None) -> Column:
    """ISO and naive date-time texts to a time column, each read as ``varnel_time.parse`` reads it.

    Naive texts are wall-clock time in ``timezone`` (UTC for None): a skipped
    time moves forward, a repeated one takes the earlier instant. The result
    is read in ``timezone``.

    Raises:
        ValueError: "Invalid date input: <text> (row N)" for the first bad row
            (with ``errors="raise"``); "Invalid timezone: ...".
        TypeError: a row that is not a str, or an input of no readable kind.

    Example:
        >>> C.parse(["2024-03-10 02:30", "2024-03-10T12:00:00Z", None], "America/New_York").to_list()
        [VarnelTime(iso='2024-03-10T03:00:00.000-04:00', timezone='America/New_York'), VarnelTime(iso='2024-03-10T08:00:00.000-04:00', timezone='America/New_York'), None]
        >>> C.parse(["2024-03-10", "March 10th"], None)
        Traceback (most recent call last):
          ...
        ValueError: Invalid date input: March 10th (row 1)
    """

def parse_format(texts: _TextColumn, pattern: str, timezone: str | None, *, errors: _Errors = "raise",
                 threads: int | None = None) -> Column:
    """Texts laid out by an English-token pattern to a time column, as ``varnel_time.parse_format`` reads each.

    Raises:
        ValueError: "Invalid date input: <text> (format: <pattern>) (row N)"
            for the first bad row (with ``errors="raise"``).

    Example:
        >>> C.parse_format(["05/03/2024", "x"], "DD/MM/YYYY", "Europe/Paris", errors="null").to_list()
        [VarnelTime(iso='2024-03-05T00:00:00.000+01:00', timezone='Europe/Paris'), None]
    """

def to_iso(times: _TimeColumn, timezone: str | None, *, errors: _Errors = "raise", threads: int | None = None) -> Column:
    """A text column of RFC 3339 texts, each as ``varnel_time.to_iso`` writes it in ``timezone``.

    Raises:
        ValueError: "Invalid timestamp (ms): ... (row N)" for a time outside
            the supported range (with ``errors="raise"``).

    Example:
        >>> C.to_iso([0, None], "Asia/Tokyo").to_list()
        ['1970-01-01T09:00:00.000+09:00', None]
    """

def format(times: _TimeColumn, pattern: str, timezone: str | None, *, errors: _Errors = "raise",
           threads: int | None = None) -> Column:
    """A text column, each time rendered with the English tokens as ``varnel_time.format`` renders it.

    Example:
        >>> C.format([0], "ddd DD MMM YYYY HH:mm", "Asia/Tokyo").to_list()
        ['Thu 01 Jan 1970 09:00']
    """

def format_locale(times: _TimeColumn, pattern: str, timezone: str | None, locale: str | None, *,
                  errors: _Errors = "raise", threads: int | None = None) -> Column:
    """A text column, each time rendered with the locale tokens as ``varnel_time.format_locale`` renders it.

    Raises:
        ValueError: "Invalid locale: ..." before any row is read.

    Example:
        >>> C.format_locale([0], "dddd D MMMM [a] H:mm", "Europe/Paris", "fr").to_list()
        ['jeudi 1 janvier a 1:00']
    """

def get(times: _TimeColumn, field: str, timezone: str | None, *, errors: _Errors = "raise",
        threads: int | None = None) -> Column:
    """A field of every time, read on ``timezone``'s wall clock: an int column (bool for "is_dst").

    Fields: those of ``varnel_time.get`` (month from 0, day = weekday from
    Sunday = 0) and "day_of_year", "iso_week", "iso_week_year",
    "iso_weekday", "week", "utc_offset" (minutes) and "is_dst".

    Raises:
        ValueError: "Invalid field: ..." before any row is read.

    Example:
        >>> C.get([0, 86400000, None], "day_of_year", None).to_list()
        [1, 2, None]
        >>> C.get([0], "utc_offset", "Asia/Kolkata").to_list()
        [330]
    """

def add(times: _TimeColumn, amount: SupportsIndex | _IntColumn, unit: str, timezone: str | None, *,
        errors: _Errors = "raise", threads: int | None = None) -> Column:
    """A time column, each time moved as ``varnel_time.add`` moves it, on ``timezone``'s wall clock.

    ``amount`` is one int for every row, or an int column as long as
    ``times`` (a null amount gives a null row).

    Raises:
        ValueError: "Invalid unit: ..."; "'times' and 'amount' differ in
            length (N and M)"; "Date arithmetic overflow (row N)".

    Example:
        >>> C.add([0, 0], [1, None], "month", "UTC").to_list()
        [VarnelTime(iso='1970-02-01T00:00:00.000Z', timezone='UTC'), None]
    """

def subtract(times: _TimeColumn, amount: SupportsIndex | _IntColumn, unit: str, timezone: str | None, *,
             errors: _Errors = "raise", threads: int | None = None) -> Column:
    """A time column, each time moved back as ``varnel_time.subtract`` moves it.

    Raises:
        ValueError: "Invalid unit: ..."; "Date arithmetic overflow (row N)".

    Example:
        >>> C.subtract([0], 1, "day", "UTC").to_list()
        [VarnelTime(iso='1969-12-31T00:00:00.000Z', timezone='UTC')]
    """

def start_of(times: _TimeColumn, unit: str, timezone: str | None, *, errors: _Errors = "raise",
             threads: int | None = None) -> Column:
    """A time column of the starts of the units holding each time, on ``timezone``'s wall clock.

    Every time of one unit gets the same start, as ``varnel_time.start_of``
    gives it: the buckets of a group-by on local hours or days.

    Raises:
        ValueError: "Invalid unit: ..." before any row is read.

    Example:
        >>> C.start_of([0], "month", "Asia/Tokyo").to_list()
        [VarnelTime(iso='1970-01-01T00:00:00.000+09:00', timezone='Asia/Tokyo')]
    """

def end_of(times: _TimeColumn, unit: str, timezone: str | None, *, errors: _Errors = "raise",
           threads: int | None = None) -> Column:
    """A time column of the last milliseconds of the units holding each time, as ``varnel_time.end_of`` gives them.

    Raises:
        ValueError: "Invalid unit: ..." before any row is read.

    Example:
        >>> C.end_of([0], "day", "UTC").to_list()
        [VarnelTime(iso='1970-01-01T23:59:59.999Z', timezone='UTC')]
    """

def diff(times: _TimeColumn, others: SupportsIndex | varnel_time | _TimeColumn, unit: str, as_float: bool | None, *,
         errors: _Errors = "raise", threads: int | None = None) -> Column:
    """A float column of ``varnel_time.diff`` of each time against ``others``, in fixed-length units.

    ``others`` is a column as long as ``times``, or one time (an epoch-ms int
    or a ``varnel_time``) for every row. Truncated toward zero unless
    ``as_float`` is True.

    Raises:
        ValueError: "Invalid unit: ..."; "'times' and 'others' differ in length (N and M)".

    Example:
        >>> C.diff([86400000, 129600000, None], 0, "day", None).to_list()
        [1.0, 1.0, None]
        >>> C.diff([129600000], T.from_unix_ms(0, None), "day", True).to_list()
        [1.5]
    """
