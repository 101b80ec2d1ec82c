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
#include <memory>
#include <string_view>

#include "core/time_value.h"
#include "parse/pattern_shapes.h"
#include "tokens/convert_pattern.h"

namespace varnel {

// One text. Failures quote the input and the pattern as the caller wrote them:
// "Invalid date input: <input> (format: <pattern>)".
Result<int64_t> parse_with_pattern(std::string_view input, std::string_view pattern, tz::ZoneId zone);

// Many texts with one pattern, compiled once: to its fixed-width layouts
// where it has them (parse/pattern_shapes.h), which read most texts, and to
// the directives of the general parser, which reads the others. A pattern
// holding a directive the parser does not accept fails every text as
// parse_with_pattern fails it. `pattern` is the caller's text, which must
// outlive the parser.
class PatternParser {
 public:
  PatternParser(std::string_view pattern, tz::ZoneId zone);
  Result<int64_t> operator()(std::string_view input) const;

  // For loops of their own over many texts: the layouts (empty when the
  // pattern has none), and the general parser alone.
  const parse_detail::PatternShapes& shapes() const { return shapes_; }
  Result<int64_t> general(std::string_view input) const;

 private:
  std::unique_ptr<fmt::DirectiveList> items_;  // on the heap, so that a parser can be moved
  parse_detail::PatternShapes shapes_;
  std::string_view pattern_;
  tz::ZoneId zone_;
  bool refused_;
  bool shuffles_ = false;  // the layouts are read with the byte shuffles
};

// One text with the zone named by a caller, the zone resolved first.
Result<Time> parse_format(std::string_view input, std::string_view pattern, OptText timezone);

// The rows of parse_format_batch: the zone resolved once, before any text (so
// an empty batch still reports a bad zone); the caller applies the parser to
// the texts in order (columns/batch_map.h).
Result<PatternParser> parse_format_batch(std::string_view pattern, OptText timezone);

}  // namespace varnel
