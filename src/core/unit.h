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
