#include "parse/parse_columns.h"

#include "parse/parse_input.h"
#include "parse/pattern_parse.h"

namespace varnel::col {

ColumnOutcome parse_column(const Job& job, const TextInput& texts, tz::ZoneId zone) {
  return map_texts(job, texts, ColumnKind::Time, zone, INT64_MIN,
                   [&] { return [&](std::string_view text) { return parse_input(text, zone); }; });
}

ColumnOutcome parse_format_column(const Job& job, const TextInput& texts, std::string_view pattern, tz::ZoneId zone) {
  const PatternParser parse(pattern, zone);  // the pattern is checked with fmt::pattern_fault first
  return map_texts(job, texts, ColumnKind::Time, zone, INT64_MIN,
                   [&] { return [&](std::string_view text) { return parse(text); }; });
}

}  // namespace varnel::col
