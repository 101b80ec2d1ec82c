// Units of time named by callers: "ms", "Days ", "M" (minute: letters are
// lower-cased before matching, so month is only "mo"/"month"/"months").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time_error.h"

namespace varnel {

// Finest to coarsest; the numeric value is the position in supported_units().
enum class TimeUnit : uint8_t { Millisecond, Second, Minute, Hour, Day, Week, Month, Quarter, Year };

inline constexpr std::string_view kUnitNames[9] = {"millisecond", "second", "minute", "hour", "day",
                                                   "week",        "month",  "quarter", "year"};

// Length of each unit in milliseconds, on the time line: exact up to a week
// (a day is always 24 hours here); a month is the average Gregorian month,
// 30.436875 days, a quarter three of those, a year 365.2425 days. Durations
// and differences use these; calendar arithmetic moves days and months on
// the wall clock instead.
inline constexpr int64_t kUnitMs[9] = {
    1, 1000, 60000, 3600000, 86400000, 604800000, 2629746000, 7889238000, 31556952000,
};

constexpr int64_t unit_ms(TimeUnit u) { return kUnitMs[static_cast<int>(u)]; }

// Whether a unit moves the UTC instant by a fixed length (millisecond to
// hour) rather than the calendar date on the wall clock (day and larger).
constexpr bool on_time_line(TimeUnit u) { return u <= TimeUnit::Hour; }

// The unit a caller's text names, if any (trimmed, ASCII letters compared
// without case). Returns in a register; parse_unit below is inline around it
// so that callers build no Result on the usual path.
std::optional<TimeUnit> find_unit(std::string_view text);

[[gnu::cold]] TimeError invalid_unit(std::string_view text);

inline Result<TimeUnit> parse_unit(std::string_view text) {
  if (const auto unit = find_unit(text)) [[likely]] return *unit;
  return invalid_unit(text);
}

// The canonical names, finest first.
std::vector<std::string> supported_units();

}  // namespace varnel
