#include "ops/diff.h"

#include <climits>
#include <cmath>

namespace varnel {
namespace {

constexpr double kUnitMs[9] = {1.0,       1000.0,      60000.0,    3600000.0,  86400000.0,
                               604800000.0, 2629746000.0, 7889238000.0, 31556952000.0};

}  // namespace

double diff_in_unit(const Time& self, const Time& other, TimeUnit unit, bool as_float) {
  int64_t d;
  if (__builtin_sub_overflow(self.utc_ms, other.utc_ms, &d)) d = self.utc_ms < other.utc_ms ? INT64_MIN : INT64_MAX;
  double x = static_cast<double>(d);
  if (unit != TimeUnit::Millisecond) x /= kUnitMs[static_cast<int>(unit)];
  return as_float ? x : std::trunc(x);
}

Result<double> arith_diff(const Time& self, const Time& other, std::string_view unit, bool as_float) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  return diff_in_unit(self, other, *u, as_float);
}

}  // namespace varnel
