// ISO and naive date-time text -> instant.
//
// Forms, tried in order; the first that matches the whole text decides:
//   1. RFC 3339 with offset:  "2024-01-15T10:30:00.123+01:00" -> 1705311000123
//   2. naive date and time:   "2024-01-15 10:30"  read on the wall clock of `zone`
//   3. naive date:            "2024-1-5"          local midnight in `zone`
// Naive forms resolve through resolve_local (overlap: earlier; gap: forward).
#pragma once

#include <cstdint>
#include <string_view>

#include "module/time_error.h"
#include "time/zone_db.h"

namespace varnel {

Result<int64_t> parse_input(std::string_view text, tz::ZoneId zone);

}  // namespace varnel
