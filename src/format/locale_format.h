// Locale-aware rendering of one value (format_locale) and of a column of
// epoch milliseconds (format_batch).
//
//   format_locale(<2024-03-05 14:30 Europe/Paris>, "dddd D MMMM", "fr") -> "mardi 5 mars"
//   format_batch([0, 86400000], "YYYY-MM-DD", None, "fr") -> ["1970-01-01", "1970-01-02"]
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/text_column.h"
#include "core/time_value.h"

namespace varnel {

// Reads t on its own wall clock first, then looks up the locale.
Result<std::string> format_locale(const Time& t, std::string_view pattern, OptText locale);

// Resolves the zone (None is UTC), then the locale, then checks every value in
// order: the first whose local date leaves the supported range fails the whole
// call with InvalidTimestamp. Item i equals format_locale of values[i] read in
// the zone. The column refers to `unix_millis` and `pattern`.
Result<TextColumn> format_batch(std::span<const int64_t> unix_millis, std::string_view pattern, OptText timezone,
                                OptText locale);

}  // namespace varnel
