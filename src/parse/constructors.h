// Every way of making a time value from outside data, except parsing with a
// caller's token pattern. Each checks its arguments in a fixed order and stops
// at the first error; the zone is always looked up before any time is read,
// e.g. parse("garbage", "Nowhere/City") reports the zone, not the input.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/time_value.h"

namespace varnel {

Result<Time> now(OptText timezone);
Result<Time> parse(std::string_view input, OptText timezone);
// The class constructor: None as input means now.
Result<Time> construct(OptText input, OptText timezone);
Result<Time> from_unix_ms(int64_t unix_ms, OptText timezone);
Result<Time> from_unix(int64_t unix_seconds, OptText timezone);
// [year, month0, date, hour, minute, second, millisecond]; 1 to 7 items, every
// item after the year may be out of its usual range and rolls over.
Result<Time> from_array(std::span<const int64_t> components, OptText timezone);
Result<std::vector<int64_t>> parse_batch(std::span<const std::string_view> inputs, OptText timezone);

}  // namespace varnel
