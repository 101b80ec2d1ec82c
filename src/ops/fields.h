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

namespace varnel {

// The order is the one the invalid-field message lists.
enum class TimeField : uint8_t { Millisecond, Second, Minute, Hour, Day, Date, Month, Quarter, Year };

// Caller text -> field: trimmed of White_Space, ASCII letters lower-cased, then
// matched in full ("M" is minute; month is "mo"/"month"/"months"). There is no
// week field. The error carries the caller's text unchanged.
Result<TimeField> parse_field(std::string_view text);

// The wall clock of `t` as milliseconds since 1970-01-01 00:00 on the local
// clock, failing exactly where local_reading fails. The getters read one field
// from it, so none of them pays for more of the reading than its field needs.
[[gnu::always_inline]] inline Result<int64_t> local_wall_ms(const Time& t) {
  if (!ms_in_range(t.utc_ms)) [[unlikely]]
    return TimeError::invalid_timestamp(t.utc_ms);
  // kMinMs is a whole number of seconds: unsigned division from there floors.
  const uint64_t rel = static_cast<uint64_t>(t.utc_ms - kMinMs);
  const int64_t secs = static_cast<int64_t>(rel / kMsPerSecond) + kMinMs / kMsPerSecond;
  const int64_t wall = t.utc_ms + int64_t{tz::offsets_at(t.zone, secs).total()} * kMsPerSecond;
  // The offset is whole seconds, so this is local_reading's test on the local
  // seconds: the local date must stay within the supported years.
  if (!ms_in_range(wall)) [[unlikely]]
    return TimeError::invalid_timestamp(t.utc_ms);
  return wall;
}

// Serial day and millisecond of the day of a wall clock within [kMinMs, kMaxMs].
// kMinMs starts a day, so unsigned division from there floors.
constexpr int64_t wall_days(int64_t wall) {
  return static_cast<int64_t>((static_cast<uint64_t>(wall) - static_cast<uint64_t>(kMinMs)) / kMsPerDay) + kMinDay;
}
constexpr uint32_t wall_ms_of_day(int64_t wall) {
  return static_cast<uint32_t>((static_cast<uint64_t>(wall) - static_cast<uint64_t>(kMinMs)) % kMsPerDay);
}

// The value of a field on a wall clock within [kMinMs, kMaxMs]: time-of-day
// fields need the millisecond of the day alone, calendar fields the serial day
// alone.
template <TimeField F>
constexpr int64_t field_of_wall(int64_t wall) {
  if constexpr (F == TimeField::Millisecond) {
    return wall_ms_of_day(wall) % kMsPerSecond;
  } else if constexpr (F == TimeField::Second) {
    return wall_ms_of_day(wall) / kMsPerSecond % 60;
  } else if constexpr (F == TimeField::Minute) {
    return wall_ms_of_day(wall) / 60000 % 60;
  } else if constexpr (F == TimeField::Hour) {
    return wall_ms_of_day(wall) / 3600000;
  } else if constexpr (F == TimeField::Day) {
    return weekday_from_days(wall_days(wall));
  } else {
    const CivilDate c = civil_from_days(wall_days(wall));
    if constexpr (F == TimeField::Date) return c.day;
    else if constexpr (F == TimeField::Month) return c.month - 1;
    else if constexpr (F == TimeField::Quarter) return (c.month - 1) / 3 + 1;
    else return c.year;
  }
}

Result<int64_t> local_field(const Time& t, TimeField f);
Result<Time> set_field(const Time& t, TimeField f, int64_t value);

// `wall`, the wall clock of `t` (local_wall_ms), moved by an exact number of
// milliseconds and resolved back to an instant in t's zone (earlier instant
// in an overlap, forward out of a gap).
Result<Time> shift_wall_clock(const Time& t, int64_t wall, int64_t amount_ms);
// Moves by (value - current) steps of `step_ms`, checking every product and sum.
Result<Time> shift_by_steps(const Time& t, int64_t wall, int64_t value, int64_t current, int64_t step_ms);

// Methods of the value: year(), ..., get(field), set_year(value), ..., set(field, value).
template <TimeField F>
Result<int64_t> field_getter(const Time& t) {
  auto wall = local_wall_ms(t);
  if (!wall) return wall.error();
  return field_of_wall<F>(*wall);
}

template <TimeField F>
Result<Time> field_setter(const Time& t, int64_t value) {
  return set_field(t, F, value);
}

Result<int64_t> get_named_field(const Time& t, std::string_view field);
// `value` is already converted when the name is parsed, so a bad value is
// reported before a bad name.
Result<Time> set_named_field(const Time& t, std::string_view field, int64_t value);

}  // namespace varnel
