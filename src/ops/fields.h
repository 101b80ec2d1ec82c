// Calendar fields of a time value, read and written by name on the wall clock
// of the value's own zone.
//
// Bases: month() is 0 = January, day() is 0 = Sunday, quarter() is 1..4, and
// setters take the same bases. Setters of the time-of-day fields and of
// day/date move the wall clock by (value - current) steps, so out-of-range
// values roll over:
//   <2024-03-13 10:15:20 UTC>.set_second(75)  ->  2024-03-13 10:16:15
//   <2024-03-15>.set_date(0)                  ->  2024-02-29
// Month, quarter and year move the calendar date in 32-bit arithmetic and
// clamp the day of month:
//   <2024-01-31 10:00>.set_month(1)           ->  2024-02-29 10:00
#pragma once

#include <cstdint>
#include <string_view>

#include "core/time_value.h"
#include "core/wall_clock.h"

namespace varnel {

// The order is the one the invalid-field message lists.
enum class TimeField : uint8_t { Millisecond, Second, Minute, Hour, Day, Date, Month, Quarter, Year };

// Caller text -> field: trimmed of White_Space, ASCII letters lower-cased, then
// matched in full ("M" is minute; month is "mo"/"month"/"months"). There is no
// week field. The error carries the caller's text unchanged.
Result<TimeField> parse_field(std::string_view text);

// The value of a field on a wall clock within the supported years: time-of-day
// fields need the millisecond of the day alone, calendar fields the serial day
// alone.
template <TimeField F>
constexpr int64_t field_of_wall(WallMs wall) {
  if constexpr (F == TimeField::Millisecond) {
    return wall.ms_of_day() % kMsPerSecond;
  } else if constexpr (F == TimeField::Second) {
    return wall.ms_of_day() / kMsPerSecond % 60;
  } else if constexpr (F == TimeField::Minute) {
    return wall.ms_of_day() / 60000 % 60;
  } else if constexpr (F == TimeField::Hour) {
    return wall.ms_of_day() / 3600000;
  } else if constexpr (F == TimeField::Day) {
    return weekday_from_days(wall.days());
  } else {
    const CivilDate c = civil_from_days(wall.days());
    if constexpr (F == TimeField::Date) return c.day;
    else if constexpr (F == TimeField::Month) return c.month - 1;
    else if constexpr (F == TimeField::Quarter) return (c.month - 1) / 3 + 1;
    else return c.year;
  }
}

// Reading a field: the getters read the wall clock and one field from it, so
// none of them pays for more of the reading than its field needs.
template <TimeField F>
Result<int64_t> field_getter(const Time& t) {
  auto wall = wall_clock(t);
  if (!wall) return wall.error();
  return field_of_wall<F>(*wall);
}

Result<int64_t> read_field(const Time& t, TimeField f);

// Writing a field: a new value with the field set (see above).
Result<Time> write_field(const Time& t, TimeField f, int64_t value);

template <TimeField F>
Result<Time> field_setter(const Time& t, int64_t value) {
  return write_field(t, F, value);
}

// `wall`, the wall clock of `t`, moved by (value - current) steps of `step_ms`
// and resolved back to an instant in t's zone (earlier instant in an overlap,
// forward out of a gap); every product and sum is checked.
Result<Time> shift_by_steps(const Time& t, WallMs wall, int64_t value, int64_t current, int64_t step_ms);

// The fields named by a caller. `value` is already converted when the name is
// parsed, so a bad value is reported before a bad name.
Result<int64_t> get_field(const Time& t, std::string_view field);
Result<Time> set_field(const Time& t, std::string_view field, int64_t value);

}  // namespace varnel
