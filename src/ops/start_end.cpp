#include "ops/start_end.h"

#include "core/resolve.h"

namespace varnel {
namespace {

// Wall-clock starts of the unit holding `wall` and of the next one. The next
// start may lie outside the supported range (`next_in_range`).
struct UnitStarts {
  WallMs start;
  WallMs next;
  bool next_in_range;
};

Result<UnitStarts> unit_starts(WallMs wall, TimeUnit unit) {
  if (unit <= TimeUnit::Day) {
    // Units that divide a day: floor on the wall clock.
    const int64_t len = unit_ms(unit);
    const int64_t start = wall.ms - floor_mod(wall.ms, len);
    return UnitStarts{WallMs{start}, WallMs{start + len}, day_in_range(floor_div(start + len, kMsPerDay))};
  }
  const int64_t days = floor_div_ms<kMsPerDay>(wall.ms);
  if (unit == TimeUnit::Week) {
    const int64_t sunday = days - weekday_from_days(days);
    if (!day_in_range(sunday)) return TimeError::overflow();
    return UnitStarts{wall_at_day(sunday), wall_at_day(sunday + 7), day_in_range(sunday + 7)};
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
  return UnitStarts{wall_at_day(start), wall_at_day(next), day_in_range(next)};
}

// The wall-clock starts of t's unit and of the next one.
template <class Zone>
Result<UnitStarts> unit_of(const Time& t, TimeUnit unit, const Zone& zone) {
  auto wall = zone.wall(t.utc_ms);
  if (!wall) return TimeError::overflow();
  return unit_starts(*wall, unit);
}

// The unit is every instant whose wall clock reads within it: it starts
// where the clock first reads its first millisecond (or jumps over it) ...
template <class Zone>
Result<Time> start_in(const Time& t, TimeUnit unit, const Zone& zone) {
  if (unit == TimeUnit::Millisecond) return t;
  auto walls = unit_of(t, unit, zone);
  if (!walls) return walls.error();
  const int64_t start = zone.first_reading(walls->start);
  if (!ms_in_range(start)) return TimeError::overflow();
  return Time{start, t.zone};
}

// ... and ends where it last reads its last millisecond (or just before it
// jumps over it). A unit whose successor lies outside the supported years
// has no end in range.
template <class Zone>
Result<Time> end_in(const Time& t, TimeUnit unit, const Zone& zone) {
  if (unit == TimeUnit::Millisecond) return t;
  auto walls = unit_of(t, unit, zone);
  if (!walls) return walls.error();
  if (!walls->next_in_range) return TimeError::overflow();
  const int64_t end = zone.last_reading(WallMs{walls->next.ms - 1});
  if (!ms_in_range(end)) return TimeError::overflow();
  return Time{end, t.zone};
}

}  // namespace

Result<Time> start_of_unit(const Time& t, TimeUnit unit) { return start_in(t, unit, SingleZone(t.zone)); }
Result<Time> end_of_unit(const Time& t, TimeUnit unit) { return end_in(t, unit, SingleZone(t.zone)); }
Result<Time> start_of_unit(const Time& t, TimeUnit unit, const ColumnZone& zone) { return start_in(t, unit, zone); }
Result<Time> end_of_unit(const Time& t, TimeUnit unit, const ColumnZone& zone) { return end_in(t, unit, zone); }

Result<Time> start_of(const Time& t, std::string_view unit) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  return start_of_unit(t, *u);
}

Result<Time> end_of(const Time& t, std::string_view unit) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  return end_of_unit(t, *u);
}

}  // namespace varnel
