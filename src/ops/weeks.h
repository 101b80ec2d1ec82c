// Week and year numbering of a time value, read on its local date (the
// numberings themselves are in calendar/weeks.h).
//
// The setters move the wall clock by whole days or weeks (value - current) and
// let out-of-range values roll over: set_day_of_year(0) is 31 December of the
// year before.
#pragma once

#include <cstdint>

#include "calendar/weeks.h"
#include "ops/fields.h"

namespace varnel {

namespace week_reading {

// Reads t's local serial day and applies `fn` to it: none of the week getters
// needs the time of day.
template <class Fn>
[[gnu::always_inline]] inline auto on_local_day(const Time& t, Fn fn) -> Result<decltype(fn(int64_t{}))> {
  auto wall = wall_clock(t);
  if (!wall) return wall.error();
  return fn(wall->days());
}

constexpr int64_t year_of(int64_t days) { return civil_from_days(days).year; }

}  // namespace week_reading

// The week readings of a local serial day, taken by the getters below and by
// the readings of a column.
namespace day_readings {
constexpr int64_t day_of_year(int64_t days) { return day_of_year_at(days, week_reading::year_of(days)); }
constexpr int64_t iso_weekday(int64_t days) { return iso_weekday_from_days(days); }
constexpr int64_t iso_week(int64_t days) { return iso_week_date(days).week; }
constexpr int64_t iso_week_year(int64_t days) { return iso_week_date(days).year; }
constexpr int64_t sunday_week(int64_t days) { return sunday_week_at(days, week_reading::year_of(days)); }
}  // namespace day_readings

// The getters are defined here so that the method bindings inline them, as
// they do the field getters.
inline Result<int64_t> day_of_year(const Time& t) { return week_reading::on_local_day(t, day_readings::day_of_year); }
inline Result<int64_t> iso_weekday(const Time& t) { return week_reading::on_local_day(t, day_readings::iso_weekday); }
inline Result<int64_t> iso_week(const Time& t) { return week_reading::on_local_day(t, day_readings::iso_week); }
inline Result<int64_t> iso_week_year(const Time& t) {
  return week_reading::on_local_day(t, day_readings::iso_week_year);
}
inline Result<int64_t> week_of_year(const Time& t) { return week_reading::on_local_day(t, day_readings::sunday_week); }

inline Result<int64_t> weeks_in_year(const Time& t) {
  return week_reading::on_local_day(t, [](int64_t days) {
    const int64_t year = week_reading::year_of(days);
    return sunday_week_at(days_from_civil(year, 12, 31), year);
  });
}

inline Result<int64_t> iso_weeks_in_year(const Time& t) {
  // 28 December always lies in the last ISO week of its calendar year.
  return week_reading::on_local_day(t, [](int64_t days) -> int64_t {
    const int64_t year = week_reading::year_of(days);
    return iso_week_date(days_from_civil(year, 12, 28), year).week;
  });
}

inline Result<int64_t> days_in_year(const Time& t) {
  return week_reading::on_local_day(
      t, [](int64_t days) -> int64_t { return days_in_year_of(week_reading::year_of(days)); });
}

inline Result<int64_t> days_in_month(const Time& t) {
  auto wall = wall_clock(t);
  if (!wall) return wall.error();
  const CivilDate c = civil_from_days(wall->days());
  return days_in_month_of(c.year, c.month);
}

inline Result<bool> in_leap_year(const Time& t) {
  return week_reading::on_local_day(t, [](int64_t days) { return is_leap_year(week_reading::year_of(days)); });
}

Result<Time> set_week(const Time& t, int64_t value);
Result<Time> set_iso_week(const Time& t, int64_t value);
Result<Time> set_iso_weekday(const Time& t, int64_t value);
Result<Time> set_day_of_year(const Time& t, int64_t value);

}  // namespace varnel
