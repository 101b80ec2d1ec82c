"""Exact, fast date-time values: UTC instants to the millisecond, read in IANA zones.

``varnel_time`` (class name "VarnelTime") is one UTC instant to the
millisecond read in a named zone of the built-in IANA database;
``varnel_duration`` (class name "VarnelDuration") is a signed count of
milliseconds; ``varneltime.columns`` does the same work on whole columns.

Every parameter is required and may be passed by position or by keyword;
None is accepted only where a parameter's type says so. Errors of the library
are ``ValueError`` with an exact message; wrong argument types are
``TypeError``, integers beyond 64 bits ``OverflowError``.

The examples name the classes as the documentation does:

>>> import varneltime
>>> T, D = varneltime.varnel_time, varneltime.varnel_duration
>>> T.parse("2024-07-01T14:00:00+02:00", "Europe/Paris").add(1, "day").to_iso()
'2024-07-02T14:00:00.000+02:00'
"""

from collections.abc import Sequence
from datetime import datetime
from typing import Any, SupportsIndex, final

from . import columns as columns

__all__ = ["varnel_duration", "varnel_time", "supported_units", "supported_locales", "supported_timezones",
           "columns"]

@final
class varnel_duration:
    """A signed length of time in whole milliseconds, with no calendar.

    ``varnel_duration(value, unit)`` is ``value`` units long; ``unit`` None
    means milliseconds, otherwise one of the unit names of ``add`` ("minute",
    "h", "days", ...). A day is always 24 hours, a week 7 days, a month
    30.436875 days (2629746000 ms), a quarter three such months and a year
    365.2425 days. Values are immutable and define no operators: combine them
    with ``add``, ``subtract`` and ``negate``; ``==`` compares identity.

    Raises:
        ValueError: an unknown unit ("Invalid unit: ..."), or a length beyond
            64 bits of milliseconds ("Date arithmetic overflow").

    Example:
        >>> D(90, "minute")
        VarnelDuration(milliseconds=5400000)
        >>> D(1500, None).as_seconds()
        1.5
    """

    def __new__(cls, value: SupportsIndex, unit: str | None) -> varnel_duration: ...
    @staticmethod
    def from_milliseconds(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` milliseconds.

        Example:
            >>> D.from_milliseconds(1500).as_seconds()
            1.5
        """

    @staticmethod
    def from_seconds(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` seconds.

        Raises:
            ValueError: "Date arithmetic overflow" beyond 64 bits of milliseconds.

        Example:
            >>> D.from_seconds(90).as_minutes()
            1.5
        """

    @staticmethod
    def from_minutes(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` minutes.

        Raises:
            ValueError: "Date arithmetic overflow" beyond 64 bits of milliseconds.

        Example:
            >>> D.from_minutes(90).as_hours()
            1.5
        """

    @staticmethod
    def from_hours(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` hours.

        Raises:
            ValueError: "Date arithmetic overflow" beyond 64 bits of milliseconds.

        Example:
            >>> D.from_hours(36).as_days()
            1.5
        """

    @staticmethod
    def from_days(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` days of 24 hours (a duration knows no clock changes).

        Raises:
            ValueError: "Date arithmetic overflow" beyond 64 bits of milliseconds.

        Example:
            >>> D.from_days(14).as_weeks()
            2.0
        """

    @staticmethod
    def from_weeks(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` weeks of 7 days.

        Raises:
            ValueError: "Date arithmetic overflow" beyond 64 bits of milliseconds.

        Example:
            >>> D.from_weeks(2).as_days()
            14.0
        """

    @staticmethod
    def from_months(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` average months of 30.436875 days each.

        Raises:
            ValueError: "Date arithmetic overflow" beyond 64 bits of milliseconds.

        Example:
            >>> D.from_months(1).as_milliseconds(), D.from_months(1).as_days()
            (2629746000, 30.436875)
        """

    @staticmethod
    def from_years(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` average years of 365.2425 days each.

        Raises:
            ValueError: "Date arithmetic overflow" beyond 64 bits of milliseconds.

        Example:
            >>> D.from_years(1).as_days(), D.from_years(1).as_months()
            (365.2425, 12.0)
        """

    def as_milliseconds(self) -> int:
        """The length in milliseconds, exactly (an int).

        Example:
            >>> D(90, "minute").as_milliseconds()
            5400000
        """

    def as_seconds(self) -> float:
        """The length in seconds (a float).

        Example:
            >>> D(1500, None).as_seconds()
            1.5
        """

    def as_minutes(self) -> float:
        """The length in minutes (a float).

        Example:
            >>> D(90, "second").as_minutes()
            1.5
        """

    def as_hours(self) -> float:
        """The length in hours (a float).

        Example:
            >>> D(90, "minute").as_hours()
            1.5
        """

    def as_days(self) -> float:
        """The length in days of 24 hours (a float).

        Example:
            >>> D(36, "hour").as_days()
            1.5
        """

    def as_weeks(self) -> float:
        """The length in weeks of 7 days (a float).

        Example:
            >>> D(14, "day").as_weeks()
            2.0
        """

    def as_months(self) -> float:
        """The length in average months of 30.436875 days (a float).

        Example:
            >>> D(1, "quarter").as_months()
            3.0
        """

    def as_years(self) -> float:
        """The length in average years of 365.2425 days (a float).

        Example:
            >>> D(6, "month").as_years()
            0.5
        """

    def negate(self) -> varnel_duration:
        """The opposite length.

        Raises:
            ValueError: "Date arithmetic overflow" for the most negative length,
                whose opposite is beyond 64 bits.

        Example:
            >>> D(90, "minute").negate()
            VarnelDuration(milliseconds=-5400000)
        """

    def abs(self) -> varnel_duration:
        """The length without its sign.

        Raises:
            ValueError: "Date arithmetic overflow" for the most negative length.

        Example:
            >>> D(-90, "minute").abs()
            VarnelDuration(milliseconds=5400000)
        """

    def humanize(self, with_suffix: bool | None) -> str:
        """An English phrase for the length: "3 hours", or with ``with_suffix`` True "in 3 hours" / "3 hours ago".

        The phrase rounds the exact length into buckets: below 45 seconds "a
        few seconds", below 90 seconds "a minute", then minutes up to 45, "an
        hour", hours up to 22, "a day", days up to 26, "a month", months up to
        11, "a year", then years (here a month is 30 days and a year 365).
        With the suffix, a positive length is "in ..." and a zero or negative
        one "... ago". ``with_suffix`` None means False.

        Example:
            >>> D(3, "hour").humanize(None), D(3, "hour").humanize(True), D(-3, "hour").humanize(True)
            ('3 hours', 'in 3 hours', '3 hours ago')
            >>> D(44999, None).humanize(None), D(45, "day").humanize(None)
            ('a few seconds', '2 months')
        """

    def add(self, other: varnel_duration) -> varnel_duration:
        """The sum of this length and ``other``.

        Raises:
            ValueError: "Date arithmetic overflow" beyond 64 bits of milliseconds.

        Example:
            >>> D(1, "hour").add(D(30, "minute")).as_minutes()
            90.0
        """

    def subtract(self, other: varnel_duration) -> varnel_duration:
        """This length minus ``other``.

        Raises:
            ValueError: "Date arithmetic overflow" beyond 64 bits of milliseconds.

        Example:
            >>> D(90, "minute").subtract(D(30, "minute")).as_minutes()
            60.0
        """
    # Python protocols. format(d, "") is str(d); any other pattern raises TypeError.
    def __copy__(self) -> varnel_duration:
        """The duration itself: values are immutable, so ``copy.copy(d) is d``."""

    def __deepcopy__(self, memo: dict[int, Any], /) -> varnel_duration:
        """The duration itself: values are immutable, so ``copy.deepcopy(d) is d``."""

@final
class varnel_time:
    """One UTC instant to the millisecond, read in a named IANA zone.

    ``varnel_time(input, timezone)`` is ``parse(input, timezone)``, or
    ``now(timezone)`` when ``input`` is None. Calendar fields are read on the
    wall clock of the value's own zone. A ``timezone`` argument takes a name
    of the built-in database exactly as spelled ("Europe/Paris", "US/Eastern",
    "Etc/GMT-5"); None, "", "z", "Z" and "utc" in any case mean "UTC".

    Where a wall-clock time has to become an instant (naive text, calendar
    arithmetic, setters, ``from_array``), a time the clock skips moves forward
    to the first minute that exists, and a time the clock repeats takes the
    earlier instant. Months count from 0 and ``day()`` from Sunday = 0, as in
    ``from_array`` and ``to_array``. Values are immutable; ``==`` and
    ``hash()`` go by identity, so compare with ``is_same`` and its siblings.

    Raises:
        ValueError: text that no accepted form matches ("Invalid date input:
            ..."), or a zone that is not in the database ("Invalid timezone: ...").

    Example:
        >>> T("2024-03-10 02:30", "America/New_York")
        VarnelTime(iso='2024-03-10T03:00:00.000-04:00', timezone='America/New_York')
    """

    def __new__(cls, input: str | None, timezone: str | None) -> varnel_time: ...
    # Static constructors and batch functions.
    @staticmethod
    def now(timezone: str | None) -> varnel_time:
        """The current instant (the system's real-time clock, to the millisecond), read in ``timezone``.

        Raises:
            ValueError: "Invalid timezone: ..." for a zone not in the database.

        Example:
            >>> T.now("Asia/Tokyo").timezone()
            'Asia/Tokyo'
        """

    @staticmethod
    def parse(input: str, timezone: str | None) -> varnel_time:
        """Read RFC 3339 text with an offset, or naive date and time text on ``timezone``'s wall clock.

        The forms, tried in order: text with an offset ("2024-01-15T10:30:00Z",
        "2024-01-15 10:30:00.5+01:00"; seconds required, any number of
        fraction digits, those below the millisecond dropped) is that instant,
        read in ``timezone``; a naive date and time ("2024-01-15T10:30",
        "2024-01-15 10:30:00.250", "2024-1-5 9:05"; seconds optional, a
        fraction of exactly three digits) is wall-clock time in ``timezone``;
        a date ("2024-01-15", "+12345-06-01") is its local midnight. Leading
        white space is accepted, trailing white space is not. A skipped
        wall-clock time moves forward, a repeated one takes the earlier instant.

        Raises:
            ValueError: "Invalid date input: <input>" for text of no accepted
                form or a date that does not exist; "Invalid timezone: ...";
                "Local time ... does not exist in timezone ..." where no minute
                exists within 180 minutes after a skipped time.

        Example:
            >>> T.parse("2024-01-15T10:30:00Z", "Asia/Tokyo").to_iso()
            '2024-01-15T19:30:00.000+09:00'
            >>> T.parse("2024-11-03 01:30", "America/New_York").to_iso()
            '2024-11-03T01:30:00.000-04:00'
        """

    @staticmethod
    def parse_format(input: str, pattern: str, timezone: str | None) -> varnel_time:
        """Read ``input`` laid out as the English-token ``pattern`` describes ("DD/MM/YYYY HH:mm").

        The tokens are those of ``format`` (YYYY YY MMMM MMM MM DD HH hh mm ss
        SSS dddd ddd ZZ Z A a), matched longest first, with no escape; other
        characters must appear as written. A complete date is needed. A
        pattern without a time of day gives local midnight in ``timezone``;
        one with any time-of-day token needs a complete time (an hour from
        "HH", or "hh" with "A" or "a", and the minute). A complete time with
        an offset is that instant; without one it is wall-clock time in
        ``timezone``.

        Raises:
            ValueError: "Invalid date input: <input> (format: <pattern>)" for
                text that does not match, or a time of day that is not complete.

        Example:
            >>> T.parse_format("05/03/2024 14:30", "DD/MM/YYYY HH:mm", "Europe/Paris").to_iso()
            '2024-03-05T14:30:00.000+01:00'
            >>> T.parse_format("2024-03-05 02:30", "YYYY-MM-DD hh:mm", None)
            Traceback (most recent call last):
              ...
            ValueError: Invalid date input: 2024-03-05 02:30 (format: YYYY-MM-DD hh:mm)
        """

    @staticmethod
    def parse_batch(inputs: Sequence[str], timezone: str | None) -> list[int]:
        """Batch parse ISO/naive datetime strings and return unix timestamps (ms).

        Every text of ``inputs`` is read as ``parse`` reads it; the UTC
        millisecond counts come in input order. ``inputs`` is a sequence of str (a list, a tuple, any sequence; a str
        itself is refused). The first text that does not parse raises, and
        nothing is returned. A long call checks for Ctrl-C every 2048 rows.

        Raises:
            ValueError: the message of ``parse`` for the first bad text.
            TypeError: an item that is not a str, or ``inputs`` that is not a sequence.

        Example:
            >>> T.parse_batch(["2024-01-15T10:30:00Z", "2024-01-15"], "UTC")
            [1705314600000, 1705276800000]
        """

    @staticmethod
    def parse_format_batch(inputs: Sequence[str], pattern: str, timezone: str | None) -> list[int]:
        """Batch parse datetime strings with a token-style pattern and return unix timestamps (ms).

        Every text is read as ``parse_format`` reads it; the UTC millisecond
        counts come in input order.

        Raises:
            ValueError: the message of ``parse_format`` for the first bad text.
            TypeError: an item that is not a str.

        Example:
            >>> T.parse_format_batch(["2024-03-05", "2024-03-06"], "YYYY-MM-DD", None)
            [1709596800000, 1709683200000]
        """

    @staticmethod
    def format_batch(
        unix_millis: Sequence[SupportsIndex], pattern: str, timezone: str | None, locale: str | None
    ) -> list[str]:
        """Batch format unix timestamps with locale support.

        Every UTC millisecond count of ``unix_millis`` is rendered on
        ``timezone``'s wall clock as ``format_locale`` renders it, in input order.

        Raises:
            ValueError: "Invalid timestamp (ms): ..." for a count outside the
                supported range; "Invalid timezone: ..."; "Invalid locale: ...".
            TypeError: an item that is not an int.

        Example:
            >>> T.format_batch([0, 86400000], "ddd D MMM YYYY", "Asia/Tokyo", "de")
            ['Do. 1 Jan. 1970', 'Fr. 2 Jan. 1970']
        """

    @staticmethod
    def from_array(components: Sequence[SupportsIndex], timezone: str | None) -> varnel_time:
        """Wall-clock time in ``timezone`` from [year, month0, date, hour, minute, second, millisecond].

        One to seven items; the month counts from 0; missing items are 1 for
        the date and 0 for the others. Values out of range roll over: month0
        12 is January of the next year, date 0 the last day of the month
        before, millisecond -1 the millisecond before. A skipped wall-clock
        time moves forward, a repeated one takes the earlier instant.

        Raises:
            ValueError: "Invalid components: expected 1..=7 items, got N. Use
                [year, month0, date, hour, minute, second, millisecond]";
                "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.from_array([2024, 1, 30], "UTC").to_iso()
            '2024-03-01T00:00:00.000Z'
            >>> T.from_array([2024, 2, 10, 2, 30], "America/New_York").to_iso()
            '2024-03-10T03:00:00.000-04:00'
        """

    @staticmethod
    def from_unix_ms(unix_ms: SupportsIndex, timezone: str | None) -> varnel_time:
        """The instant ``unix_ms`` milliseconds after 1970-01-01T00:00:00Z, read in ``timezone``.

        Raises:
            ValueError: "Invalid timestamp (ms): ..." outside years -262143 to
                262142; "Invalid timezone: ...".

        Example:
            >>> T.from_unix_ms(1705314600123, "UTC").to_iso()
            '2024-01-15T10:30:00.123Z'
        """

    @staticmethod
    def from_unix(unix_seconds: SupportsIndex, timezone: str | None) -> varnel_time:
        """The instant ``unix_seconds`` whole seconds after 1970-01-01T00:00:00Z, read in ``timezone``.

        A float (such as ``time.time()``) is refused: use ``from_unix_ms``.

        Raises:
            ValueError: "Invalid timestamp (ms): ..." outside the supported range.
            TypeError: a float or another non-integer.

        Example:
            >>> T.from_unix(0, "US/Eastern").to_iso()
            '1969-12-31T19:00:00.000-05:00'
        """

    @staticmethod
    def from_datetime(dt: datetime, timezone: str | None) -> varnel_time:
        """The instant of a ``datetime.datetime`` (or subclass), read in ``timezone``.

        An aware ``dt`` gives its own instant; with ``timezone`` None the zone
        is the one its tzinfo names (a ``ZoneInfo`` key, ``timezone.utc``,
        pytz and dateutil zones, so pandas Timestamps and pendulum values
        too). A naive ``dt`` is wall-clock time in ``timezone`` (required): a
        skipped time moves forward, ``fold=1`` picks the later pass of a
        repeated time. Microseconds below the millisecond drop to the earlier
        millisecond.

        Raises:
            ValueError: "No IANA timezone name in tzinfo ...; pass a timezone"
                for an aware ``dt`` whose tzinfo names no zone (a fixed offset)
                with ``timezone`` None; "A naive datetime needs a timezone to be
                read in, got None".

        Example:
            >>> from datetime import datetime
            >>> from zoneinfo import ZoneInfo
            >>> T.from_datetime(datetime(2024, 7, 1, 14, 0, tzinfo=ZoneInfo("Europe/Paris")), None)
            VarnelTime(iso='2024-07-01T14:00:00.000+02:00', timezone='Europe/Paris')
            >>> T.from_datetime(datetime(2024, 11, 3, 1, 30, fold=1), "America/New_York").to_iso()
            '2024-11-03T01:30:00.000-05:00'
        """

    @staticmethod
    def duration(value: SupportsIndex, unit: str | None) -> varnel_duration:
        """The duration ``varnel_duration(value, unit)``: ``unit`` None means milliseconds.

        Raises:
            ValueError: "Invalid unit: ..."; "Date arithmetic overflow".

        Example:
            >>> T.duration(3, "day").as_hours()
            72.0
        """

    @staticmethod
    def min(first: varnel_time, second: varnel_time) -> varnel_time:
        """A copy of the earlier of two instants, whatever their wall clocks (``first`` when they are the same instant).

        Example:
            >>> a, b = T.parse("2024-01-01 10:00", "UTC"), T.parse("2024-01-01 12:00", "Asia/Tokyo")
            >>> T.min(a, b).to_iso()
            '2024-01-01T12:00:00.000+09:00'
        """

    @staticmethod
    def max(first: varnel_time, second: varnel_time) -> varnel_time:
        """A copy of the later of two instants, whatever their wall clocks (``first`` when they are the same instant).

        Example:
            >>> a, b = T.parse("2024-01-01 10:00", "UTC"), T.parse("2024-01-01 12:00", "Asia/Tokyo")
            >>> T.max(a, b).to_iso()
            '2024-01-01T10:00:00.000Z'
        """
    # The record and its zone.
    def to_iso(self) -> str:
        """RFC 3339 text of the wall clock with milliseconds and the zone's offset ("Z" in UTC).

        Years outside 0 to 9999 are written with a sign ("+10000", "-0001").

        Example:
            >>> T.parse("2024-07-01 14:00", "Europe/Paris").to_iso()
            '2024-07-01T14:00:00.000+02:00'
        """

    def unix_ms(self) -> int:
        """Milliseconds since 1970-01-01T00:00:00Z (the instant, whatever the zone).

        Example:
            >>> T.parse("2024-07-01T14:00:00+02:00", "Europe/Paris").unix_ms()
            1719835200000
        """

    def unix(self) -> int:
        """Whole seconds since 1970-01-01T00:00:00Z, rounded toward zero.

        Example:
            >>> T.from_unix_ms(1500, None).unix(), T.from_unix_ms(-1500, None).unix()
            (1, -1)
        """

    def value_of(self) -> int:
        """The same as ``unix_ms()``.

        Example:
            >>> T.from_unix_ms(42, "Europe/Paris").value_of()
            42
        """

    def timezone(self) -> str:
        """The zone's name as the database spells it; every spelling of UTC gives "UTC".

        Example:
            >>> T.from_unix(0, "US/Eastern").timezone(), T.from_unix(0, " z ").timezone()
            ('US/Eastern', 'UTC')
        """

    def to_array(self) -> list[int]:
        """The wall clock as [year, month0, date, hour, minute, second, millisecond] (month from 0).

        ``from_array`` takes the list back in the same zone.

        Example:
            >>> T.parse("2024-03-05 14:30", "Europe/Paris").to_array()
            [2024, 2, 5, 14, 30, 0, 0]
        """

    def to_datetime(self) -> datetime:
        """An aware ``datetime.datetime`` of the same instant, in ``zoneinfo.ZoneInfo`` of the value's zone.

        The zone "UTC" gives ``datetime.timezone.utc``. Milliseconds become
        microseconds exactly; the second pass of a repeated time has
        ``fold=1``. The wall-clock fields are zoneinfo's reading of the
        instant, from its own copy of the zone data.

        Raises:
            ValueError: "Out of datetime range (years 1..9999 in UTC and local
                time): ..." for an instant whose UTC or local year is outside 1
                to 9999.

        Example:
            >>> T.parse("2024-11-03T06:30:00.123Z", "America/New_York").to_datetime()
            datetime.datetime(2024, 11, 3, 1, 30, 0, 123000, fold=1, tzinfo=zoneinfo.ZoneInfo(key='America/New_York'))
        """

    def utc_offset(self) -> int:
        """The zone's total offset from UTC at this instant, in minutes east of UTC.

        An offset of local mean time that is not whole minutes is rounded
        toward zero.

        Example:
            >>> T.parse("2024-07-01", "Europe/Paris").utc_offset(), T.parse("2024-07-01", "Asia/Kolkata").utc_offset()
            (120, 330)
        """

    def is_utc(self) -> bool:
        """True when the zone is "UTC" itself; aliases such as "Etc/UTC" are zones of their own.

        Example:
            >>> T.from_unix(0, "z").is_utc(), T.from_unix(0, "Etc/UTC").is_utc()
            (True, False)
        """

    def is_dst(self) -> bool:
        """True when the zone observes daylight-saving time at this instant, as the zone data flags it.

        Example:
            >>> T.parse("2024-07-01", "Europe/Paris").is_dst(), T.parse("2024-01-01", "Europe/Paris").is_dst()
            (True, False)
        """

    def is_valid(self) -> bool:
        """True when the instant is in the supported range and the zone exists; never raises.

        Every value that the library makes is valid; the method is for code
        written against other libraries' "invalid date" values.

        Example:
            >>> T.parse("2024-01-15", "UTC").is_valid()
            True
        """
    # Calendar fields, read on the value's wall clock.
    def days_in_month(self) -> int:
        """The number of days of the local month, 28 to 31.

        Example:
            >>> T.parse("2024-02-10", "UTC").days_in_month()
            29
        """

    def is_leap_year(self) -> bool:
        """True when the local year has a 29 February (proleptic Gregorian rules).

        Example:
            >>> T.parse("2024-06-01", "UTC").is_leap_year(), T.parse("1900-06-01", "UTC").is_leap_year()
            (True, False)
        """

    def year(self) -> int:
        """The local year, -262143 to 262142 (astronomical numbering: year 0 exists).

        Example:
            >>> T.parse("2024-12-31T23:30:00Z", "Asia/Tokyo").year()
            2025
        """

    def month(self) -> int:
        """The local month counted from 0: 0 = January to 11 = December.

        Example:
            >>> m = T.parse("2024-03-05", "UTC").month()
            >>> m, m + 1
            (2, 3)
        """

    def date(self) -> int:
        """The local day of the month, 1 to 31.

        Example:
            >>> T.parse("2024-03-05", "UTC").date()
            5
        """

    def day(self) -> int:
        """The local day of the week, 0 = Sunday to 6 = Saturday (``iso_weekday()`` counts from Monday = 1).

        Example:
            >>> T.parse("2024-03-05", "UTC").day()
            2
        """

    def hour(self) -> int:
        """The local hour, 0 to 23.

        Example:
            >>> T.parse("2024-03-05T14:30:00Z", "Asia/Kolkata").hour()
            20
        """

    def minute(self) -> int:
        """The local minute, 0 to 59.

        Example:
            >>> T.parse("2024-03-05T14:30:00Z", "Asia/Kolkata").minute()
            0
        """

    def second(self) -> int:
        """The local second, 0 to 59.

        Example:
            >>> T.parse("2024-03-05 14:30:07", "UTC").second()
            7
        """

    def millisecond(self) -> int:
        """The millisecond within the second, 0 to 999.

        Example:
            >>> T.parse("2024-03-05 14:30:07.042", "UTC").millisecond()
            42
        """

    def day_of_year(self) -> int:
        """The local day of the year, 1 to 366.

        Example:
            >>> T.parse("2024-12-31", "UTC").day_of_year()
            366
        """

    def quarter(self) -> int:
        """The local quarter, 1 to 4 (quarters start in January, April, July and October).

        Example:
            >>> T.parse("2024-05-15", "UTC").quarter()
            2
        """

    def iso_weekday(self) -> int:
        """The ISO 8601 weekday, 1 = Monday to 7 = Sunday (``datetime``'s ``isoweekday()``).

        Example:
            >>> T.parse("2024-03-10", "UTC").iso_weekday()
            7
        """

    def iso_week(self) -> int:
        """The ISO 8601 week number, 1 to 53: weeks from Monday, week 1 holds the year's first Thursday.

        Example:
            >>> T.parse("2024-12-31", "UTC").iso_week()
            1
        """

    def iso_week_year(self) -> int:
        """The year that the ISO 8601 week belongs to, which differs from ``year()`` near 1 January.

        Example:
            >>> T.parse("2024-12-31", "UTC").iso_week_year()
            2025
        """

    def week_of_year(self) -> int:
        """The week number with weeks from Sunday; week 1 holds 1 January (1 to 54).

        Example:
            >>> T.parse("2000-01-01", "UTC").week_of_year(), T.parse("2000-01-02", "UTC").week_of_year()
            (1, 2)
        """

    def week(self) -> int:
        """The same as ``week_of_year()``: weeks from Sunday, week 1 holds 1 January.

        Example:
            >>> T.parse("2024-12-31", "UTC").week()
            53
        """

    def weeks_in_year(self) -> int:
        """The Sunday-based week number of 31 December of the local year: 53 or 54.

        Example:
            >>> T.parse("2000-06-01", "UTC").weeks_in_year()
            54
        """

    def iso_weeks_in_year(self) -> int:
        """The number of ISO 8601 weeks of the local calendar year: 52 or 53.

        Example:
            >>> T.parse("2020-06-01", "UTC").iso_weeks_in_year(), T.parse("2024-06-01", "UTC").iso_weeks_in_year()
            (53, 52)
        """

    def days_in_year(self) -> int:
        """The length of the local year in days: 365 or 366.

        Example:
            >>> T.parse("2024-06-01", "UTC").days_in_year()
            366
        """

    def is_today(self) -> bool:
        """True when the local date is today's date on the wall clock of the value's own zone.

        Example:
            >>> T.now("Pacific/Kiritimati").is_today(), T.now("UTC").add(2, "day").is_today()
            (True, False)
        """

    def is_yesterday(self) -> bool:
        """True when the local date is yesterday's date on the wall clock of the value's own zone.

        Example:
            >>> T.now("Europe/Paris").subtract(1, "day").is_yesterday()
            True
        """

    def is_tomorrow(self) -> bool:
        """True when the local date is tomorrow's date on the wall clock of the value's own zone.

        Example:
            >>> T.now("Europe/Paris").add(1, "day").is_tomorrow()
            True
        """

    def clone_time(self) -> varnel_time:
        """A new object with the same instant and zone (``copy.copy`` gives the value itself instead).

        Example:
            >>> t = T.parse("2024-03-05", "UTC")
            >>> c = t.clone_time()
            >>> c is t, c.is_same(t)
            (False, True)
        """
    # Rendering.
    def format(self, pattern: str) -> str:
        """Render the wall clock with the English tokens.

        Tokens, matched longest first: YYYY (year, four digits; a sign and
        more outside 0 to 9999), YY, MMMM ("March"), MMM ("Mar"), MM, DD, HH
        (00-23), hh (01-12), mm, ss, SSS (milliseconds), dddd ("Tuesday"),
        ddd ("Tue"), ZZ ("+0100"), Z ("+01:00"), A ("PM"), a ("pm"). There is
        no escape: every other character is copied, and every letter that
        makes up a token is one, also inside words ("at" comes out as "pmt"):
        write literal words with ``format_locale``'s [brackets] or an f-string
        with a strftime pattern.

        Example:
            >>> t = T.parse("2024-03-05T14:30:07.042", "Europe/Paris")
            >>> t.format("dddd, MMMM DD YYYY HH:mm:ss.SSS Z")
            'Tuesday, March 05 2024 14:30:07.042 +01:00'
            >>> t.format("DD/MM at HH:mm")
            '05/03 pmt 14:30'
        """

    def format_locale(self, pattern: str, locale: str | None) -> str:
        """Locale-aware format helper for month/day names and meridiem output.

        Renders the wall clock with the locale tokens, in one of the five
        locale packs: the tokens of ``format`` plus unpadded ones (D, M, H, h, m, s) and
        ``[text]`` for literal text; month and weekday names (MMMM, MMM, dddd,
        ddd) come from the pack. ``locale`` is "en", "fr", "es", "de" or "pt"
        in any letter case, optionally followed by "-" and a region that is
        ignored ("pt-BR"); None, "" and blanks mean English. The packs write
        their languages without accents.

        Raises:
            ValueError: "Invalid locale: ..." for any other locale ("en_US").

        Example:
            >>> t = T.parse("2024-03-05 14:30", "Europe/Paris")
            >>> t.format_locale("dddd D MMMM YYYY [at] H:mm", None)
            'Tuesday 5 March 2024 at 14:30'
            >>> t.format_locale("dddd D [de] MMMM", "es")
            'martes 5 de marzo'
        """

    def to_timezone(self, timezone: str) -> varnel_time:
        """The same instant read in another zone (None is not accepted here: write "UTC").

        Raises:
            ValueError: "Invalid timezone: ...".

        Example:
            >>> T.parse("2024-07-01T12:00:00Z", None).to_timezone("Asia/Kolkata").to_iso()
            '2024-07-01T17:30:00.000+05:30'
        """
    # Arithmetic.
    def add(self, amount: SupportsIndex, unit: str) -> varnel_time:
        """Move by ``amount`` units: up to hours on the time line, days and larger on the wall clock.

        Units: millisecond, second, minute, hour, day, week, month, quarter,
        year, with their plurals and short forms ("ms", "s", "m" and "M" for
        minute, "h", "d", "w", "mo", "q", "y"). Time-line units move the
        instant by their fixed length. Calendar units move the local date and
        keep the local time of day, so one day across a clock change is 23 or
        25 hours; a day of the month that the target month lacks is clamped
        to its last day. A local time that lands in a gap moves forward, one
        that lands in an overlap takes the earlier instant.

        Raises:
            ValueError: "Invalid unit: ..."; "Date arithmetic overflow" outside
                the supported range.
            TypeError: a float ``amount``.

        Example:
            >>> T.parse("2024-01-31 10:00", "UTC").add(1, "month").to_iso()
            '2024-02-29T10:00:00.000Z'
            >>> ny = T.parse("2024-03-09 10:00", "America/New_York")
            >>> ny.add(1, "day").to_iso(), ny.add(24, "hours").to_iso()
            ('2024-03-10T10:00:00.000-04:00', '2024-03-10T11:00:00.000-04:00')
        """

    def add_duration(self, duration: varnel_duration) -> varnel_time:
        """Move forward by the duration's exact milliseconds, on the time line.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-03-09 10:00", "America/New_York").add_duration(D(1, "day")).to_iso()
            '2024-03-10T11:00:00.000-04:00'
        """

    def subtract(self, amount: SupportsIndex, unit: str) -> varnel_time:
        """Move back by ``amount`` units: the same as ``add(-amount, unit)``.

        Raises:
            ValueError: "Invalid unit: ..."; "Date arithmetic overflow".

        Example:
            >>> T.parse("2024-03-31 10:00", "UTC").subtract(1, "month").to_iso()
            '2024-02-29T10:00:00.000Z'
        """

    def subtract_duration(self, duration: varnel_duration) -> varnel_time:
        """Move back by the duration's exact milliseconds, on the time line.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-03-05 14:30", "Europe/Paris").subtract_duration(D(90, "minute")).to_iso()
            '2024-03-05T13:00:00.000+01:00'
        """

    def start_of(self, unit: str) -> varnel_time:
        """The first instant of the unit that holds this value, on its zone's wall clock.

        Weeks run from Sunday; quarters start in January, April, July and
        October. A unit is every instant whose wall clock reads within it, so
        every value of the unit gets the same start: where the clock jumps
        into the unit (a day whose midnight is skipped), it starts at the jump.

        Raises:
            ValueError: "Invalid unit: ..."; "Date arithmetic overflow" where the
                unit starts outside the supported range.

        Example:
            >>> T.parse("2024-05-15 13:45", "UTC").start_of("week").to_iso()
            '2024-05-12T00:00:00.000Z'
            >>> T.parse("2024-11-03 01:30", "America/New_York").start_of("hour").to_iso()
            '2024-11-03T01:00:00.000-04:00'
        """

    def end_of(self, unit: str) -> varnel_time:
        """The last millisecond of the unit that holds this value, on its zone's wall clock.

        Every value of the unit gets the same end: where the clock reads the
        unit twice (an hour repeated when the clock falls back), it ends in
        the later pass; where the clock jumps out of it, just before the jump.

        Raises:
            ValueError: "Invalid unit: ..."; "Date arithmetic overflow" where the
                next unit starts outside the supported range.

        Example:
            >>> T.parse("2024-05-15 13:45", "UTC").end_of("month").to_iso()
            '2024-05-31T23:59:59.999Z'
            >>> T.parse("2024-11-03 01:30", "America/New_York").end_of("hour").to_iso()
            '2024-11-03T01:59:59.999-05:00'
        """

    def diff(self, other: varnel_time, unit: str, as_float: bool | None) -> float:
        """``self`` minus ``other`` on the time line, divided by the unit's fixed length.

        A day is 24 hours, a month 30.436875 days and a year 365.2425 days
        here, whatever the calendar says; the result is a float, truncated
        toward zero unless ``as_float`` is True (None means False). To count
        calendar months or days, subtract the fields instead.

        Raises:
            ValueError: "Invalid unit: ...".

        Example:
            >>> a = T.parse("2024-01-01 12:00", "UTC")
            >>> a.add(36, "hour").diff(a, "day", None), a.add(36, "hour").diff(a, "day", True)
            (1.0, 1.5)
            >>> T.parse("2024-01-01", "UTC").diff(T.parse("2023-01-01", "UTC"), "year", None)
            0.0
        """
    # Field access and setters.
    def get(self, field: str) -> int:
        """The named field, as its getter gives it.

        Fields: millisecond, second, minute, hour, day (weekday, Sunday = 0),
        date, month (January = 0), quarter, year, with the aliases of the
        units and "weekday", "day_of_week", "day_of_month"; trimmed, ASCII
        case ignored.

        Raises:
            ValueError: "Invalid field: ...".

        Example:
            >>> t = T.parse("2024-12-31 18:00", "UTC")
            >>> t.get("Month"), t.get("weekday"), t.get("date")
            (11, 2, 31)
        """

    def set(self, field: str, value: SupportsIndex) -> varnel_time:
        """A copy with the named field changed, as the matching ``set_*`` method does.

        Raises:
            ValueError: "Invalid field: ..."; "Date arithmetic overflow".

        Example:
            >>> T.parse("2024-12-31 18:00", "UTC").set("date", 0).to_iso()
            '2024-11-30T18:00:00.000Z'
        """

    def set_year(self, value: SupportsIndex) -> varnel_time:
        """A copy in year ``value``, same month, day and time; 29 February clamps to the 28th.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-02-29 10:00", "UTC").set_year(2025).to_iso()
            '2025-02-28T10:00:00.000Z'
        """

    def set_month(self, value: SupportsIndex) -> varnel_time:
        """A copy in month ``value`` (0 = January; 12 is January of the next year); the day clamps.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-01-31 10:00", "UTC").set_month(1).to_iso()
            '2024-02-29T10:00:00.000Z'
        """

    def set_date(self, value: SupportsIndex) -> varnel_time:
        """A copy on day ``value`` of the month; out-of-range days roll over (0 is the last day before).

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-03-05 14:30", "UTC").set_date(0).to_iso()
            '2024-02-29T14:30:00.000Z'
        """

    def set_day(self, value: SupportsIndex) -> varnel_time:
        """A copy on weekday ``value`` (0 = Sunday) of the same Sunday-to-Saturday week; rolls over.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-03-05 14:30", "UTC").set_day(0).to_iso()
            '2024-03-03T14:30:00.000Z'
        """

    def set_hour(self, value: SupportsIndex) -> varnel_time:
        """A copy at wall-clock hour ``value``; rolls over (24 is midnight after), a skipped hour moves forward.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-03-31 12:00", "Europe/Paris").set_hour(2).to_iso()
            '2024-03-31T03:00:00.000+02:00'
        """

    def set_minute(self, value: SupportsIndex) -> varnel_time:
        """A copy at wall-clock minute ``value``; rolls over into the hours.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-03-05 14:30", "UTC").set_minute(75).to_iso()
            '2024-03-05T15:15:00.000Z'
        """

    def set_second(self, value: SupportsIndex) -> varnel_time:
        """A copy at wall-clock second ``value``; rolls over into the minutes.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-03-05 14:30", "UTC").set_second(-1).to_iso()
            '2024-03-05T14:29:59.000Z'
        """

    def set_millisecond(self, value: SupportsIndex) -> varnel_time:
        """A copy at millisecond ``value`` of the second; rolls over into the seconds.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-03-05 14:30", "UTC").set_millisecond(1500).to_iso()
            '2024-03-05T14:30:01.500Z'
        """

    def set_quarter(self, value: SupportsIndex) -> varnel_time:
        """A copy in quarter ``value`` (1 to 4), keeping the month's place in its quarter; the day clamps.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-03-05 14:30", "UTC").set_quarter(3).to_iso()
            '2024-09-05T14:30:00.000Z'
        """

    def set_iso_weekday(self, value: SupportsIndex) -> varnel_time:
        """A copy on ISO weekday ``value`` (1 = Monday to 7 = Sunday) of the same ISO week; rolls over.

        ``t.set_iso_weekday(1).start_of("day")`` is the Monday that starts
        ``t``'s ISO week.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-03-05 14:30", "UTC").set_iso_weekday(7).to_iso()
            '2024-03-10T14:30:00.000Z'
        """

    def set_day_of_year(self, value: SupportsIndex) -> varnel_time:
        """A copy on day ``value`` of the local year (1 is 1 January); rolls over.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2000-01-01 09:00", "UTC").set_day_of_year(0).to_iso()
            '1999-12-31T09:00:00.000Z'
        """

    def set_iso_week(self, value: SupportsIndex) -> varnel_time:
        """A copy in ISO week ``value`` of the same ISO week-year, same weekday and time of day; rolls over.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-03-05 14:30", "UTC").set_iso_week(1).to_iso()
            '2024-01-02T14:30:00.000Z'
        """

    def set_week(self, value: SupportsIndex) -> varnel_time:
        """A copy in Sunday-based week ``value`` of the same year, same weekday and time of day; rolls over.

        Raises:
            ValueError: "Date arithmetic overflow" outside the supported range.

        Example:
            >>> T.parse("2024-12-31 18:00", "UTC").set_week(1).to_iso()
            '2024-01-02T18:00:00.000Z'
        """
    # Comparisons.
    def is_before(self, other: varnel_time) -> bool:
        """True when this instant is earlier than ``other``'s, whatever their zones.

        Example:
            >>> T.parse("2024-01-01 10:00", "UTC").is_before(T.parse("2024-01-01 12:00", "Asia/Tokyo"))
            False
        """

    def is_after(self, other: varnel_time) -> bool:
        """True when this instant is later than ``other``'s, whatever their zones.

        Example:
            >>> T.parse("2024-01-01 10:00", "UTC").is_after(T.parse("2024-01-01 10:00", "Europe/Paris"))
            True
        """

    def is_same(self, other: varnel_time) -> bool:
        """True when both are the same instant, whatever their zones (``==`` compares identity).

        Example:
            >>> utc = T.parse("2024-01-01 10:00", "UTC")
            >>> utc.is_same(utc.to_timezone("Asia/Tokyo")), utc == utc.to_timezone("Asia/Tokyo")
            (True, False)
        """

    def is_same_or_before(self, other: varnel_time) -> bool:
        """True when this instant is not later than ``other``'s.

        Example:
            >>> t = T.parse("2024-01-01 10:00", "UTC")
            >>> t.is_same_or_before(t.clone_time())
            True
        """

    def is_same_or_after(self, other: varnel_time) -> bool:
        """True when this instant is not earlier than ``other``'s.

        Example:
            >>> t = T.parse("2024-01-01 10:00", "UTC")
            >>> t.is_same_or_after(t.add(1, "ms"))
            False
        """

    def is_before_unit(self, other: varnel_time, unit: str) -> bool:
        """True when the unit holding this value starts before the one holding ``other``.

        Each start is taken on its own value's wall clock (``start_of``).

        Raises:
            ValueError: "Invalid unit: ...".

        Example:
            >>> t = T.parse("2024-03-05 23:00", "UTC")
            >>> t.is_before_unit(t.add(2, "hour"), "day"), t.is_before_unit(t.add(30, "minute"), "day")
            (True, False)
        """

    def is_after_unit(self, other: varnel_time, unit: str) -> bool:
        """True when the unit holding this value starts after the one holding ``other``.

        Each start is taken on its own value's wall clock, so the same instant
        can be a day later in Tokyo than in UTC.

        Raises:
            ValueError: "Invalid unit: ...".

        Example:
            >>> utc = T.parse("2024-01-01 20:00", "UTC")
            >>> utc.to_timezone("Asia/Tokyo").is_after_unit(utc, "day")
            True
        """

    def is_same_unit(self, other: varnel_time, unit: str) -> bool:
        """True when both values lie in units that start at the same instant.

        Raises:
            ValueError: "Invalid unit: ...".

        Example:
            >>> a = T.parse("2024-03-05 08:00", "UTC")
            >>> a.is_same_unit(a.add(10, "hour"), "day"), a.is_same_unit(a.add(10, "hour"), "hour")
            (True, False)
        """

    def is_same_or_before_unit(self, other: varnel_time, unit: str) -> bool:
        """True when the unit holding this value starts no later than the one holding ``other``.

        Raises:
            ValueError: "Invalid unit: ...".

        Example:
            >>> a = T.parse("2024-03-05 14:30", "UTC")
            >>> a.is_same_or_before_unit(a.add(1, "hour"), "day")
            True
        """

    def is_same_or_after_unit(self, other: varnel_time, unit: str) -> bool:
        """True when the unit holding this value starts no earlier than the one holding ``other``.

        Raises:
            ValueError: "Invalid unit: ...".

        Example:
            >>> a = T.parse("2024-03-05 14:30", "UTC")
            >>> a.is_same_or_after_unit(a.subtract(1, "month"), "month")
            True
        """

    def is_between(self, start: varnel_time, end: varnel_time, unit: str | None, inclusivity: str | None) -> bool:
        """True when this value lies between ``start`` and ``end``.

        ``unit`` None compares instants; a unit compares the starts of the
        units that hold each value. ``inclusivity`` says which ends count:
        "()" (the default for None), "(]", "[)" or "[]".

        Raises:
            ValueError: "Invalid unit: ..."; "Invalid inclusivity: ...".

        Example:
            >>> start, end = T.parse("2024-01-01 08:00", "UTC"), T.parse("2024-01-01 20:00", "UTC")
            >>> t = T.parse("2024-01-01 10:00", "UTC")
            >>> t.is_between(start, end, None, None), t.is_between(start, end, "day", "()"), t.is_between(start, end, "day", "[]")
            (True, False, True)
        """
    # Phrases.
    def from_time(self, other: varnel_time, without_suffix: bool | None) -> str:
        """This instant as seen from ``other``, in English: "in 2 hours", "2 hours ago".

        The phrase is ``humanize``'s for the length from ``other`` to this
        value; ``without_suffix`` True leaves out "in" and "ago" (None means False).

        Example:
            >>> a, b = T.parse("2024-01-01 12:00", "UTC"), T.parse("2024-01-01 10:00", "UTC")
            >>> a.from_time(b, None), b.from_time(a, None), a.from_time(b, True)
            ('in 2 hours', '2 hours ago', '2 hours')
        """

    def to_time(self, other: varnel_time, without_suffix: bool | None) -> str:
        """``other`` as seen from this instant: the phrase of ``other.from_time(self, ...)``.

        Example:
            >>> a, b = T.parse("2024-01-01 12:00", "UTC"), T.parse("2024-01-01 10:00", "UTC")
            >>> a.to_time(b, None)
            '2 hours ago'
        """

    def from_now(self, without_suffix: bool | None) -> str:
        """This instant as seen from now: "in an hour", "3 days ago" (``without_suffix`` None means False).

        Example:
            >>> T.now(None).add(3, "hours").from_now(None)
            'in 3 hours'
        """

    def to_now(self, without_suffix: bool | None) -> str:
        """Now as seen from this instant: "in 3 days" for a value 3 days ago.

        Example:
            >>> T.now(None).subtract(3, "days").to_now(None)
            'in 3 days'
        """

    def calendar(self, reference: varnel_time | None, locale: str | None) -> str:
        """Calendar-style formatting with locale packs.

        Buckets:
        - same day: Today at HH:mm
        - +/-1 day: Tomorrow/Yesterday at HH:mm
        - +/-6 days: Weekday at HH:mm
        - otherwise: YYYY-MM-DD HH:mm

        Calendar days are counted from ``reference`` (None: now) to this
        value, both read on this value's wall clock: 0 days is "Today at
        HH:mm", one either way "Tomorrow" or "Yesterday", 2 to 6 either way
        the weekday's name, 7 or more "YYYY-MM-DD HH:mm" in every locale. The
        words come from ``locale``'s pack, as for ``format_locale``.

        Raises:
            ValueError: "Invalid locale: ...".

        Example:
            >>> meeting = T.parse("2024-03-05 14:30", "Europe/Paris")
            >>> meeting.calendar(T.parse("2024-03-05 08:00", "Europe/Paris"), None)
            'Today at 14:30'
            >>> meeting.calendar(T.parse("2024-03-04 23:59", "Europe/Paris"), "fr")
            'Demain a 14:30'
        """

    def clamp(self, start: varnel_time, end: varnel_time) -> varnel_time:
        """A copy of this value, or of the nearer bound when it lies outside them (bounds in either order).

        Example:
            >>> start, end = T.parse("2024-01-01 08:00", "UTC"), T.parse("2024-01-01 20:00", "UTC")
            >>> T.parse("2024-01-02", "UTC").clamp(start, end).to_iso()
            '2024-01-01T20:00:00.000Z'
        """
    # Python protocols.
    def __format__(self, format_spec: str) -> str:
        """``f"{t:...}"``: a strftime pattern when the text after the colon holds a "%", else ``format``'s English tokens.

        A strftime pattern is read as ``datetime`` reads it, with the
        directives that ``datetime`` writes alike on every platform (``%a %A
        %b %B %d %e %f %F %G %H %I %j %m %M %p %S %T %u %U %V %w %W %y %Y %z
        %:z %%``); any other, ``%Z`` among them, raises ``ValueError`` naming
        it. An empty text gives ``str(t)``.

        Example:
            >>> t = T.parse("2024-03-05 14:30", "Europe/Paris")
            >>> f"{t:%A %d %B %Y, %I:%M %p (%z)}", f"{t:DD/MM HH:mm}"
            ('Tuesday 05 March 2024, 02:30 PM (+0100)', '05/03 14:30')
        """

    def __copy__(self) -> varnel_time:
        """The value itself: values are immutable, so ``copy.copy(t) is t``."""

    def __deepcopy__(self, memo: dict[int, Any], /) -> varnel_time:
        """The value itself: values are immutable, so ``copy.deepcopy(t) is t``."""

def supported_units() -> list[str]:
    """The nine canonical unit names, from millisecond to year.

    Example:
        >>> varneltime.supported_units()
        ['millisecond', 'second', 'minute', 'hour', 'day', 'week', 'month', 'quarter', 'year']
    """

def supported_locales() -> list[str]:
    """The codes of the five locale packs.

    Example:
        >>> varneltime.supported_locales()
        ['en', 'fr', 'es', 'de', 'pt']
    """

def supported_timezones() -> list[str]:
    """Every zone name of the built-in database (the pinned tzdata release), sorted.

    Aliases such as "US/Eastern" and "Etc/GMT-5" are zones of their own.

    Example:
        >>> zones = varneltime.supported_timezones()
        >>> len(zones), zones[:2], "US/Eastern" in zones
        (598, ['Africa/Abidjan', 'Africa/Accra'], True)
    """
