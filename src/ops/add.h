// Moving a time value by whole units.
//
// Two families of units behave differently:
//   * millisecond, second, minute, hour move the UTC instant by a fixed length
//     (one hour is always 3600000 ms, daylight saving plays no part);
//   * day, week, month, quarter, year move the date on the value's own wall
//     clock, keep the time of day, and resolve the new wall-clock time through
//     the zone (overlap: the earlier instant; gap: forward by whole minutes).
// Month-based units clamp the day once, at the target month:
//   2024-01-31 + 1 month = 2024-02-29;  + 1 month again = 2024-03-29;
//   2024-01-31 + 2 months = 2024-03-31.
// New York, 2024-03-09 10:00 EST + 1 day = 2024-03-10 10:00 EDT (23 hours
// later), while + 24 hours = 2024-03-10 11:00 EDT.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/duration.h"
#include "core/resolve.h"
#include "core/time_value.h"
#include "core/unit.h"
#include "core/wall_clock.h"

namespace varnel {

// A wall clock moved by `months`, the day clamped to the target month, the
// time of day kept (see calendar/months.h for the limits).
Result<WallMs> add_months_to_wall(WallMs wall, int64_t months);

// `amount` units, amount 0 being an exact copy. A value whose own local date
// leaves the supported years (possible within a day of their ends) cannot
// move on its wall clock: that is an overflow, as any result outside them is.
Result<Time> add_in_unit(const Time& t, int64_t amount, TimeUnit unit);
// The same with the zone read as `zone` says (t.zone is zone.zone()).
Result<Time> add_in_unit(const Time& t, int64_t amount, TimeUnit unit, const ColumnZone& zone);
inline Result<Time> add_in_unit(const Time& t, int64_t amount, TimeUnit unit, const SingleZone&) {
  return add_in_unit(t, amount, unit);
}

// The same with the unit named by a caller, and with durations.
Result<Time> add(const Time& t, int64_t amount, std::string_view unit);
Result<Time> subtract(const Time& t, int64_t amount, std::string_view unit);
Result<Time> add_duration(const Time& t, const Duration& duration);
Result<Time> subtract_duration(const Time& t, const Duration& duration);

}  // namespace varnel
