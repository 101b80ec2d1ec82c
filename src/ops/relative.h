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

#include "core/duration_value.h"
#include "core/time_error.h"
#include "core/time_value.h"

namespace varnel {

// A phrase is at most 31 bytes: a 19-digit count, " minutes" and " ago".
inline constexpr size_t kPhraseCapacity = AsciiText::kCapacity;

// Writes the phrase into `out` (at least kPhraseCapacity bytes) and returns its length.
size_t write_relative_phrase(int64_t ms, bool without_suffix, char* out);

AsciiText relative_phrase(int64_t ms, bool without_suffix);

// VarnelDuration.humanize: the suffix is written only when asked for.
AsciiText duration_humanize(const Duration& d, bool with_suffix);

// `self` as seen from `other` (this instant minus the other).
Result<AsciiText> relative_from_time(const Time& self, const Time& other, bool without_suffix);
// `other` as seen from `self` (the other instant minus this one).
Result<AsciiText> relative_to_time(const Time& self, const Time& other, bool without_suffix);
// `self` as seen from the present, and the present as seen from `self`.
Result<AsciiText> relative_from_now(const Time& self, bool without_suffix);
Result<AsciiText> relative_to_now(const Time& self, bool without_suffix);

}  // namespace varnel
