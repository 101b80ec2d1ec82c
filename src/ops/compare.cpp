#include "ops/compare.h"

#include "ops/add.h"
#include "ops/start_end.h"
#include "calendar/clock.h"

namespace varnel {
namespace {

enum class Order { Before, After, Same, SameOrBefore, SameOrAfter };

bool holds(Order op, int64_t a, int64_t b) {
  switch (op) {
    case Order::Before: return a < b;
    case Order::After: return a > b;
    case Order::Same: return a == b;
    case Order::SameOrBefore: return a <= b;
    case Order::SameOrAfter: return a >= b;
  }
  return false;
}

Result<bool> grain_test(Order op, const Time& self, const Time& other, std::string_view unit_text) {
  auto unit = parse_unit(unit_text);
  if (!unit) return unit.error();
  auto s = start_of_unit(self, *unit);
  if (!s) return s.error();
  auto o = start_of_unit(other, *unit);
  if (!o) return o.error();
  return holds(op, s->utc_ms, o->utc_ms);
}

}  // namespace

bool compare_is_before(const Time& self, const Time& other) { return self.utc_ms < other.utc_ms; }
bool compare_is_after(const Time& self, const Time& other) { return self.utc_ms > other.utc_ms; }
bool compare_is_same(const Time& self, const Time& other) { return self.utc_ms == other.utc_ms; }
bool compare_is_same_or_before(const Time& self, const Time& other) { return self.utc_ms <= other.utc_ms; }
bool compare_is_same_or_after(const Time& self, const Time& other) { return self.utc_ms >= other.utc_ms; }

Result<bool> compare_is_before_unit(const Time& self, const Time& other, std::string_view unit) {
  return grain_test(Order::Before, self, other, unit);
}
Result<bool> compare_is_after_unit(const Time& self, const Time& other, std::string_view unit) {
  return grain_test(Order::After, self, other, unit);
}
Result<bool> compare_is_same_unit(const Time& self, const Time& other, std::string_view unit) {
  return grain_test(Order::Same, self, other, unit);
}
Result<bool> compare_is_same_or_before_unit(const Time& self, const Time& other, std::string_view unit) {
  return grain_test(Order::SameOrBefore, self, other, unit);
}
Result<bool> compare_is_same_or_after_unit(const Time& self, const Time& other, std::string_view unit) {
  return grain_test(Order::SameOrAfter, self, other, unit);
}

Result<bool> compare_is_between(const Time& self, const Time& start, const Time& end, OptText unit,
                                OptText inclusivity) {
  int64_t s = self.utc_ms, a = start.utc_ms, b = end.utc_ms;
  if (unit) {
    auto u = parse_unit(*unit);
    if (!u) return u.error();
    auto ss = start_of_unit(self, *u);
    if (!ss) return ss.error();
    auto sa = start_of_unit(start, *u);
    if (!sa) return sa.error();
    auto sb = start_of_unit(end, *u);
    if (!sb) return sb.error();
    s = ss->utc_ms;
    a = sa->utc_ms;
    b = sb->utc_ms;
  }
  bool with_start = false, with_end = false;
  if (inclusivity) {
    const std::string_view m = *inclusivity;
    if (m.size() != 2 || (m[0] != '(' && m[0] != '[') || (m[1] != ')' && m[1] != ']'))
      return TimeError::with_text(ErrorKind::InvalidInclusivity, m);
    with_start = m[0] == '[';
    with_end = m[1] == ']';
  }
  return (with_start ? s >= a : s > a) && (with_end ? s <= b : s < b);
}

Time compare_min(const Time& first, const Time& second) {
  return second.utc_ms < first.utc_ms ? second : first;
}

Time compare_max(const Time& first, const Time& second) {
  return first.utc_ms < second.utc_ms ? second : first;
}

Time compare_clamp(const Time& self, const Time& start, const Time& end) {
  const Time& lower = end.utc_ms < start.utc_ms ? end : start;
  const Time& upper = end.utc_ms > start.utc_ms ? end : start;
  if (self.utc_ms < lower.utc_ms) return lower;
  if (self.utc_ms > upper.utc_ms) return upper;
  return self;
}

Result<bool> local_day_offset_test(const Time& t, int64_t offset_days) {
  auto today = wall_ms(Time{clock_now_ms(), t.zone});
  if (!today) return today.error();
  int64_t wanted;
  if (__builtin_add_overflow(floor_div(*today, kMsPerDay), offset_days, &wanted) || !day_in_range(wanted))
    return TimeError::overflow();
  auto local = wall_ms(t);
  if (!local) return local.error();
  return floor_div(*local, kMsPerDay) == wanted;
}

Result<bool> compare_is_today(const Time& self) { return local_day_offset_test(self, 0); }
Result<bool> compare_is_yesterday(const Time& self) { return local_day_offset_test(self, -1); }
Result<bool> compare_is_tomorrow(const Time& self) { return local_day_offset_test(self, 1); }

}  // namespace varnel
