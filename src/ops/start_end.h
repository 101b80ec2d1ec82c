// First and last millisecond of the unit that holds a value, on the value's own
// wall clock. Weeks start on Sunday; quarters on 1 January, April, July and
// October.
//
// start_of resolves the wall-clock start like any wall-clock time: in a
// repeated hour it is the earlier instant, in a gap the first existing minute.
// Where that would land after the value, or no minute within 180 exists, the
// start is the clock change that carried the wall clock into the unit:
//   * Africa/Monrovia 1972-01-07: at 00:44:30Z the clock jumped from 00:00:00
//     to 00:44:30. For 00:44:40Z, the day, the hour and the minute all start
//     at 00:44:30Z (the first whole minute, 00:45:00Z, comes after the value).
//
// end_of is the start plus one unit minus one millisecond, except where that
// instant would fall outside the unit; it is then the last millisecond before
// the wall clock, after the value, enters the following unit:
//   * America/New_York 2024-11-03 01:30:15.500-05:00 (second pass of the
//     repeated hour): end_of("hour") is 01:59:59.999-05:00, not the
//     01:59:59.999-04:00 of the first pass, which lies before the value;
//   * Antarctica/Palmer 1993-10-10 (midnight skipped): the day starts at
//     01:00 and ends at 23:59:59.999 of the same day;
//   * Pacific/Kiritimati 1994-12-30 12:00-10:00: the next day was skipped
//     whole, so the day ends at 23:59:59.999-10:00, just before the jump.
// So start_of(u) <= t <= end_of(u) for every value and unit, both read the
// unit of t on the wall clock, and neither fails but for an end beyond the
// supported range (an overflow).
#pragma once

#include <string_view>

#include "core/resolve.h"
#include "core/time_value.h"
#include "core/unit.h"
#include "core/wall_clock.h"

namespace varnel {

// Wall-clock start of the unit holding `wall`.
Result<WallMs> unit_start_wall(WallMs wall, TimeUnit unit);

Result<Time> start_of_unit(const Time& t, TimeUnit unit);
Result<Time> end_of_unit(const Time& t, TimeUnit unit);
// The same with the zone read through a column's tables (t.zone is zone.zone()).
Result<Time> start_of_unit(const Time& t, TimeUnit unit, const ColumnZone& zone);
Result<Time> end_of_unit(const Time& t, TimeUnit unit, const ColumnZone& zone);

// The same with the unit named by a caller.
Result<Time> start_of(const Time& t, std::string_view unit);
Result<Time> end_of(const Time& t, std::string_view unit);

}  // namespace varnel
