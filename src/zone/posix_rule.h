// A zone's POSIX TZ footer rule, as parsed by tools/gen_zones.py, and the
// period of it that contains an instant.
//
// Example, America/New_York "EST5EDT,M3.2.0,M11.1.0": standard {-18000, 0},
// daylight {-18000, 3600}; daylight time starts on the second Sunday of March
// at 02:00 standard time and ends on the first Sunday of November at 02:00
// daylight time. For 2024 that is 07:00 UTC on 10 March and 06:00 UTC on
// 3 November, so rule_period_at(ny, <2024-07-01>) is
// {daylight, 2024-03-10T07:00Z, 2024-11-03T06:00Z}.
//
// Rule times are seconds from local midnight of the rule's day and may be
// negative or beyond 24 hours ("M3.5.0/-1" in America/Nuuk, "M3.4.4/50" in
// Asia/Gaza), so a transition can land on another calendar day.
#pragma once

#include <cstdint>

#include "zone/zone_db.h"

namespace varnel::tz {

// When a rule fires in a given year.
struct RuleDate {
  enum Kind : uint8_t {
    kMonthWeekDay = 0,  // "Mm.w.d": weekday d (0 = Sunday) of week w (5 = last) of month m
    kJulianNoLeap = 1,  // "Jn": day n in 1..365, February 29 never counted
    kDayOfYear = 2,     // "n": day n in 0..365, February 29 counted
  };
  uint8_t kind;
  uint8_t month;    // 1..12 (kMonthWeekDay)
  uint8_t week;     // 1..5  (kMonthWeekDay)
  uint8_t weekday;  // 0..6  (kMonthWeekDay)
  int16_t day;      // kJulianNoLeap / kDayOfYear
  int32_t time_s;   // seconds after local midnight, -167h..167h
};

struct PosixRule {
  Offsets std;
  Offsets dst;   // equal to std when the rule has no daylight saving
  bool has_dst;
  RuleDate start;  // in the local time of the standard period
  RuleDate end;    // in the local time of the daylight period
};


// A period of the rule that contains `utc_seconds`: its offsets are constant
// over [start, end), which may be shorter than the full stretch (a period is
// cut where the year changes). Valid for instants in years -262145..262144.
Period rule_period_at(const PosixRule& rule, int64_t utc_seconds);

}  // namespace varnel::tz
