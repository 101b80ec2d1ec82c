"""Exact, fast date-time values: UTC instants to the millisecond, read in IANA zones.

The module publishes its two classes under lower-case names only:
``varnel_time`` (whose ``__name__`` is "VarnelTime") and ``varnel_duration``
(``__name__`` "VarnelDuration"). Every parameter is required and may be passed
by position or by keyword; None is accepted only where a parameter's type says
so. Errors of the library are ``ValueError`` with an exact message; wrong
argument types are ``TypeError``, integers beyond 64 bits ``OverflowError``.
"""

from collections.abc import Sequence
from datetime import datetime
from typing import Any, SupportsIndex, final

from . import columns as columns

__all__ = ["varnel_duration", "varnel_time", "supported_units", "supported_locales", "supported_timezones",
           "columns"]

@final
class varnel_duration:
    """A signed length of time in whole milliseconds (class name "VarnelDuration").

    A day is always 24 hours, a month 30.436875 days (2629746000 ms), a
    quarter three such months and a year 365.2425 days. Immutable; no
    operators: use ``add``, ``subtract`` and ``negate``. ``==`` compares identity.
    """

    def __new__(cls, value: SupportsIndex, unit: str | None) -> varnel_duration:
        """``value`` units long; ``unit`` None means milliseconds."""

    @staticmethod
    def from_milliseconds(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` milliseconds."""

    @staticmethod
    def from_seconds(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` seconds."""

    @staticmethod
    def from_minutes(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` minutes."""

    @staticmethod
    def from_hours(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` hours."""

    @staticmethod
    def from_days(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` days of 24 hours."""

    @staticmethod
    def from_weeks(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` weeks of 7 days."""

    @staticmethod
    def from_months(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` average months (30.436875 days each), rounded to the millisecond."""

    @staticmethod
    def from_years(value: SupportsIndex) -> varnel_duration:
        """A duration of ``value`` average years (365.2425 days each), rounded to the millisecond."""

    def as_milliseconds(self) -> int:
        """The length in milliseconds."""

    def as_seconds(self) -> float:
        """The length in seconds."""

    def as_minutes(self) -> float:
        """The length in minutes."""

    def as_hours(self) -> float:
        """The length in hours."""

    def as_days(self) -> float:
        """The length in days of 24 hours."""

    def as_weeks(self) -> float:
        """The length in weeks."""

    def as_months(self) -> float:
        """The length in average months of 30.436875 days."""

    def as_years(self) -> float:
        """The length in average years of 365.2425 days."""

    def negate(self) -> varnel_duration:
        """The opposite length."""

    def abs(self) -> varnel_duration:
        """The absolute length."""

    def humanize(self, with_suffix: bool | None) -> str:
        """English phrase for the length: "3 hours"; with ``with_suffix`` True "in 3 hours" or "3 hours ago"."""

    def add(self, other: varnel_duration) -> varnel_duration:
        """The sum of both lengths."""

    def subtract(self, other: varnel_duration) -> varnel_duration:
        """This length minus ``other``."""
    # Python protocols. format(d, "") is str(d); any other pattern raises TypeError.
    def __copy__(self) -> varnel_duration:
        """The duration itself: values are immutable."""

    def __deepcopy__(self, memo: dict[int, Any], /) -> varnel_duration:
        """The duration itself: values are immutable."""

@final
class varnel_time:
    """One UTC instant to the millisecond, read in a named IANA zone (class name "VarnelTime").

    Calendar fields are read on the wall clock of the value's own zone. Zone
    arguments take IANA names and aliases exactly as spelled; "", "z", "Z" and
    "utc" in any case mean "UTC", and None means UTC. Months count from 0,
    ``day()`` from Sunday = 0. Immutable; ``==`` compares identity, so compare
    values with ``is_same`` and its siblings.
    """

    def __new__(cls, input: str | None, timezone: str | None) -> varnel_time:
        """``parse(input, timezone)``, or ``now(timezone)`` when ``input`` is None."""
    # Static constructors and batch functions.
    @staticmethod
    def now(timezone: str | None) -> varnel_time:
        """The current instant, held in ``timezone``."""

    @staticmethod
    def parse(input: str, timezone: str | None) -> varnel_time:
        """Read RFC 3339 text with an offset, or naive "YYYY-MM-DD[( |T)HH:MM[:SS[.mmm]]]" text on ``timezone``'s wall clock."""

    @staticmethod
    def parse_format(input: str, pattern: str, timezone: str | None) -> varnel_time:
        """Read ``input`` laid out as the token ``pattern`` describes ("DD/MM/YYYY HH:mm"); without an offset it is wall-clock time in ``timezone``."""

    @staticmethod
    def parse_batch(inputs: Sequence[str], timezone: str | None) -> list[int]:
        """Parse every text as ``parse`` does; return the UTC millisecond counts in input order."""

    @staticmethod
    def parse_format_batch(inputs: Sequence[str], pattern: str, timezone: str | None) -> list[int]:
        """Parse every text as ``parse_format`` does; return the UTC millisecond counts in input order."""

    @staticmethod
    def format_batch(
        unix_millis: Sequence[SupportsIndex], pattern: str, timezone: str | None, locale: str | None
    ) -> list[str]:
        """Render every UTC millisecond count in ``timezone`` as ``format_locale`` does."""

    @staticmethod
    def from_array(components: Sequence[SupportsIndex], timezone: str | None) -> varnel_time:
        """Wall-clock time from [year, month0, date, hour, minute, second, millisecond] (1 to 7 items); values roll over."""

    @staticmethod
    def from_unix_ms(unix_ms: SupportsIndex, timezone: str | None) -> varnel_time:
        """The instant ``unix_ms`` milliseconds after 1970-01-01T00:00:00Z."""

    @staticmethod
    def from_unix(unix_seconds: SupportsIndex, timezone: str | None) -> varnel_time:
        """The instant ``unix_seconds`` seconds after 1970-01-01T00:00:00Z."""

    @staticmethod
    def from_datetime(dt: datetime, timezone: str | None) -> varnel_time:
        """The instant of a ``datetime.datetime`` (or subclass), read in ``timezone``.

        An aware ``dt`` gives its own instant; with ``timezone`` None the zone is
        the one its tzinfo names (a ``ZoneInfo`` key, ``timezone.utc``, pytz
        and dateutil zones), and a tzinfo with no IANA name is a ValueError. A
        naive ``dt`` is wall-clock time in ``timezone`` (required): a skipped
        time moves forward, ``fold=1`` picks the later of a repeated time.
        Microseconds below the millisecond drop to the earlier instant.
        """

    @staticmethod
    def duration(value: SupportsIndex, unit: str | None) -> varnel_duration:
        """The same as ``varnel_duration(value, unit)``."""

    @staticmethod
    def min(first: varnel_time, second: varnel_time) -> varnel_time:
        """A copy of the earlier value (``first`` on a tie)."""

    @staticmethod
    def max(first: varnel_time, second: varnel_time) -> varnel_time:
        """A copy of the later value (``first`` on a tie)."""
    # The record and its zone.
    def to_iso(self) -> str:
        """RFC 3339 text with milliseconds and the zone's offset: "2024-07-01T14:00:00.000+02:00"."""

    def unix_ms(self) -> int:
        """Milliseconds since 1970-01-01T00:00:00Z."""

    def unix(self) -> int:
        """Seconds since 1970-01-01T00:00:00Z, rounded toward zero."""

    def value_of(self) -> int:
        """The same as ``unix_ms()``."""

    def timezone(self) -> str:
        """The zone's name as the zone database spells it ("UTC" for "z")."""

    def to_array(self) -> list[int]:
        """The wall clock as [year, month0, date, hour, minute, second, millisecond]."""

    def to_datetime(self) -> datetime:
        """An aware ``datetime.datetime`` for the same instant, in ``zoneinfo.ZoneInfo(timezone)``
        (``datetime.timezone.utc`` for "UTC"); ValueError outside the years 1..9999."""

    def utc_offset(self) -> int:
        """The zone's total offset at this instant in minutes east of UTC."""

    def is_utc(self) -> bool:
        """True when the zone is "UTC" itself (aliases such as "Etc/UTC" give False)."""

    def is_dst(self) -> bool:
        """True when daylight-saving time is in force at this instant."""

    def is_valid(self) -> bool:
        """True when the instant is in the supported range and the zone exists; never raises."""
    # Calendar fields, read on the value's wall clock.
    def days_in_month(self) -> int:
        """Number of days of the local month (28 to 31)."""

    def is_leap_year(self) -> bool:
        """True when the local year has a 29 February."""

    def year(self) -> int:
        """Local year (astronomical numbering: year 0 exists)."""

    def month(self) -> int:
        """Local month, 0 = January to 11 = December."""

    def date(self) -> int:
        """Local day of the month, 1 to 31."""

    def day(self) -> int:
        """Local day of the week, 0 = Sunday to 6 = Saturday."""

    def hour(self) -> int:
        """Local hour, 0 to 23."""

    def minute(self) -> int:
        """Local minute, 0 to 59."""

    def second(self) -> int:
        """Local second, 0 to 59."""

    def millisecond(self) -> int:
        """Millisecond within the second, 0 to 999."""

    def day_of_year(self) -> int:
        """Local day of the year, 1 to 366."""

    def quarter(self) -> int:
        """Local quarter, 1 to 4."""

    def iso_weekday(self) -> int:
        """ISO weekday, 1 = Monday to 7 = Sunday."""

    def iso_week(self) -> int:
        """ISO 8601 week number, 1 to 53."""

    def iso_week_year(self) -> int:
        """ISO 8601 week-based year."""

    def week_of_year(self) -> int:
        """Week number with weeks from Sunday; week 1 holds 1 January (1 to 54)."""

    def week(self) -> int:
        """The same as ``week_of_year()``."""

    def weeks_in_year(self) -> int:
        """Sunday-based week number of 31 December of the local year (53 or 54)."""

    def iso_weeks_in_year(self) -> int:
        """Number of ISO weeks of the local calendar year (52 or 53)."""

    def days_in_year(self) -> int:
        """Length of the local year, 365 or 366."""

    def is_today(self) -> bool:
        """True when the local date is today's date on the same zone's wall clock."""

    def is_yesterday(self) -> bool:
        """True when the local date is yesterday's on the same zone's wall clock."""

    def is_tomorrow(self) -> bool:
        """True when the local date is tomorrow's on the same zone's wall clock."""

    def clone_time(self) -> varnel_time:
        """A new object with the same instant and zone."""
    # Rendering.
    def format(self, pattern: str) -> str:
        """Render with the English tokens YYYY YY MMMM MMM MM DD HH hh mm ss SSS dddd ddd ZZ Z A a."""

    def format_locale(self, pattern: str, locale: str | None) -> str:
        """Render with the locale tokens (D, M, H, h, m, s, [literal] besides those of ``format``) in "en", "fr", "es", "de" or "pt"."""

    def to_timezone(self, timezone: str) -> varnel_time:
        """The same instant held in another zone (None is not accepted here)."""
    # Arithmetic.
    def add(self, amount: SupportsIndex, unit: str) -> varnel_time:
        """Move by ``amount`` units: up to hours on the time line, days and larger on the local calendar (month ends clamp)."""

    def add_duration(self, duration: varnel_duration) -> varnel_time:
        """Move by the duration's exact milliseconds on the time line."""

    def subtract(self, amount: SupportsIndex, unit: str) -> varnel_time:
        """The same as ``add(-amount, unit)``."""

    def subtract_duration(self, duration: varnel_duration) -> varnel_time:
        """Move back by the duration's exact milliseconds."""

    def start_of(self, unit: str) -> varnel_time:
        """First millisecond of the unit holding this value, on the local wall clock (weeks start on Sunday)."""

    def end_of(self, unit: str) -> varnel_time:
        """Last millisecond of the unit holding this value: the next unit's start minus 1 ms."""

    def diff(self, other: varnel_time, unit: str, as_float: bool | None) -> float:
        """``self`` minus ``other`` in fixed-length units, truncated toward zero unless ``as_float`` is True."""
    # Field access and setters.
    def get(self, field: str) -> int:
        """The named field: millisecond, second, minute, hour, day, date, month, quarter or year."""

    def set(self, field: str, value: SupportsIndex) -> varnel_time:
        """A copy with the named field changed, as the matching ``set_*`` method does."""

    def set_year(self, value: SupportsIndex) -> varnel_time:
        """A copy in year ``value``; 29 February clamps to the 28th."""

    def set_month(self, value: SupportsIndex) -> varnel_time:
        """A copy in month ``value`` (0 = January; 12 is January of the next year); the day clamps."""

    def set_date(self, value: SupportsIndex) -> varnel_time:
        """A copy on day ``value`` of the month; out-of-range days roll over."""

    def set_day(self, value: SupportsIndex) -> varnel_time:
        """A copy on weekday ``value`` of the Sunday-to-Saturday week (0 = Sunday); rolls over."""

    def set_hour(self, value: SupportsIndex) -> varnel_time:
        """A copy at wall-clock hour ``value``; rolls over."""

    def set_minute(self, value: SupportsIndex) -> varnel_time:
        """A copy at minute ``value``; rolls over."""

    def set_second(self, value: SupportsIndex) -> varnel_time:
        """A copy at second ``value``; rolls over."""

    def set_millisecond(self, value: SupportsIndex) -> varnel_time:
        """A copy at millisecond ``value``; rolls over."""

    def set_quarter(self, value: SupportsIndex) -> varnel_time:
        """A copy in quarter ``value``, keeping the month's place in its quarter; the day clamps."""

    def set_iso_weekday(self, value: SupportsIndex) -> varnel_time:
        """A copy on ISO weekday ``value`` (1 = Monday) of the same ISO week; rolls over."""

    def set_day_of_year(self, value: SupportsIndex) -> varnel_time:
        """A copy on day ``value`` of the year; rolls over."""

    def set_iso_week(self, value: SupportsIndex) -> varnel_time:
        """A copy in ISO week ``value``, same weekday and time of day; rolls over."""

    def set_week(self, value: SupportsIndex) -> varnel_time:
        """A copy in Sunday-based week ``value``, same weekday and time of day; rolls over."""
    # Comparisons.
    def is_before(self, other: varnel_time) -> bool:
        """True when this instant is earlier than ``other``'s."""

    def is_after(self, other: varnel_time) -> bool:
        """True when this instant is later than ``other``'s."""

    def is_same(self, other: varnel_time) -> bool:
        """True when both are the same instant, whatever their zones."""

    def is_same_or_before(self, other: varnel_time) -> bool:
        """True when this instant is not later than ``other``'s."""

    def is_same_or_after(self, other: varnel_time) -> bool:
        """True when this instant is not earlier than ``other``'s."""

    def is_before_unit(self, other: varnel_time, unit: str) -> bool:
        """Compare the starts of the units holding each value, each on its own zone's wall clock."""

    def is_after_unit(self, other: varnel_time, unit: str) -> bool:
        """Compare the starts of the units holding each value, each on its own zone's wall clock."""

    def is_same_unit(self, other: varnel_time, unit: str) -> bool:
        """True when both values lie in units that start at the same instant."""

    def is_same_or_before_unit(self, other: varnel_time, unit: str) -> bool:
        """Compare the starts of the units holding each value, each on its own zone's wall clock."""

    def is_same_or_after_unit(self, other: varnel_time, unit: str) -> bool:
        """Compare the starts of the units holding each value, each on its own zone's wall clock."""

    def is_between(self, start: varnel_time, end: varnel_time, unit: str | None, inclusivity: str | None) -> bool:
        """True between ``start`` and ``end``; ``inclusivity`` "()" (None), "(]", "[)" or "[]"; ``unit`` None compares instants."""
    # Phrases.
    def from_time(self, other: varnel_time, without_suffix: bool | None) -> str:
        """This instant as seen from ``other``: "in 2 hours", "2 hours ago"."""

    def to_time(self, other: varnel_time, without_suffix: bool | None) -> str:
        """``other`` as seen from this instant."""

    def from_now(self, without_suffix: bool | None) -> str:
        """This instant as seen from now: "in an hour", "3 days ago"."""

    def to_now(self, without_suffix: bool | None) -> str:
        """Now as seen from this instant."""

    def calendar(self, reference: varnel_time | None, locale: str | None) -> str:
        """"Today at 14:30", "Tomorrow at 09:00", "Tuesday at 14:30" or "2024-03-20 09:05", counted in days from ``reference`` (None: now)."""

    def clamp(self, start: varnel_time, end: varnel_time) -> varnel_time:
        """A copy of this value, or of the nearer bound when it lies outside them (bounds in either order)."""
    # Python protocols.
    def __format__(self, format_spec: str) -> str:
        """f"{t:YYYY-MM-DD}" is ``t.format("YYYY-MM-DD")``; an empty pattern gives ``str(t)``."""

    def __copy__(self) -> varnel_time:
        """The value itself: values are immutable."""

    def __deepcopy__(self, memo: dict[int, Any], /) -> varnel_time:
        """The value itself: values are immutable."""

def supported_units() -> list[str]:
    """The nine unit names, millisecond to year."""

def supported_locales() -> list[str]:
    """The locale codes: ["en", "fr", "es", "de", "pt"]."""

def supported_timezones() -> list[str]:
    """Every zone name of the built-in database (the pinned tzdata release), sorted."""
