/*
 * Sets the week, ISO week, ISO weekday or day of year of a time value. Each setter reads the
 * value's local serial day and its calendar year, and computes the current numbering from them. It
 * then passes that number with a one-day or one-week step to shift_by_steps.
 */
#include "ops/weeks.h"

namespace varnel {
namespace {

// The step for both week setters: one week of wall-clock milliseconds.
constexpr int64_t kMsPerWeek = 7 * kMsPerDay;

// The serial day of t's wall clock and its calendar year, then the setter's
// steps from the current value.
template <class Current>
Result<Time> step_from_local_day(const Time& t, int64_t value, int64_t step_ms, Current current) {
  auto wall = wall_clock(t);
  if (!wall) return wall.error();
  const int64_t days = wall->days();
  // The calendar year comes from the same local day, so the current number is counted in the year
  // the wall clock shows.
  return shift_by_steps(t, *wall, value, current(days, civil_from_days(days).year), step_ms);
}

}  // namespace

Result<Time> set_week(const Time& t, int64_t value) {
  return step_from_local_day(t, value, kMsPerWeek, [](int64_t days, int64_t year) { return sunday_week_at(days, year); });
}

Result<Time> set_iso_week(const Time& t, int64_t value) {
  return step_from_local_day(t, value, kMsPerWeek,
                             [](int64_t days, int64_t year) { return iso_week_date(days, year).week; });
}

Result<Time> set_iso_weekday(const Time& t, int64_t value) {
  return step_from_local_day(t, value, kMsPerDay,
                             [](int64_t days, int64_t year) { return iso_week_date(days, year).weekday; });
}

Result<Time> set_day_of_year(const Time& t, int64_t value) {
  return step_from_local_day(t, value, kMsPerDay, [](int64_t days, int64_t year) { return day_of_year_at(days, year); });
}

}  // namespace varnel
