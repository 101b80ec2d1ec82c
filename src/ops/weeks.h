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

#include "ops/fields.h"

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

// The same from the serial day alone: the week-based year is the calendar year
// of the week's Thursday.
constexpr IsoWeekDate iso_week_date(int64_t days) {
  const int wd = weekday_from_days(days);
  const int iso = wd == 0 ? 7 : wd;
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

namespace detail {

constexpr int64_t year_of_day(int64_t days) { return civil_from_days(days).year; }

// Reads t's local serial day and applies `fn` to it: none of the week getters
// needs the time of day.
template <class Fn>
auto with_local_day(const Time& t, Fn fn) -> Result<decltype(fn(int64_t{}))> {
  auto wall = local_wall_ms(t);
  if (!wall) return wall.error();
  return fn(wall_days(*wall));
}

}  // namespace detail

// The getters are defined here so that the method bindings inline them, as
// they do the field getters.
inline Result<int64_t> local_day_of_year(const Time& t) {
  return detail::with_local_day(
      t, [](int64_t days) { return days - days_from_civil(detail::year_of_day(days), 1, 1) + 1; });
}

inline Result<int64_t> local_iso_weekday(const Time& t) {
  return detail::with_local_day(t, [](int64_t days) -> int64_t {
    const int wd = weekday_from_days(days);
    return wd == 0 ? 7 : wd;
  });
}

inline Result<int64_t> local_iso_week(const Time& t) {
  return detail::with_local_day(t, [](int64_t days) -> int64_t { return iso_week_date(days).week; });
}

inline Result<int64_t> local_iso_week_year(const Time& t) {
  return detail::with_local_day(t, [](int64_t days) { return iso_week_date(days).year; });
}

inline Result<int64_t> local_week_of_year(const Time& t) {
  // A local date lies within the supported years: no range check to make.
  return detail::with_local_day(t, [](int64_t days) { return sunday_week_at(days, detail::year_of_day(days)); });
}

inline Result<int64_t> local_weeks_in_year(const Time& t) {
  return detail::with_local_day(t, [](int64_t days) {
    const int64_t year = detail::year_of_day(days);
    return sunday_week_at(days_from_civil(year, 12, 31), year);
  });
}

inline Result<int64_t> local_iso_weeks_in_year(const Time& t) {
  // 28 December always lies in the last ISO week of its calendar year.
  return detail::with_local_day(t, [](int64_t days) -> int64_t {
    const int64_t year = detail::year_of_day(days);
    return iso_week_date(days_from_civil(year, 12, 28), year).week;
  });
}

inline Result<int64_t> local_days_in_year(const Time& t) {
  return detail::with_local_day(t, [](int64_t days) -> int64_t { return days_in_year_of(detail::year_of_day(days)); });
}

inline Result<int64_t> local_days_in_month(const Time& t) {
  return detail::with_local_day(t, [](int64_t days) -> int64_t {
    const CivilDate c = civil_from_days(days);
    return days_in_month_of(c.year, c.month);
  });
}

inline Result<bool> local_is_leap_year(const Time& t) {
  return detail::with_local_day(t, [](int64_t days) { return is_leap_year(detail::year_of_day(days)); });
}

Result<Time> set_week(const Time& t, int64_t value);
Result<Time> set_iso_week(const Time& t, int64_t value);
Result<Time> set_iso_weekday(const Time& t, int64_t value);
Result<Time> set_day_of_year(const Time& t, int64_t value);

}  // namespace varnel
