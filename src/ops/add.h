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
//
// Inside, a wall-clock reading is one integer: milliseconds since 1970-01-01
// 00:00 on the local clock ("wall ms"), so moving by days, flooring to an hour
// or to midnight is integer arithmetic; only month-based steps go through the
// civil calendar.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/unit.h"
#include "core/duration_value.h"
#include "core/time_value.h"

namespace varnel {

// Moves a date by `months` and clamps the day to the target month's length.
// The month count and the resulting month index (year * 12 + month - 1) must
// fit in 32 bits and the year must stay in the supported range; otherwise
// overflow.
Result<CivilDate> add_months_to_date(const CivilDate& date, int64_t months);

// The same for a wall-clock date-time, keeping the time of day. Used by the
// month, quarter and year setters as well.
Result<DateTime> add_months_clamped(const DateTime& local, int64_t months);

// The wall clock of a value in its own zone, in wall ms. A local date outside
// the supported years (possible within a day of either end) is an overflow.
Result<int64_t> wall_ms(const Time& t);

// Wall ms <-> wall-clock date-time.
DateTime datetime_of_wall_ms(int64_t wall);

// Wall ms moved by `months` (clamped as above), keeping the time of day.
Result<int64_t> add_months_to_wall_ms(int64_t wall, int64_t months);

// The core of add/subtract: `amount` units, amount 0 being an exact copy.
Result<Time> add_in_unit(const Time& t, int64_t amount, TimeUnit unit);

// Python methods add, subtract, add_duration, subtract_duration.
Result<Time> arith_add(const Time& self, int64_t amount, std::string_view unit);
Result<Time> arith_subtract(const Time& self, int64_t amount, std::string_view unit);
Result<Time> arith_add_duration(const Time& self, const Duration& duration);
Result<Time> arith_subtract_duration(const Time& self, const Duration& duration);

}  // namespace varnel
