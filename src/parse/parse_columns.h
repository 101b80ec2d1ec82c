// Parsing whole text columns into time columns. Row i is what
// VarnelTime.parse(texts[i], zone) (or parse_format) gives, as epoch
// milliseconds:
//   ["2024-01-15T10:30:00Z", null, "2024-03-10 02:30"] in America/New_York
//     -> [1705314600000, null, 1710054000000]   (the skipped 02:30 moves to 03:00)
#pragma once

#include <string_view>

#include "columns/column_map.h"
#include "core/time_value.h"

namespace varnel::col {

ColumnOutcome parse_column(const Job& job, const TextInput& texts, tz::ZoneId zone);

ColumnOutcome parse_format_column(const Job& job, const TextInput& texts, std::string_view pattern, tz::ZoneId zone);

}  // namespace varnel::col
