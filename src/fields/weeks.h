// Week and year numbering of a time value, read on its local date.
//
// Two week numberings, which never mix:
//   * ISO 8601: Monday..Sunday weeks; week 1 holds the year's first Thursday,
//     so 2024-12-31 is week 1 of ISO year 2025 and 2000-01-01 week 52 of 1999.
//   * Sunday weeks: Sunday..Saturday; week 1 holds 1 January however short it
//     is, and weeks run on to 31 December without carry-over (53, or 54 in a
//     leap year starting on a Saturday, such as 2000 and 2028).
// The setters move the wall clock by whole days or weeks (value - current) and
// let out-of-range values roll over: set_day_of_year(0) is 31 December of the
// year before.
#pragma once

#include <cstdint>

#include "fields/fields.h"

namespace varnel {

struct IsoWeekDate {
  int64_t year;  // week-based year
  int week;      // 1..53
  int weekday;   // 1 = Monday .. 7 = Sunday
};

// ISO week date of a serial day (days since 1970-01-01) whose calendar year is
// `year`.
constexpr IsoWeekDate iso_week_date(int64_t days, int64_t year) {
  const int wd = weekday_from_days(days);
  const int iso = wd == 0 ? 7 : wd;
  // The week belongs to the year of its Thursday: this year, or one either side.
  const int64_t thursday = days + 4 - iso;
  int64_t jan1 = days_from_civil(year, 1, 1);
  if (thursday < jan1) {
    --year;
    jan1 -= days_in_year_of(year);
  } else if (thursday >= jan1 + days_in_year_of(year)) {
    jan1 += days_in_year_of(year);
    ++year;
  }
  return {year, static_cast<int>((thursday - jan1) / 7 + 1), iso};
}

// Sunday week number of a date; fails when the date's 1 January is outside the
// supported years.
Result<int64_t> sunday_week_of(const CivilDate& date);

Result<int64_t> local_day_of_year(const Time& t);
Result<int64_t> local_iso_weekday(const Time& t);
Result<int64_t> local_iso_week(const Time& t);
Result<int64_t> local_iso_week_year(const Time& t);
Result<int64_t> local_week_of_year(const Time& t);
Result<int64_t> local_weeks_in_year(const Time& t);
Result<int64_t> local_iso_weeks_in_year(const Time& t);
Result<int64_t> local_days_in_year(const Time& t);
Result<int64_t> local_days_in_month(const Time& t);
Result<bool> local_is_leap_year(const Time& t);

Result<Time> set_week(const Time& t, int64_t value);
Result<Time> set_iso_week(const Time& t, int64_t value);
Result<Time> set_iso_weekday(const Time& t, int64_t value);
Result<Time> set_day_of_year(const Time& t, int64_t value);

}  // namespace varnel
