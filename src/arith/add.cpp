/*
 * Adds or subtracts an amount of a unit to a time value. Millisecond to hour units shift the UTC
 * instant by a fixed number of milliseconds. Day, week, month, quarter and year units read the
 * zone's wall clock, move the civil date, and resolve the moved wall-clock time back to an instant
 * in the same zone. The string-unit entry points parse the unit first.
 */
#include "arith/add.h"

#include <climits>

namespace varnel {
namespace {

// Length in milliseconds of the time-line units, indexed by TimeUnit.
constexpr int64_t kStepMs[4] = {1, 1000, 60000, 3600000};

// Relies on the four time-line units coming first in TimeUnit, which also keeps the kStepMs index
// below 4.
bool is_time_line(TimeUnit u) { return u <= TimeUnit::Hour; }

}  // namespace

Result<DateTime> wall_clock(const Time& t) {
  auto r = local_reading(t);
  // Any failure to read the wall clock is reported as an overflow.
  if (!r) return TimeError::overflow();
  return r->local;
}

Result<DateTime> add_days(const DateTime& local, int64_t days) {
  int64_t d;
  // Only the date moves; the time-of-day fields are copied unchanged from local.
  if (__builtin_add_overflow(local.days(), days, &d) || !day_in_range(d)) return TimeError::overflow();
  const CivilDate c = civil_from_days(d);
  DateTime out = local;
  out.year = c.year;
  out.month = c.month;
  out.day = c.day;
  return out;
}

Result<DateTime> add_months_clamped(const DateTime& local, int64_t months) {
  if (months < INT32_MIN || months > INT32_MAX || !year_in_range(local.year)) return TimeError::overflow();
  // |year * 12| stays below 2^22 in the supported range, so this sum cannot wrap.
  const int64_t index = local.year * 12 + (local.month - 1) + months;
  if (index < INT32_MIN || index > INT32_MAX) return TimeError::overflow();
  // Example: 2024-01-31 plus 1 month gives index 24289, year 2024 and month 2, and the day is then
  // clamped from 31 to 29.
  const int64_t year = floor_div(index, 12);
  if (!year_in_range(year)) return TimeError::overflow();
  DateTime out = local;
  out.year = year;
  out.month = static_cast<int>(index - year * 12) + 1;
  const int last = days_in_month_of(year, out.month);
  if (out.day > last) out.day = last;
  return out;
}

Result<Time> add_in_unit(const Time& t, int64_t amount, TimeUnit unit) {
  // A zero amount returns t unchanged, with no wall-clock round trip for the calendar units.
  if (amount == 0) return t;
  if (is_time_line(unit)) {
    int64_t delta, ms;
    if (__builtin_mul_overflow(amount, kStepMs[static_cast<int>(unit)], &delta) ||
        __builtin_add_overflow(t.utc_ms, delta, &ms) || !ms_in_range(ms))
      return TimeError::overflow();
    return Time{ms, t.zone};
  }
  auto local = wall_clock(t);
  if (!local) return local.error();
  const auto move = [&]() -> Result<DateTime> {
    switch (unit) {
      case TimeUnit::Day:
        return add_days(*local, amount);
      case TimeUnit::Week: {
        int64_t days;
        if (__builtin_mul_overflow(amount, 7, &days)) return TimeError::overflow();
        return add_days(*local, days);
      }
      default: {
        const int64_t per = unit == TimeUnit::Month ? 1 : unit == TimeUnit::Quarter ? 3 : 12;
        int64_t months;
        if (__builtin_mul_overflow(amount, per, &months)) return TimeError::overflow();
        return add_months_clamped(*local, months);
      }
    }
  };
  const Result<DateTime> moved = move();
  if (!moved) return moved.error();
  // The moved wall-clock time may be repeated or skipped in the zone, so resolve_local picks the
  // instant.
  auto ms = resolve_local(t.zone, *moved);
  if (!ms) return ms.error();
  return Time{*ms, t.zone};
}

Result<Time> arith_add(const Time& self, int64_t amount, std::string_view unit) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  return add_in_unit(self, amount, *u);
}

Result<Time> arith_subtract(const Time& self, int64_t amount, std::string_view unit) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  // Negating INT64_MIN does not fit in int64.
  if (amount == INT64_MIN) return TimeError::overflow();
  return add_in_unit(self, -amount, *u);
}

Result<Time> arith_add_duration(const Time& self, const Duration& duration) {
  // A duration is always exact milliseconds on the time line, whatever the zone's offset changes.
  return add_in_unit(self, duration.ms, TimeUnit::Millisecond);
}

Result<Time> arith_subtract_duration(const Time& self, const Duration& duration) {
  if (duration.ms == INT64_MIN) return TimeError::overflow();
  return add_in_unit(self, -duration.ms, TimeUnit::Millisecond);
}

}  // namespace varnel
