// Ordering tests of time values.
//
// Exact comparisons look at the instant only: the same instant held in two
// zones is the same. Grain comparisons bring each value to the start of its
// unit on its own zone's wall clock first, so 2024-01-01T10:00Z held in UTC and
// the same instant held in Asia/Tokyo (19:00 local) are not the same day.
// is_today / is_yesterday / is_tomorrow compare local dates in the value's own
// zone with one reading of the system clock.
#pragma once

#include <string_view>

#include "core/time_value.h"
#include "core/unit.h"

namespace varnel {

bool is_before(const Time& t, const Time& other);
bool is_after(const Time& t, const Time& other);
bool is_same(const Time& t, const Time& other);
bool is_same_or_before(const Time& t, const Time& other);
bool is_same_or_after(const Time& t, const Time& other);

Result<bool> is_before_unit(const Time& t, const Time& other, std::string_view unit);
Result<bool> is_after_unit(const Time& t, const Time& other, std::string_view unit);
Result<bool> is_same_unit(const Time& t, const Time& other, std::string_view unit);
Result<bool> is_same_or_before_unit(const Time& t, const Time& other, std::string_view unit);
Result<bool> is_same_or_after_unit(const Time& t, const Time& other, std::string_view unit);

// Inclusivity: "()" (the default, for None), "(]", "[)" or "[]"; "[" / "]"
// include the start / end bound. With a unit, each value is first brought to
// the start of its unit; the bounds are never reordered.
Result<bool> is_between(const Time& t, const Time& start, const Time& end, OptText unit,
                                OptText inclusivity);

// Copies of the earlier / later value; ties give `first`.
Time earliest(const Time& first, const Time& second);
Time latest(const Time& first, const Time& second);
// The value limited to the bounds, given in either order; equal bounds act as `start`.
Time clamp_between(const Time& t, const Time& start, const Time& end);

// Whether the value's local date is today's local date (in its own zone) moved
// by `offset_days`; the clock is read once.
Result<bool> local_day_offset_test(const Time& t, int64_t offset_days);
Result<bool> is_today(const Time& t);
Result<bool> is_yesterday(const Time& t);
Result<bool> is_tomorrow(const Time& t);

}  // namespace varnel
