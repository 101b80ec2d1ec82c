// The standard library's datetime as plain fields, in both directions.
//
// A datetime holds a wall-clock reading to the microsecond in years 1..9999,
// a fold bit and, when aware, its offset from UTC. For example
//   datetime(2024, 11, 3, 1, 30, fold=1) naive, read in America/New_York,
//     is the second 01:30 of that night: 06:30 UTC (the first is 05:30 UTC);
//   datetime(2024, 7, 1, 14, 0, 0, 999, tzinfo=ZoneInfo("Europe/Paris"))
//     is 12:00:00.000 UTC: the 999 microseconds drop to the earlier millisecond.
#pragma once

#include <cstdint>

#include "core/time_value.h"

namespace varnel {

// A wall-clock reading to the microsecond, as datetime's fields hold it.
struct MicroDateTime {
  int64_t year;     // 1..9999
  int month;        // 1..12
  int day;          // 1..31
  int hour;         // 0..23
  int minute;       // 0..59
  int second;       // 0..59
  int microsecond;  // 0..999999
};

// What from_datetime reads off a datetime object.
struct DatetimeFields {
  MicroDateTime wall;
  bool fold = false;
  bool aware = false;        // its utcoffset() gave an offset
  int64_t utcoffset_us = 0;  // wall clock minus UTC, when aware
  // The IANA name that its tzinfo carries (a ZoneInfo key, "UTC", a pytz
  // zone), or the path of a compiled zone file under a "zoneinfo" folder
  // (dateutil); none when the tzinfo has no name.
  OptText zone_name;
  // The tzinfo's repr, for the error when it has no name and none was given.
  std::string_view tzinfo_text;
};

// The instant of `dt`, read in `timezone`, or in the zone its tzinfo names
// when `timezone` is None. An aware datetime gives its own instant; a naive
// one is wall-clock time in `timezone` (required), resolved as every wall
// clock is (forward out of a gap), with fold choosing the later instant of a
// repeated time. Digits below the millisecond drop to the earlier instant.
Result<Time> from_datetime(const DatetimeFields& dt, OptText timezone);

// What to_datetime needs: the value's UTC reading to the microsecond, and its
// local reading for the error when zoneinfo's data puts it out of range.
struct DatetimeParts {
  MicroDateTime utc;
  DateTime local;
  tz::ZoneId zone;
  bool utc_zone;  // the zone named "UTC", which datetime spells timezone.utc
};

// Fails with DatetimeRange when the UTC or the local year lies outside 1..9999,
// and with the local reading's error for a record outside the supported range.
Result<DatetimeParts> datetime_parts(const Time& t);

}  // namespace varnel
