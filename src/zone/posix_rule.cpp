#include "zone/posix_rule.h"

#include <algorithm>

#include "calendar/civil.h"

namespace varnel::tz {

namespace {

constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Day count of the rule date in a year that starts on day count jan1.
int64_t rule_day(const RuleDate& date, int64_t year, int64_t jan1) {
  const bool leap = is_leap_year(year);
  switch (date.kind) {
    case RuleDate::kMonthWeekDay: {
      const int64_t first = jan1 + kDaysBeforeMonth[date.month - 1] + (leap && date.month > 2);
      int mday = 1 + static_cast<int>(floor_mod(date.weekday - weekday_from_days(first), 7)) +
                 (date.week - 1) * 7;
      if (mday > days_in_month_of(year, date.month)) mday -= 7;  // week 5 = the last one
      return first + mday - 1;
    }
    case RuleDate::kJulianNoLeap:
      return jan1 + date.day - 1 + (leap && date.day >= 60);
    default:  // kDayOfYear
      return jan1 + date.day;
  }
}

}  // namespace

Period rule_period_at(const PosixRule& rule, int64_t t) {
  if (!rule.has_dst) return {rule.std, kTimeMin, kTimeMax};

  // Like zoneinfo, read each year on its own, the year taken on the
  // standard-time clock: daylight time runs from the year's start date to its
  // end date or, when the end comes first (southern hemisphere), outside
  // them. A rule spanning the whole year, "EST5EDT,0/0,J365/25", thus stays in
  // daylight time, and so does one whose two dates are equal.
  const int64_t std_total = rule.std.total();
  const int64_t y = civil_from_days(floor_div(t + std_total, kSecondsPerDay)).year;
  const int64_t jan1 = days_from_civil(y, 1, 1);
  const int64_t start =
      rule_day(rule.start, y, jan1) * kSecondsPerDay + rule.start.time_s - std_total;
  const int64_t end =
      rule_day(rule.end, y, jan1) * kSecondsPerDay + rule.end.time_s - rule.dst.total();
  const bool in_dst = start < end ? (start <= t && t < end) : !(end <= t && t < start);

  // The state can change only at the two dates and where the year changes.
  int64_t from = jan1 * kSecondsPerDay - std_total;
  int64_t to = (jan1 + days_in_year_of(y)) * kSecondsPerDay - std_total;
  for (const int64_t change : {start, end}) {
    if (change <= t) {
      from = std::max(from, change);
    } else {
      to = std::min(to, change);
    }
  }
  return {in_dst ? rule.dst : rule.std, from, to};
}

}  // namespace varnel::tz
