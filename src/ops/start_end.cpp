#include "ops/start_end.h"

#include <optional>

#include "ops/add.h"

namespace varnel {
namespace {

// Length in milliseconds of the units that divide a day evenly, by TimeUnit.
constexpr int64_t kFloorMs[5] = {1, 1000, 60000, 3600000, kMsPerDay};

// Wall-clock starts (wall ms) of the unit holding `wall` and of the next one.
// The next start may lie outside the supported range (`next_in_range`).
struct UnitStarts {
  int64_t start;
  int64_t next;
  bool next_in_range;
};

Result<UnitStarts> unit_starts(int64_t wall, TimeUnit unit) {
  if (unit <= TimeUnit::Day) {
    const int64_t len = kFloorMs[static_cast<int>(unit)];
    const int64_t start = wall - floor_mod(wall, len);
    return UnitStarts{start, start + len, day_in_range(floor_div(start + len, kMsPerDay))};
  }
  const int64_t days = floor_div_ms<kMsPerDay>(wall);
  if (unit == TimeUnit::Week) {
    const int64_t sunday = days - weekday_from_days(days);
    if (!day_in_range(sunday)) return TimeError::overflow();
    return UnitStarts{sunday * kMsPerDay, (sunday + 7) * kMsPerDay, day_in_range(sunday + 7)};
  }
  // Month-based units: the start from the date already read, the next start
  // by adding the unit's length in days (no second calendar conversion). The
  // next start is in range exactly when its day is.
  const CivilDate d = civil_from_days(days);
  int64_t start, next;
  if (unit == TimeUnit::Month) {
    start = days - (d.day - 1);
    next = start + days_in_month_of(d.year, d.month);
  } else if (unit == TimeUnit::Quarter) {
    const int first = (d.month - 1) / 3 * 3 + 1;
    start = days_from_civil(d.year, first, 1);
    next = start + days_in_month_of(d.year, first) + days_in_month_of(d.year, first + 1) +
           days_in_month_of(d.year, first + 2);
  } else {
    start = days_from_civil(d.year, 1, 1);
    next = start + days_in_year_of(d.year);
  }
  return UnitStarts{start * kMsPerDay, next * kMsPerDay, day_in_range(next)};
}

}  // namespace

Result<int64_t> unit_start_wall_ms(int64_t wall, TimeUnit unit) {
  auto s = unit_starts(wall, unit);
  if (!s) return s.error();
  return s->start;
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
  auto walls = unit_starts(*wall, unit);
  if (!walls) return walls.error();
  auto start = resolve_wall_ms(t.zone, walls->start);
  if (!start) return start.error();

  // The next unit's wall-clock start, resolved. Its earlier instant is where
  // start + 1 unit lands for the calendar units.
  std::optional<ResolvedWall> enter;
  TimeError enter_error = TimeError::overflow();
  if (walls->next_in_range) {
    if (auto r = resolve_wall_ms(t.zone, walls->next); r) enter = *r; else enter_error = r.error();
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
