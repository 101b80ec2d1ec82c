#include "fields/weeks.h"

#include <utility>

namespace varnel {
namespace {

constexpr int64_t kMsPerWeek = 7 * kMsPerDay;

int64_t day_of_year_of(const DateTime& d) { return d.days() - days_from_civil(d.year, 1, 1) + 1; }

// Reads t and applies `fn` to its wall-clock date-time.
template <class Fn>
auto with_local(const Time& t, Fn fn) -> Result<decltype(fn(std::declval<const DateTime&>()))> {
  auto r = local_reading(t);
  if (!r) return r.error();
  return fn(r->local);
}

}  // namespace

Result<int64_t> sunday_week_of(const CivilDate& date) {
  if (!year_in_range(date.year)) return TimeError::overflow();
  const int64_t jan1 = days_from_civil(date.year, 1, 1);
  const int64_t day0 = days_from_civil(date.year, date.month, date.day) - jan1;
  return (day0 + weekday_from_days(jan1)) / 7 + 1;
}

Result<int64_t> local_day_of_year(const Time& t) {
  return with_local(t, [](const DateTime& d) { return day_of_year_of(d); });
}

Result<int64_t> local_iso_weekday(const Time& t) {
  return with_local(t, [](const DateTime& d) -> int64_t {
    const int wd = weekday_from_days(d.days());
    return wd == 0 ? 7 : wd;
  });
}

Result<int64_t> local_iso_week(const Time& t) {
  return with_local(t, [](const DateTime& d) -> int64_t { return iso_week_date(d.days(), d.year).week; });
}

Result<int64_t> local_iso_week_year(const Time& t) {
  return with_local(t, [](const DateTime& d) { return iso_week_date(d.days(), d.year).year; });
}

Result<int64_t> local_week_of_year(const Time& t) {
  auto r = local_reading(t);
  if (!r) return r.error();
  return sunday_week_of({r->local.year, r->local.month, r->local.day});
}

Result<int64_t> local_weeks_in_year(const Time& t) {
  auto r = local_reading(t);
  if (!r) return r.error();
  return sunday_week_of({r->local.year, 12, 31});
}

Result<int64_t> local_iso_weeks_in_year(const Time& t) {
  // 28 December always lies in the last ISO week of its calendar year.
  return with_local(t, [](const DateTime& d) -> int64_t {
    return iso_week_date(days_from_civil(d.year, 12, 28), d.year).week;
  });
}

Result<int64_t> local_days_in_year(const Time& t) {
  return with_local(t, [](const DateTime& d) -> int64_t { return days_in_year_of(d.year); });
}

Result<int64_t> local_days_in_month(const Time& t) {
  return with_local(t, [](const DateTime& d) -> int64_t { return days_in_month_of(d.year, d.month); });
}

Result<bool> local_is_leap_year(const Time& t) {
  return with_local(t, [](const DateTime& d) { return is_leap_year(d.year); });
}

Result<Time> set_week(const Time& t, int64_t value) {
  auto r = local_reading(t);
  if (!r) return r.error();
  const DateTime& d = r->local;
  auto current = sunday_week_of({d.year, d.month, d.day});
  if (!current) return current.error();
  return shift_by_steps(t, d, value, *current, kMsPerWeek);
}

Result<Time> set_iso_week(const Time& t, int64_t value) {
  auto r = local_reading(t);
  if (!r) return r.error();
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
