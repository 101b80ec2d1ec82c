/*
 * Measures t minus other on the UTC line in a unit, returned as a double; a difference that
 * overflows int64 saturates to the limit of its sign before the division.
 */
#include "ops/diff.h"

#include <climits>
#include <cmath>

namespace varnel {

double diff_in_unit(const Time& t, const Time& other, TimeUnit unit, bool as_float) {
  int64_t d;
  if (__builtin_sub_overflow(t.utc_ms, other.utc_ms, &d)) d = t.utc_ms < other.utc_ms ? INT64_MIN : INT64_MAX;
  double x = static_cast<double>(d);
  if (unit != TimeUnit::Millisecond) x /= static_cast<double>(unit_ms(unit));
  return as_float ? x : std::trunc(x);
}

Result<double> diff(const Time& t, const Time& other, std::string_view unit, bool as_float) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  return diff_in_unit(t, other, *u, as_float);
}

}  // namespace varnel
