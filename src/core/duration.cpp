/*
 * Builds and combines millisecond durations. duration_ms turns a count of a unit into
 * milliseconds, and make_duration parses the unit text before calling it. The arithmetic helpers
 * check for int64 overflow and report it as TimeError::overflow() rather than wrapping.
 */
#include "core/duration.h"

#include <cmath>
#include <limits>

namespace varnel {

std::string repr(const Duration& d) {
  return "VarnelDuration(milliseconds=" + std::to_string(d.ms) + ")";
}

Result<int64_t> duration_ms(int64_t value, TimeUnit unit) {
  const int64_t factor = unit_ms(unit);
  switch (unit) {
    case TimeUnit::Month:
    case TimeUnit::Quarter:
    case TimeUnit::Year: {
      // A double product: beyond 2^53 ms it is the nearest double, not the exact one.
      constexpr double kTwo63 = 9223372036854775808.0;
      const double p = static_cast<double>(value) * static_cast<double>(factor);
      // Rejects infinities and products beyond ±2^63; a product of exactly ±2^63 still passes this
      // check.
      if (!std::isfinite(p) || std::fabs(p) > kTwo63) return TimeError::overflow();
      const double r = std::round(p);  // halves away from zero
      // Only a result of exactly +2^63 reaches here, and it does not fit in int64, so it clamps to
      // the maximum; -2^63 converts exactly to INT64_MIN.
      if (r >= kTwo63) return std::numeric_limits<int64_t>::max();
      return static_cast<int64_t>(r);
    }
    default: {
      int64_t ms;
      if (__builtin_mul_overflow(value, factor, &ms)) return TimeError::overflow();
      return ms;
    }
  }
}

Result<Duration> make_duration(int64_t value, std::optional<std::string_view> unit) {
  if (!unit) return Duration{value};
  auto u = parse_unit(*unit);
  if (!u) return u.error();
  auto ms = duration_ms(value, *u);
  if (!ms) return ms.error();
  return Duration{*ms};
}

Result<Duration> duration_add(const Duration& a, const Duration& b) {
  int64_t ms;
  if (__builtin_add_overflow(a.ms, b.ms, &ms)) return TimeError::overflow();
  return Duration{ms};
}

Result<Duration> duration_subtract(const Duration& a, const Duration& b) {
  int64_t ms;
  if (__builtin_sub_overflow(a.ms, b.ms, &ms)) return TimeError::overflow();
  return Duration{ms};
}

Result<Duration> duration_negate(const Duration& d) {
  int64_t ms;
  // Negating INT64_MIN has no int64 result, so it is an overflow; duration_abs inherits this for
  // INT64_MIN.
  if (__builtin_sub_overflow(int64_t{0}, d.ms, &ms)) return TimeError::overflow();
  return Duration{ms};
}

Result<Duration> duration_abs(const Duration& d) {
  if (d.ms >= 0) return Duration{d.ms};
  return duration_negate(d);
}

}  // namespace varnel
