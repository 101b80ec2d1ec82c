// Writing whole time columns as text. Row i is what
// VarnelTime.from_unix_ms(times[i], zone) gives for to_iso(), format(pattern)
// or format_locale(pattern, locale):
//   format_column([0, null, 1709649007042], "YYYY-MM-DD HH:mm", UTC)
//     -> ["1970-01-01 00:00", null, "2024-03-05 14:30"]
#pragma once

#include <optional>
#include <string_view>

#include "columns/column_map.h"
#include "core/time_value.h"
#include "format/locale_packs.h"

namespace varnel::col {

ColumnOutcome to_iso_column(const Job& job, const IntInput& times, tz::ZoneId zone);

ColumnOutcome format_column(const Job& job, const IntInput& times, std::string_view pattern, tz::ZoneId zone);

ColumnOutcome format_locale_column(const Job& job, const IntInput& times, std::string_view pattern, tz::ZoneId zone,
                                   const LocalePack& pack);

}  // namespace varnel::col
