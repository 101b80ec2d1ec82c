/*
 * Moves a Time by a count of units. Fixed-length units add a checked product to the UTC instant.
 * Day, week, month, quarter and year instead read the zone's wall clock, shift it and resolve the
 * new wall time back to an instant. One template, move_by, serves both the single-zone form and
 * the column form, which passes a ColumnZone with its own cursor and tables. The named-unit and
 * duration entry points parse or convert, then all funnel into add_in_unit.
 */
#include "ops/add.h"

#include <climits>

#include "calendar/months.h"
#include "core/resolve.h"

namespace varnel {

// The serial day is floored so a wall time before the epoch keeps a non-negative time of day:
// wall.ms = -1 gives day -1 and 86399999 ms into it, which is added back once the date has moved.
Result<WallMs> add_months_to_wall(WallMs wall, int64_t months) {
  const int64_t days = floor_div_ms<kMsPerDay>(wall.ms);
  const auto date = add_months_to_date(civil_from_days(days), months);
  if (!date) return TimeError::overflow();
  return WallMs{days_from_civil(date->year, date->month, date->day) * kMsPerDay + (wall.ms - days * kMsPerDay)};
}

namespace {

template <class Zone>
[[gnu::always_inline]] inline Result<Time> move_by(const Time& t, int64_t amount, TimeUnit unit, const Zone& zone) {
  // Checked before any wall-clock reading, so a zero move succeeds even where zone.wall would
  // fail.
  if (amount == 0) return t;
  if (on_time_line(unit)) {
    int64_t delta, ms;
    // The product, the sum and the final range are each checked; 2 hours is 2 * 3600000 ms added
    // to utc_ms.
    if (__builtin_mul_overflow(amount, unit_ms(unit), &delta) || __builtin_add_overflow(t.utc_ms, delta, &ms) ||
        !ms_in_range(ms))
      return TimeError::overflow();
    return Time{ms, t.zone};
  }
  // An empty reading means the local time lies outside the supported years.
  auto wall = zone.wall(t.utc_ms);
  if (!wall) return TimeError::overflow();
  WallMs moved;
  if (unit == TimeUnit::Day || unit == TimeUnit::Week) {
    int64_t delta;
    if (__builtin_mul_overflow(amount, unit_ms(unit), &delta)) return TimeError::overflow();
    const auto w = shifted(*wall, delta);
    if (!w) return TimeError::overflow();
    moved = *w;
  } else {
    // Quarters and years become months, so an amount of 5 quarters is 15 months; the product is
    // checked so huge amounts overflow instead of wrapping.
    const int64_t per = unit == TimeUnit::Month ? 1 : unit == TimeUnit::Quarter ? 3 : 12;
    int64_t months;
    if (__builtin_mul_overflow(amount, per, &months)) return TimeError::overflow();
    auto m = add_months_to_wall(*wall, months);
    if (!m) return m.error();
    moved = *m;
  }
  // Of the instants the moved wall time can map to, r->earlier is kept.
  auto r = zone.resolve(moved);
  if (!r) return r.error();
  return Time{r->earlier, t.zone};
}

}  // namespace

Result<Time> add_in_unit(const Time& t, int64_t amount, TimeUnit unit) {
  return move_by(t, amount, unit, SingleZone(t.zone));
}

Result<Time> add_in_unit(const Time& t, int64_t amount, TimeUnit unit, const ColumnZone& zone) {
  return move_by(t, amount, unit, zone);
}

Result<Time> add(const Time& t, int64_t amount, std::string_view unit) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  return add_in_unit(t, amount, *u);
}

Result<Time> subtract(const Time& t, int64_t amount, std::string_view unit) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  // -INT64_MIN does not fit in int64_t, so it is refused before negation.
  if (amount == INT64_MIN) return TimeError::overflow();
  return add_in_unit(t, -amount, *u);
}

Result<Time> add_duration(const Time& t, const Duration& duration) {
  return add_in_unit(t, duration.ms, TimeUnit::Millisecond);
}

Result<Time> subtract_duration(const Time& t, const Duration& duration) {
  if (duration.ms == INT64_MIN) return TimeError::overflow();
  return add_in_unit(t, -duration.ms, TimeUnit::Millisecond);
}

}  // namespace varnel
