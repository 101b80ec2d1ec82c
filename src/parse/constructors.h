// Every way of making a time value from outside data, except parsing with a
// caller's token pattern. Each checks its arguments in a fixed order and stops
// at the first error; the zone is always looked up before any time is read,
// e.g. parse("garbage", "Nowhere/City") reports the zone, not the input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/time_value.h"
#include "parse/parse_input.h"

namespace varnel {

Result<Time> now(OptText timezone);
Result<Time> parse(std::string_view input, OptText timezone);
// The class constructor: None as input means now.
Result<Time> construct(OptText input, OptText timezone);
Result<Time> from_unix_ms(int64_t unix_ms, OptText timezone);
Result<Time> from_unix(int64_t unix_seconds, OptText timezone);

// [year, month0, date, hour, minute, second, millisecond]: the first seven
// items of the caller's sequence and how many it held. 1 to 7 items, every
// item after the year may be out of its usual range and rolls over.
struct Components {
  std::array<int64_t, 7> items{};
  size_t count = 0;
};
Result<Time> from_array(const Components& components, OptText timezone);

// The rows of parse_batch: each text read as parse() reads it, in the zone
// looked up once, before any text (so an empty batch still reports a bad
// zone). The caller applies it to the texts in order (columns/batch_map.h).
struct BatchParser {
  tz::ZoneId zone;
  Result<int64_t> operator()(std::string_view text) const { return parse_input(text, zone); }
};
Result<BatchParser> parse_batch(OptText timezone);

}  // namespace varnel
