#include "ops/start_end.h"

#include <optional>

#include "core/resolve.h"
#include "ops/add.h"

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

// The instant of the clock change that jumps over a skipped wall-clock time.
int64_t jump_over(tz::ZoneId zone, WallMs skipped) { return lookup_wall(zone, skipped).change * kMsPerSecond; }

// The start of the unit that holds t, given the unit's wall-clock start.
struct UnitStart {
  int64_t instant;
  bool exact;  // the wall-clock start itself, resolved without moving
};

template <class Zone>
Result<UnitStart> first_instant(const Time& t, WallMs start, const Zone& zone) {
  auto r = zone.resolve(start);
  if (r) {
    if (!r->moved) return UnitStart{r->earlier, true};
    // Moved out of a gap by whole minutes: past t only where the jump ended
    // between whole minutes, and t lies in the partial minute after it.
    if (r->earlier <= t.utc_ms) return UnitStart{r->earlier, false};
    return UnitStart{jump_over(t.zone, start), false};
  }
  // No minute within 180 exists: the start lies in a long gap, which the
  // wall clock jumped over into the unit, at or before t.
  if (r.error().kind == ErrorKind::NonexistentLocalTime) return UnitStart{jump_over(t.zone, start), false};
  return r.error();
}

// The wall-clock starts of t's unit and of the next one, and t's unit's start.
struct UnitAround {
  UnitStarts walls;
  UnitStart start;
};

template <class Zone>
Result<UnitAround> unit_around(const Time& t, TimeUnit unit, const Zone& zone) {
  auto wall = zone.wall(t.utc_ms);
  if (!wall) return TimeError::overflow();
  auto walls = unit_starts(*wall, unit);
  if (!walls) return walls.error();
  auto start = first_instant(t, walls->start, zone);
  if (!start) return start.error();
  return UnitAround{*walls, *start};
}

template <class Zone>
Result<Time> start_in(const Time& t, TimeUnit unit, const Zone& zone) {
  if (unit == TimeUnit::Millisecond) return t;
  auto around = unit_around(t, unit, zone);
  if (!around) return around.error();
  return Time{around->start.instant, t.zone};
}

template <class Zone>
Result<Time> end_in(const Time& t, TimeUnit unit, const Zone& zone) {
  if (unit == TimeUnit::Millisecond) return t;
  auto around = unit_around(t, unit, zone);
  if (!around) return around.error();
  const UnitStarts& walls = around->walls;
  const UnitStart& start = around->start;

  // The first instant after t at which the wall clock enters the next unit:
  // where the next start is skipped, the jump over it; otherwise the next
  // start resolved (its later pass when the earlier one is not after t).
  std::optional<int64_t> boundary;
  std::optional<int64_t> next_start;  // the next start as the resolver gives it
  if (walls.next_in_range) {
    auto r = zone.resolve(walls.next);
    if (r) next_start = r->earlier;
    if (r && !r->moved) boundary = r->earlier > t.utc_ms ? r->earlier : r->later;
    else if (r || r.error().kind == ErrorKind::NonexistentLocalTime) boundary = jump_over(t.zone, walls.next);
  }

  // start + 1 unit - 1 ms. The time-line units move the instant; a calendar
  // start that did not come exactly from its wall clock carries that into
  // start + 1 unit.
  std::optional<int64_t> end;
  TimeError end_error = TimeError::overflow();
  if (on_time_line(unit) || !start.exact) {
    auto n = add_in_unit(Time{start.instant, t.zone}, 1, unit, zone);
    if (n) end = n->utc_ms - 1;
    else if (n.error().kind != ErrorKind::NonexistentLocalTime) end_error = n.error();
  } else if (next_start) {
    end = *next_start - 1;
  }
  if (!boundary) {
    if (!end) return end_error;
    return Time{*end, t.zone};
  }
  if (end && t.utc_ms <= *end && *end < *boundary) return Time{*end, t.zone};
  return Time{*boundary - 1, t.zone};
}

}  // namespace

Result<Time> start_of_unit(const Time& t, TimeUnit unit) { return start_in(t, unit, SingleZone(t.zone)); }
Result<Time> end_of_unit(const Time& t, TimeUnit unit) { return end_in(t, unit, SingleZone(t.zone)); }
Result<Time> start_of_unit(const Time& t, TimeUnit unit, const ColumnZone& zone) { return start_in(t, unit, zone); }
Result<Time> end_of_unit(const Time& t, TimeUnit unit, const ColumnZone& zone) { return end_in(t, unit, zone); }

Result<WallMs> unit_start_wall(WallMs wall, TimeUnit unit) {
  auto s = unit_starts(wall, unit);
  if (!s) return s.error();
  return s->start;
}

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
