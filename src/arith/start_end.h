// First and last millisecond of the unit that holds a value, on the value's own
// wall clock. Weeks start on Sunday; quarters on 1 January, April, July and
// October.
//
// start_of resolves the wall-clock start like any wall-clock time: in a
// repeated hour it is the earlier instant, in a gap the first existing minute.
//
// end_of is the start plus one unit minus one millisecond, except where that
// instant would fall outside the unit; it is then the last millisecond before
// the wall clock next enters the following unit. Two such cases:
//   * America/New_York 2024-11-03 01:30:15.500-05:00 (second pass of the
//     repeated hour): end_of("hour") is 01:59:59.999-05:00, not the
//     01:59:59.999-04:00 of the first pass, which lies before the value;
//   * a day whose midnight is skipped starts at 01:00 and ends at 23:59:59.999
//     of the same day, not at 00:59:59.999 of the next one.
// So start_of(u) <= t <= end_of(u) for every value and unit.
#pragma once

#include <string_view>

#include "arith/unit.h"
#include "time/time_value.h"

namespace varnel {

// Wall-clock start of the unit holding `local` (millisecond: `local` itself).
Result<DateTime> unit_start_local(const DateTime& local, TimeUnit unit);

// Wall-clock start of the unit after the one that starts at `start`.
Result<DateTime> next_unit_start_local(const DateTime& start, TimeUnit unit);

// The two instants of a wall-clock time: `earlier` is what resolve_local gives
// (overlap: the earlier one; gap: forward by whole minutes, at most 180), and
// `later` the second instant of a repeated time (equal to `earlier` otherwise).
// `moved` tells that the time fell into a gap and was moved forward.
struct ResolvedLocal {
  int64_t earlier;
  int64_t later;
  bool moved;
};
Result<ResolvedLocal> resolve_local_both(tz::ZoneId zone, const DateTime& local);

Result<Time> start_of_unit(const Time& t, TimeUnit unit);
Result<Time> end_of_unit(const Time& t, TimeUnit unit);

// Python methods start_of and end_of.
Result<Time> arith_start_of(const Time& self, std::string_view unit);
Result<Time> arith_end_of(const Time& self, std::string_view unit);

}  // namespace varnel
