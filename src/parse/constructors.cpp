/*
 * Builds time values from the clock, from text, from Unix seconds or milliseconds, or from a
 * component array, and makes a batch parser. Each constructor looks up the zone through parse_zone
 * and returns its error at once. from_array checks its item count before the zone, and from_unix
 * checks its multiplication before from_unix_ms looks up the zone.
 */
#include "parse/constructors.h"

#include "calendar/clock.h"
#include "core/resolve.h"
#include "core/unit.h"
#include "parse/parse_input.h"

namespace varnel {

Result<Time> now(OptText timezone) {
  auto zone = parse_zone(timezone);
  if (!zone) return zone.error();
  return Time{clock_now_ms(), *zone};
}

Result<Time> parse(std::string_view input, OptText timezone) {
  auto zone = parse_zone(timezone);
  if (!zone) return zone.error();
  auto ms = parse_input(input, *zone);
  if (!ms) return ms.error();
  return Time{*ms, *zone};
}

Result<Time> construct(OptText input, OptText timezone) {
  if (!input) return now(timezone);
  return parse(*input, timezone);
}

Result<Time> from_unix_ms(int64_t unix_ms, OptText timezone) {
  auto zone = parse_zone(timezone);
  if (!zone) return zone.error();
  // The range is checked only after the zone, and the error carries the rejected count.
  if (!ms_in_range(unix_ms)) return TimeError::invalid_timestamp(unix_ms);
  return Time{unix_ms, *zone};
}

Result<Time> from_unix(int64_t unix_seconds, OptText timezone) {
  int64_t ms;
  if (__builtin_mul_overflow(unix_seconds, kMsPerSecond, &ms)) return TimeError::overflow();
  return from_unix_ms(ms, timezone);
}

Result<Time> from_array(const Components& components, OptText timezone) {
  const size_t n = components.count;
  if (n == 0 || n > 7) return TimeError::invalid_components(static_cast<int64_t>(n));
  const std::array<int64_t, 7>& c = components.items;
  auto zone = parse_zone(timezone);
  if (!zone) return zone.error();
  const auto at = [&](size_t i, int64_t fallback) { return i < n ? c[i] : fallback; };
  const int64_t year = c[0];
  // Bounding the year to int32 keeps year * 12 far from overflow; only the added month count can
  // overflow.
  if (year < INT32_MIN || year > INT32_MAX) return TimeError::overflow();
  int64_t total;
  if (__builtin_add_overflow(year * 12, at(1, 0), &total)) return TimeError::overflow();
  // The months roll into the year with floor division: year 2024 and month0 13 give total 24301,
  // so year 2025 and month 2. A month0 of -1 gives December of the year before.
  const int64_t y = floor_div(total, 12);
  const int month = static_cast<int>(floor_mod(total, 12)) + 1;
  if (y < INT32_MIN || y > INT32_MAX || !year_in_range(y)) return TimeError::overflow();

  WallMs local = wall_of(DateTime{y, month, 1, 0, 0, 0, 0});
  // Day, hour, minute, second and millisecond amounts, each an exact length on the wall clock.
  int64_t days;
  // The date is 1-based, so the day amount is date - 1; with no date given it is 0.
  if (__builtin_sub_overflow(at(2, 1), 1, &days)) return TimeError::overflow();
  const int64_t amounts[5] = {days, at(3, 0), at(4, 0), at(5, 0), at(6, 0)};
  constexpr TimeUnit kSteps[5] = {TimeUnit::Day, TimeUnit::Hour, TimeUnit::Minute, TimeUnit::Second,
                                  TimeUnit::Millisecond};
  for (int k = 0; k < 5; ++k) {
    int64_t delta;
    if (__builtin_mul_overflow(amounts[k], unit_ms(kSteps[k]), &delta)) return TimeError::overflow();
    if (delta == 0) continue;
    const auto moved = shifted(local, delta);
    if (!moved) return TimeError::overflow();
    local = *moved;
  }
  // Every step moves the bare wall reading. The zone resolves that reading only once, at the end.
  return time_at_wall(*zone, local);
}

Result<BatchParser> parse_batch(OptText timezone) {
  auto zone = parse_zone(timezone);
  if (!zone) return zone.error();
  return BatchParser{*zone};
}

}  // namespace varnel
