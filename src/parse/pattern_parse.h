// Parsing text laid out as a token pattern describes it (the token language of
// format()). For example, in UTC:
//   parse_with_pattern("2024-03-05 14:30:07.042", "YYYY-MM-DD HH:mm:ss.SSS")  ->  1709649007042
//   parse_with_pattern("2024-03-05T14:30:00+05:30", "YYYY-MM-DDTHH:mm:ssZ")  ->  1709629200000
//   parse_with_pattern("05/03/2024", "DD/MM/YYYY")  ->  local midnight of 5 March 2024
// A parsed offset fixes the instant; a date and time without one is a wall-clock
// time in the zone; a date without any time-of-day field is local midnight. A
// pattern that yields some time fields but no complete time of day (an "hh"
// without "A"/"a", an hour without minutes) fails rather than drop them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/time_value.h"
#include "format/convert_pattern.h"

namespace varnel {

// One text. Failures quote the input and the pattern as the caller wrote them:
// "Invalid date input: <input> (format: <pattern>)".
Result<int64_t> parse_with_pattern(std::string_view input, std::string_view pattern, tz::ZoneId zone);

// The same with the pattern already compiled (fmt::compile_pattern), for
// parsing many texts with one pattern; `pattern` is the caller's text, for
// the error message.
Result<int64_t> parse_with_directives(const fmt::DirectiveList& items, std::string_view input,
                                      std::string_view pattern, tz::ZoneId zone);

// One text, or many, with the zone named by a caller. The zone is resolved
// first (also for an empty batch); a batch stops at its first failure.
Result<Time> parse_format(std::string_view input, std::string_view pattern, OptText timezone);
Result<std::vector<int64_t>> parse_format_batch(std::span<const std::string_view> inputs,
                                                     std::string_view pattern, OptText timezone);

}  // namespace varnel
