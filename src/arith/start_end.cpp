#include "arith/start_end.h"

#include <optional>

#include "arith/add.h"

namespace varnel {
namespace {

// Length in milliseconds of the units that divide a day evenly, by TimeUnit.
constexpr int64_t kFloorMs[5] = {1, 1000, 60000, 3600000, kMsPerDay};

// Wall-clock start of the unit after the one that starts at `start`.
Result<int64_t> next_unit_start_wall_ms(int64_t start, TimeUnit unit) {
  if (unit <= TimeUnit::Week) {
    const int64_t next = start + (unit == TimeUnit::Week ? 7 * kMsPerDay : kFloorMs[static_cast<int>(unit)]);
    if (!day_in_range(floor_div(next, kMsPerDay))) return TimeError::overflow();
    return next;
  }
  return add_months_to_wall_ms(start, unit == TimeUnit::Month ? 1 : unit == TimeUnit::Quarter ? 3 : 12);
}

}  // namespace

Result<int64_t> unit_start_wall_ms(int64_t wall, TimeUnit unit) {
  if (unit <= TimeUnit::Day) return wall - floor_mod(wall, kFloorMs[static_cast<int>(unit)]);
  const int64_t days = floor_div(wall, kMsPerDay);
  if (unit == TimeUnit::Week) {
    const int64_t sunday = days - weekday_from_days(days);
    if (!day_in_range(sunday)) return TimeError::overflow();
    return sunday * kMsPerDay;
  }
  const CivilDate d = civil_from_days(days);
  const int month = unit == TimeUnit::Month ? d.month : unit == TimeUnit::Quarter ? (d.month - 1) / 3 * 3 + 1 : 1;
  return days_from_civil(d.year, month, 1) * kMsPerDay;
}

Result<Time> start_of_unit(const Time& t, TimeUnit unit) {
  if (unit == TimeUnit::Millisecond) return t;
  auto wall = wall_ms(t);
  if (!wall) return wall.error();
  auto start = unit_start_wall_ms(*wall, unit);
  if (!start) return start.error();
  auto r = resolve_wall_ms(t.zone, *start);
  if (!r) return r.error();
  return Time{r->earlier, t.zone};
}

Result<Time> end_of_unit(const Time& t, TimeUnit unit) {
  if (unit == TimeUnit::Millisecond) return t;
  auto wall = wall_ms(t);
  if (!wall) return wall.error();
  auto start_wall = unit_start_wall_ms(*wall, unit);
  if (!start_wall) return start_wall.error();
  auto start = resolve_wall_ms(t.zone, *start_wall);
  if (!start) return start.error();

  // The next unit's wall-clock start, resolved. Its earlier instant is where
  // start + 1 unit lands for the calendar units.
  std::optional<ResolvedWall> enter;
  TimeError enter_error = TimeError::overflow();
  if (auto next_wall = next_unit_start_wall_ms(*start_wall, unit); !next_wall) {
    enter_error = next_wall.error();
  } else if (auto r = resolve_wall_ms(t.zone, *next_wall); !r) {
    enter_error = r.error();
  } else {
    enter = *r;
  }

  // start + 1 unit - 1 ms. The time-line units move the instant; a calendar
  // start that was moved out of a gap carries that move into start + 1 unit.
  int64_t next;
  if (unit <= TimeUnit::Hour || start->moved) {
    auto n = add_in_unit(Time{start->earlier, t.zone}, 1, unit);
    if (!n) return n.error();
    next = n->utc_ms;
  } else {
    if (!enter) return enter_error;
    next = enter->earlier;
  }
  const int64_t end = next - 1;
  if (!enter) return Time{end, t.zone};

  // The first instant after t at which the wall clock enters the next unit.
  const int64_t boundary = enter->earlier > t.utc_ms ? enter->earlier : enter->later;
  if (t.utc_ms <= end && end < boundary) return Time{end, t.zone};
  return Time{boundary - 1, t.zone};
}

Result<Time> arith_start_of(const Time& self, std::string_view unit) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  return start_of_unit(self, *u);
}

Result<Time> arith_end_of(const Time& self, std::string_view unit) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  return end_of_unit(self, *u);
}

}  // namespace varnel
