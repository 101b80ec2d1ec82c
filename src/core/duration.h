// A signed length of time in milliseconds, and building, converting and
// combining durations.
//
// Units have fixed lengths here: a day is 24 hours, a month 30.436875 days
// (2629746000 ms) and a year 365.2425 days. Amounts up to a week are exact
// integer products; months, quarters and years go through a double product,
// so from_years(292277024) is the largest year count that fits and
// from_years(292277025) is an overflow. Every overflow is TimeError::overflow().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/time_error.h"
#include "core/unit.h"

namespace varnel {

struct Duration {
  int64_t ms;
};

// "VarnelDuration(milliseconds=-5)"
std::string repr(const Duration& d);

// `value` units in milliseconds.
Result<int64_t> duration_ms(int64_t value, TimeUnit unit);

// VarnelDuration(value, unit): `unit` None means milliseconds; the unit text is
// parsed by parse_unit.
Result<Duration> make_duration(int64_t value, std::optional<std::string_view> unit);

// from_seconds(value) and its siblings.
template <TimeUnit U>
Result<Duration> duration_from(int64_t value) {
  auto ms = duration_ms(value, U);
  if (!ms) return ms.error();
  return Duration{*ms};
}

inline Duration duration_from_ms(int64_t value) { return Duration{value}; }

inline int64_t duration_as_ms(const Duration& d) { return d.ms; }

// as_seconds() and its siblings: the count as a double over the unit's length.
template <TimeUnit U>
double duration_as(const Duration& d) {
  return static_cast<double>(d.ms) / static_cast<double>(unit_ms(U));
}

Result<Duration> duration_add(const Duration& a, const Duration& b);
Result<Duration> duration_subtract(const Duration& a, const Duration& b);
Result<Duration> duration_negate(const Duration& d);
Result<Duration> duration_abs(const Duration& d);

}  // namespace varnel
