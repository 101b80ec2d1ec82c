// First and last millisecond of the unit that holds a value, on the value's own
// wall clock. Weeks start on Sunday; quarters on 1 January, April, July and
// October.
//
// start_of resolves the wall-clock start like any wall-clock time: in a
// repeated hour it is the earlier instant, in a gap the first existing minute.
//
// end_of is the start plus one unit minus one millisecond, except where that
// instant would fall outside the unit; it is then the last millisecond before
// the wall clock, after the value, enters the following unit. Two such cases:
//   * America/New_York 2024-11-03 01:30:15.500-05:00 (second pass of the
//     repeated hour): end_of("hour") is 01:59:59.999-05:00, not the
//     01:59:59.999-04:00 of the first pass, which lies before the value;
//   * a day whose midnight is skipped starts at 01:00 and ends at 23:59:59.999
//     of the same day, not at 00:59:59.999 of the next one.
// So start_of(u) <= t <= end_of(u) for every value and unit.
#pragma once

#include <string_view>

#include "core/unit.h"
#include "core/time_value.h"

namespace varnel {

// Wall-clock start (wall ms, see add.h) of the unit holding `wall`.
Result<int64_t> unit_start_wall_ms(int64_t wall, TimeUnit unit);

Result<Time> start_of_unit(const Time& t, TimeUnit unit);
Result<Time> end_of_unit(const Time& t, TimeUnit unit);

// Python methods start_of and end_of.
Result<Time> arith_start_of(const Time& self, std::string_view unit);
Result<Time> arith_end_of(const Time& self, std::string_view unit);

}  // namespace varnel
