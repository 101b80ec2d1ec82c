/*
 * Tests the order of time values. Exact tests compare UTC instants directly. Grain tests parse a
 * unit, bring both values to the start of that unit through start_of_unit, and then apply one of
 * five relations through holds. is_between takes an optional unit and an optional two-character
 * inclusivity. earliest, latest and clamp_between return one of their inputs unchanged, and the
 * today, yesterday and tomorrow tests compare serial local days against one clock reading.
 */
#include "ops/compare.h"

#include "calendar/clock.h"
#include "core/unreachable.h"
#include "core/wall_clock.h"
#include "ops/start_end.h"

namespace varnel {
namespace {

// The relations shared by grain_test and holds, so each public unit test is a single call.
enum class Order { Before, After, Same, SameOrBefore, SameOrAfter };

bool holds(Order op, int64_t a, int64_t b) {
  switch (op) {
    case Order::Before: return a < b;
    case Order::After: return a > b;
    case Order::Same: return a == b;
    case Order::SameOrBefore: return a <= b;
    case Order::SameOrAfter: return a >= b;
  }
  unreachable();  // every order is a case above
}

// The unit is parsed first, then t's start and then other's start are computed; the first failure
// is returned before any comparison.
Result<bool> grain_test(Order op, const Time& t, const Time& other, std::string_view unit_text) {
  auto unit = parse_unit(unit_text);
  if (!unit) return unit.error();
  auto s = start_of_unit(t, *unit);
  if (!s) return s.error();
  auto o = start_of_unit(other, *unit);
  if (!o) return o.error();
  return holds(op, s->utc_ms, o->utc_ms);
}

}  // namespace

bool is_before(const Time& t, const Time& other) { return t.utc_ms < other.utc_ms; }
bool is_after(const Time& t, const Time& other) { return t.utc_ms > other.utc_ms; }
bool is_same(const Time& t, const Time& other) { return t.utc_ms == other.utc_ms; }
bool is_same_or_before(const Time& t, const Time& other) { return t.utc_ms <= other.utc_ms; }
bool is_same_or_after(const Time& t, const Time& other) { return t.utc_ms >= other.utc_ms; }

Result<bool> is_before_unit(const Time& t, const Time& other, std::string_view unit) {
  return grain_test(Order::Before, t, other, unit);
}
Result<bool> is_after_unit(const Time& t, const Time& other, std::string_view unit) {
  return grain_test(Order::After, t, other, unit);
}
Result<bool> is_same_unit(const Time& t, const Time& other, std::string_view unit) {
  return grain_test(Order::Same, t, other, unit);
}
Result<bool> is_same_or_before_unit(const Time& t, const Time& other, std::string_view unit) {
  return grain_test(Order::SameOrBefore, t, other, unit);
}
Result<bool> is_same_or_after_unit(const Time& t, const Time& other, std::string_view unit) {
  return grain_test(Order::SameOrAfter, t, other, unit);
}

Result<bool> is_between(const Time& t, const Time& start, const Time& end, OptText unit,
                                OptText inclusivity) {
  // Without a unit the raw instants are compared; with one, all three values are replaced by the
  // starts of their units.
  int64_t s = t.utc_ms, a = start.utc_ms, b = end.utc_ms;
  if (unit) {
    auto u = parse_unit(*unit);
    if (!u) return u.error();
    auto ss = start_of_unit(t, *u);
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
    // Only exactly two characters pass: "(" or "[" followed by ")" or "]"; an empty or longer text
    // is an InvalidInclusivity error carrying the text.
    if (m.size() != 2 || (m[0] != '(' && m[0] != '[') || (m[1] != ')' && m[1] != ']'))
      return TimeError::with_text(ErrorKind::InvalidInclusivity, m);
    with_start = m[0] == '[';
    with_end = m[1] == ']';
  }
  // Bounds are used as given: with s=5, a=10, b=0 the test s > a already fails, so a reversed
  // range holds no value.
  return (with_start ? s >= a : s > a) && (with_end ? s <= b : s < b);
}

Time earliest(const Time& first, const Time& second) {
  // The strict comparison makes a tie return first.
  return second.utc_ms < first.utc_ms ? second : first;
}

Time latest(const Time& first, const Time& second) {
  return first.utc_ms < second.utc_ms ? second : first;
}

Time clamp_between(const Time& t, const Time& start, const Time& end) {
  // With equal instants neither comparison holds, so lower and upper both refer to start, and
  // start (with its zone) is what a clamped value returns.
  const Time& lower = end.utc_ms < start.utc_ms ? end : start;
  const Time& upper = end.utc_ms > start.utc_ms ? end : start;
  if (t.utc_ms < lower.utc_ms) return lower;
  if (t.utc_ms > upper.utc_ms) return upper;
  return t;
}

Result<bool> local_day_offset_test(const Time& t, int64_t offset_days) {
  // Both readings are of the local date; one outside the supported years is an overflow.
  auto today = wall_clock(Time{clock_now_ms(), t.zone});
  if (!today) return TimeError::overflow();
  int64_t wanted;
  // Moving today's serial day can leave the supported days near the ends of the range, so both the
  // sum and the range are checked.
  if (__builtin_add_overflow(today->days(), offset_days, &wanted) || !day_in_range(wanted))
    return TimeError::overflow();
  auto local = wall_clock(t);
  if (!local) return TimeError::overflow();
  // Only serial local days are compared, so the time of day plays no part.
  return local->days() == wanted;
}

Result<bool> is_today(const Time& t) { return local_day_offset_test(t, 0); }
Result<bool> is_yesterday(const Time& t) { return local_day_offset_test(t, -1); }
Result<bool> is_tomorrow(const Time& t) { return local_day_offset_test(t, 1); }

}  // namespace varnel
