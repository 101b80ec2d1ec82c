// format(pattern): the wall-clock reading of a time value written by a token
// pattern, e.g. for 2024-03-05 07:08:09.007 in Asia/Kolkata
//   "YYYY-MM-DD HH:mm:ss.SSS Z"  ->  "2024-03-05 07:08:09.007 +05:30"
//   "dddd, MMMM D"               ->  "Tuesday, March D"   (a single "D" is literal)
// Names are English; offsets are rounded to the minute and never written "Z".
#pragma once

#include <string>
#include <string_view>

#include "tokens/convert_pattern.h"
#include "core/time_value.h"

namespace varnel {

// The method format(pattern).
Result<InlineText> format_time(const Time& t, std::string_view pattern);

// format(t, text) and f"{t:text}": the empty text is the repr, a text with a
// "%" a strftime pattern as Python's datetime reads it (format/strftime.h), any
// other a format() pattern.
Result<InlineText> format_any(const Time& t, std::string_view text);

namespace fmt {

// Writes `items` for a local reading, appending to `out`.
void render(const DirectiveList& items, const LocalReading& reading, std::string& out);

}  // namespace fmt
}  // namespace varnel
