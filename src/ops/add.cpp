#include "ops/add.h"

#include <climits>

namespace varnel {
namespace {

// Length in milliseconds of the time-line units, indexed by TimeUnit.
constexpr int64_t kStepMs[4] = {1, 1000, 60000, 3600000};

constexpr bool wall_in_range(int64_t wall) { return wall >= kMinDay * kMsPerDay && wall < (kMaxDay + 1) * kMsPerDay; }

}  // namespace

Result<CivilDate> add_months_to_date(const CivilDate& date, int64_t months) {
  if (months < INT32_MIN || months > INT32_MAX || !year_in_range(date.year)) return TimeError::overflow();
  // |year * 12| stays below 2^22 in the supported range, so this sum cannot wrap.
  const int64_t index = date.year * 12 + (date.month - 1) + months;
  if (index < INT32_MIN || index > INT32_MAX) return TimeError::overflow();
  const int64_t year = floor_div(index, 12);
  if (!year_in_range(year)) return TimeError::overflow();
  const int month = static_cast<int>(index - year * 12) + 1;
  const int last = days_in_month_of(year, month);
  return CivilDate{year, month, date.day < last ? date.day : last};
}

Result<DateTime> add_months_clamped(const DateTime& local, int64_t months) {
  auto date = add_months_to_date(CivilDate{local.year, local.month, local.day}, months);
  if (!date) return date.error();
  DateTime out = local;
  out.year = date->year;
  out.month = date->month;
  out.day = date->day;
  return out;
}

Result<int64_t> wall_ms(const Time& t) {
  if (!ms_in_range(t.utc_ms)) return TimeError::overflow();
  const tz::Offsets off = tz::offsets_at(t.zone, floor_div_ms<kMsPerSecond>(t.utc_ms));
  const int64_t wall = t.utc_ms + int64_t{off.total()} * kMsPerSecond;
  if (!wall_in_range(wall)) return TimeError::overflow();
  return wall;
}

DateTime datetime_of_wall_ms(int64_t wall) {
  const int64_t secs = floor_div_ms<kMsPerSecond>(wall);
  return datetime_from_seconds(secs, static_cast<int>(wall - secs * kMsPerSecond));
}

Result<int64_t> add_months_to_wall_ms(int64_t wall, int64_t months) {
  const int64_t days = floor_div_ms<kMsPerDay>(wall);
  auto date = add_months_to_date(civil_from_days(days), months);
  if (!date) return date.error();
  return days_from_civil(date->year, date->month, date->day) * kMsPerDay + (wall - days * kMsPerDay);
}

Result<Time> add_in_unit(const Time& t, int64_t amount, TimeUnit unit) {
  if (amount == 0) return t;
  if (unit <= TimeUnit::Hour) {
    int64_t delta, ms;
    if (__builtin_mul_overflow(amount, kStepMs[static_cast<int>(unit)], &delta) ||
        __builtin_add_overflow(t.utc_ms, delta, &ms) || !ms_in_range(ms))
      return TimeError::overflow();
    return Time{ms, t.zone};
  }
  auto wall = wall_ms(t);
  if (!wall) return wall.error();
  int64_t moved;
  if (unit == TimeUnit::Day || unit == TimeUnit::Week) {
    int64_t delta;
    if (__builtin_mul_overflow(amount, unit == TimeUnit::Week ? 7 * kMsPerDay : kMsPerDay, &delta) ||
        __builtin_add_overflow(*wall, delta, &moved) || !wall_in_range(moved))
      return TimeError::overflow();
  } else {
    const int64_t per = unit == TimeUnit::Month ? 1 : unit == TimeUnit::Quarter ? 3 : 12;
    int64_t months;
    if (__builtin_mul_overflow(amount, per, &months)) return TimeError::overflow();
    auto m = add_months_to_wall_ms(*wall, months);
    if (!m) return m.error();
    moved = *m;
  }
  auto r = resolve_wall_ms(t.zone, moved);
  if (!r) return r.error();
  return Time{r->earlier, t.zone};
}

Result<Time> arith_add(const Time& self, int64_t amount, std::string_view unit) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  return add_in_unit(self, amount, *u);
}

Result<Time> arith_subtract(const Time& self, int64_t amount, std::string_view unit) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  if (amount == INT64_MIN) return TimeError::overflow();
  return add_in_unit(self, -amount, *u);
}

Result<Time> arith_add_duration(const Time& self, const Duration& duration) {
  return add_in_unit(self, duration.ms, TimeUnit::Millisecond);
}

Result<Time> arith_subtract_duration(const Time& self, const Duration& duration) {
  if (duration.ms == INT64_MIN) return TimeError::overflow();
  return add_in_unit(self, -duration.ms, TimeUnit::Millisecond);
}

}  // namespace varnel
