/*
 * Setters for week and day-of-year fields. Each one reads the value's local wall clock, takes the
 * field's current number from that reading, and passes both to shift_by_steps with a step of one
 * day or one week. sunday_week_of also answers callers directly.
 */
#include "fields/weeks.h"

namespace varnel {
namespace {

constexpr int64_t kMsPerWeek = 7 * kMsPerDay;

// One-based, because days() and days_from_civil count the same serial days: 1 January gives 1 and
// 1 February gives 32.
int64_t day_of_year_of(const DateTime& d) { return d.days() - days_from_civil(d.year, 1, 1) + 1; }

}  // namespace

Result<int64_t> sunday_week_of(const CivilDate& date) {
  // The year is checked before days_from_civil is called, so an unsupported year fails as an
  // overflow before any serial day is computed.
  if (!year_in_range(date.year)) return TimeError::overflow();
  return sunday_week_at(days_from_civil(date.year, date.month, date.day), date.year);
}

Result<Time> set_week(const Time& t, int64_t value) {
  auto r = local_reading(t);
  if (!r) return r.error();
  const DateTime& d = r->local;
  // The week comes from the local date, not the instant, so a zone offset that crosses midnight
  // gets the local day's week.
  auto current = sunday_week_of({d.year, d.month, d.day});
  if (!current) return current.error();
  return shift_by_steps(t, d, value, *current, kMsPerWeek);
}

Result<Time> set_iso_week(const Time& t, int64_t value) {
  auto r = local_reading(t);
  if (!r) return r.error();
  // The starting number is the ISO week, not the Sunday week: 2024-12-31 is ISO week 1, so a value
  // of 2 moves it one week later.
  return shift_by_steps(t, r->local, value, iso_week_date(r->local.days(), r->local.year).week, kMsPerWeek);
}

Result<Time> set_iso_weekday(const Time& t, int64_t value) {
  auto r = local_reading(t);
  if (!r) return r.error();
  return shift_by_steps(t, r->local, value, iso_week_date(r->local.days(), r->local.year).weekday, kMsPerDay);
}

Result<Time> set_day_of_year(const Time& t, int64_t value) {
  auto r = local_reading(t);
  if (!r) return r.error();
  return shift_by_steps(t, r->local, value, day_of_year_of(r->local), kMsPerDay);
}

}  // namespace varnel
