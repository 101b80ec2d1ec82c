// Week numbering of a date given as a serial day (days since 1970-01-01).
//
// Two week numberings, which never mix:
//   * ISO 8601: Monday..Sunday weeks; week 1 holds the year's first Thursday,
//     so 2024-12-31 is week 1 of ISO year 2025 and 2000-01-01 week 52 of 1999.
//   * Sunday weeks: Sunday..Saturday; week 1 holds 1 January however short it
//     is, and weeks run on to 31 December without carry-over (53, or 54 in a
//     leap year starting on a Saturday, such as 2000 and 2028).
#pragma once

#include <cstdint>

#include "calendar/civil.h"

namespace varnel {

struct IsoWeekDate {
  int64_t year;  // week-based year
  int week;      // 1..53
  int weekday;   // 1 = Monday .. 7 = Sunday
};

// 1 = Monday .. 7 = Sunday.
constexpr int iso_weekday_from_days(int64_t days) {
  const int wd = weekday_from_days(days);
  return wd == 0 ? 7 : wd;
}

// ISO week date of a serial day whose calendar year is `year`.
constexpr IsoWeekDate iso_week_date(int64_t days, int64_t year) {
  const int iso = iso_weekday_from_days(days);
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

// The same from the serial day alone: the week-based year is the calendar year
// of the week's Thursday.
constexpr IsoWeekDate iso_week_date(int64_t days) {
  const int iso = iso_weekday_from_days(days);
  const int64_t thursday = days + 4 - iso;
  const int64_t year = civil_from_days(thursday).year;
  // The Thursday lies on or after 1 January of its own year: an unsigned division.
  return {year, static_cast<int>(static_cast<uint64_t>(thursday - days_from_civil(year, 1, 1)) / 7 + 1), iso};
}

// Sunday week number of a serial day in calendar year `year`.
constexpr int64_t sunday_week_at(int64_t days, int64_t year) {
  const int64_t jan1 = days_from_civil(year, 1, 1);
  return (days - jan1 + weekday_from_days(jan1)) / 7 + 1;
}

// Day of the year, 1 = 1 January, of a serial day in calendar year `year`.
constexpr int64_t day_of_year_at(int64_t days, int64_t year) { return days - days_from_civil(year, 1, 1) + 1; }

}  // namespace varnel
