// The docstrings of varneltime.columns' functions, each opening with the text
// signature that its entry's parameter names give (the table checks it).
#pragma once

namespace varnel::py::doc {

// Each docstring opens with the signature line followed by "\n--\n\n", the form CPython reads into
// __text_signature__ so that inspect.signature and help() show the parameters. column_function's
// static_assert compares that opening with the signature built from the entry's parameter names,
// so renaming a parameter means editing both the entry and this text, or the build fails.
inline constexpr char columns_parse[] =
    "parse(texts, timezone, *, errors='raise', threads=None)\n--\n\n"
    "ISO and naive date-time texts -> a time column, as VarnelTime.parse reads each text.";
inline constexpr char columns_parse_format[] =
    "parse_format(texts, pattern, timezone, *, errors='raise', threads=None)\n--\n\n"
    "Texts laid out by a token pattern -> a time column, as VarnelTime.parse_format reads each text.";
inline constexpr char columns_to_iso[] =
    "to_iso(times, timezone, *, errors='raise', threads=None)\n--\n\n"
    "Epoch milliseconds -> a text column of RFC 3339 texts in the zone.";
inline constexpr char columns_format[] =
    "format(times, pattern, timezone, *, errors='raise', threads=None)\n--\n\n"
    "Epoch milliseconds -> a text column, as VarnelTime.format renders each.";
inline constexpr char columns_format_locale[] =
    "format_locale(times, pattern, timezone, locale, *, errors='raise', threads=None)\n--\n\n"
    "Epoch milliseconds -> a text column, as VarnelTime.format_locale renders each.";
// The field list names only the fields added beyond VarnelTime.get's own. The names a call
// actually accepts are judged by ColumnArg<col::GetField>::check before any row is read, not by
// this text.
inline constexpr char columns_get[] =
    "get(times, field, timezone, *, errors='raise', threads=None)\n--\n\n"
    "A field of every time: the names of VarnelTime.get, and day_of_year, iso_week, iso_week_year, iso_weekday, "
    "week, utc_offset, is_dst.";
inline constexpr char columns_add[] =
    "add(times, amount, unit, timezone, *, errors='raise', threads=None)\n--\n\n"
    "VarnelTime.add of every time; amount is an int or an int column.";
inline constexpr char columns_subtract[] =
    "subtract(times, amount, unit, timezone, *, errors='raise', threads=None)\n--\n\n"
    "VarnelTime.subtract of every time; amount is an int or an int column.";
inline constexpr char columns_start_of[] =
    "start_of(times, unit, timezone, *, errors='raise', threads=None)\n--\n\nVarnelTime.start_of of every time.";
inline constexpr char columns_end_of[] =
    "end_of(times, unit, timezone, *, errors='raise', threads=None)\n--\n\nVarnelTime.end_of of every time.";
// diff is the one function here with no timezone parameter; as_float takes that place, and the
// others argument goes through the Instants argument kind.
inline constexpr char columns_diff[] =
    "diff(times, others, unit, as_float, *, errors='raise', threads=None)\n--\n\n"
    "VarnelTime.diff of every time against others (a column, or one epoch-ms int): a float column.";

}  // namespace varnel::py::doc
