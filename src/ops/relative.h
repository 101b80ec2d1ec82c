// English relative-time phrases: "a few seconds", "in 3 hours", "5 days ago".
//
// The phrase depends only on a signed count of milliseconds; a month is 30 days
// and a year 365 days here. A positive count reads as the future ("in 2 hours"),
// zero or a negative count as the past ("2 hours ago"), unless the suffix is
// left off. Examples: 45000 ms -> "a minute", 90000 ms -> "2 minutes",
// -9223372036854775808 ms with suffix -> "292471209 years ago".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/duration.h"
#include "core/time_error.h"
#include "core/time_value.h"

namespace varnel {

// A phrase is at most 31 bytes: a 19-digit count, " minutes" and " ago".
inline constexpr size_t kPhraseCapacity = AsciiText::kCapacity;

// Writes the phrase into `out` (at least kPhraseCapacity bytes) and returns its length.
size_t write_relative_phrase(int64_t ms, bool without_suffix, char* out);

AsciiText relative_phrase(int64_t ms, bool without_suffix);

// The phrase of a duration: the suffix is written only when asked for.
AsciiText humanize(const Duration& d, bool with_suffix);

// `t` as seen from `other` (this instant minus the other).
Result<AsciiText> phrase_from_time(const Time& t, const Time& other, bool without_suffix);
// `other` as seen from `t` (the other instant minus this one).
Result<AsciiText> phrase_to_time(const Time& t, const Time& other, bool without_suffix);
// `t` as seen from the present, and the present as seen from `t`.
Result<AsciiText> phrase_from_now(const Time& t, bool without_suffix);
Result<AsciiText> phrase_to_now(const Time& t, bool without_suffix);

}  // namespace varnel
