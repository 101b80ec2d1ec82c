// First and last millisecond of the unit that holds a value, on the value's own
// wall clock. Weeks start on Sunday; quarters on 1 January, April, July and
// October.
//
// A unit is the set of instants whose wall clock, in the value's zone, reads
// within it; start_of is the first of them and end_of the last millisecond,
// the same pair for every value of the unit. The start is where the clock
// first reads the unit's first millisecond, or jumps over it; the end is
// where it last reads the unit's last millisecond, or the millisecond before
// it jumps over it:
//   * America/New_York 2024-11-03, 01:00-01:59 read twice (02:00 EDT back to
//     01:00 EST at 06:00Z): every value of that hour starts it at
//     01:00:00.000-04:00 and ends it at 01:59:59.999-05:00. The second
//     01:30:15.500 starts its second at 01:30:15.000-04:00, an hour earlier.
//   * Africa/Monrovia 1972-01-07: at 00:44:30Z the clock jumped from 00:00:00
//     to 00:44:30, so that day, hour and minute all start at 00:44:30Z.
//   * Antarctica/Palmer 1993-10-10 (midnight skipped): the day starts at
//     01:00 and ends at 23:59:59.999 of the same day.
//   * Pacific/Kiritimati 1994-12-30 12:00-10:00: the next day was skipped
//     whole, so the day ends at 23:59:59.999-10:00, just before the jump.
// So start_of(u) <= t <= end_of(u), both read the unit of t on the wall
// clock, and neither fails but for a unit whose start or successor lies
// outside the supported range (an overflow).
#pragma once

#include <string_view>

#include "core/resolve.h"
#include "core/time_value.h"
#include "core/unit.h"

namespace varnel {

Result<Time> start_of_unit(const Time& t, TimeUnit unit);
Result<Time> end_of_unit(const Time& t, TimeUnit unit);
// The same with the zone read through a column's tables (t.zone is zone.zone()).
Result<Time> start_of_unit(const Time& t, TimeUnit unit, const ColumnZone& zone);
Result<Time> end_of_unit(const Time& t, TimeUnit unit, const ColumnZone& zone);

// The same with the unit named by a caller.
Result<Time> start_of(const Time& t, std::string_view unit);
Result<Time> end_of(const Time& t, std::string_view unit);

}  // namespace varnel
