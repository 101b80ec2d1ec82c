// The docstrings of varneltime.columns' functions, below the text signature
// that the binding writes from each entry's parameters.
#pragma once

#include "python/binding.h"

namespace varnel::py::doc {

inline constexpr Lit kParse = "ISO and naive date-time texts -> a time column, as VarnelTime.parse reads each text.";
inline constexpr Lit kParseFormat =
    "Texts laid out by a token pattern -> a time column, as VarnelTime.parse_format reads each text.";
inline constexpr Lit kToIso = "Epoch milliseconds -> a text column of RFC 3339 texts in the zone.";
inline constexpr Lit kFormat = "Epoch milliseconds -> a text column, as VarnelTime.format renders each.";
inline constexpr Lit kFormatLocale = "Epoch milliseconds -> a text column, as VarnelTime.format_locale renders each.";
inline constexpr Lit kGet =
    "A field of every time: the names of VarnelTime.get, and day_of_year, iso_week, iso_week_year, iso_weekday, "
    "week, utc_offset, is_dst.";
inline constexpr Lit kAdd = "VarnelTime.add of every time; amount is an int or an int column.";
inline constexpr Lit kSubtract = "VarnelTime.subtract of every time; amount is an int or an int column.";
inline constexpr Lit kStartOf = "VarnelTime.start_of of every time.";
inline constexpr Lit kEndOf = "VarnelTime.end_of of every time.";
inline constexpr Lit kDiff =
    "VarnelTime.diff of every time against others (a column, or one epoch-ms int): a float column.";
inline constexpr Lit kRebuild = "Rebuilds a pickled column.";

}  // namespace varnel::py::doc
