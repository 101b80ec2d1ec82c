#include "parse/parse_columns.h"

#include "format/convert_pattern.h"
#include "parse/parse_input.h"
#include "parse/pattern_parse.h"

namespace varnel::col {

ColumnOutcome parse_column(const Job& job, const TextInput& texts, tz::ZoneId zone) {
  return map_texts(job, texts, ColumnKind::Time, zone, INT64_MIN,
                   [&] { return [&](std::string_view text) { return parse_input(text, zone); }; });
}

Status check_parse_pattern(std::string_view pattern) {
  fmt::DirectiveList items;
  const fmt::PatternFault fault = fmt::compile_pattern(pattern, items);
  if (fault.found) return TimeError::invalid_pattern(pattern, fault.directive, fault.unfinished);
  return Ok{};
}

ColumnOutcome parse_format_column(const Job& job, const TextInput& texts, std::string_view pattern, tz::ZoneId zone) {
  fmt::DirectiveList items;
  fmt::compile_pattern(pattern, items);  // checked by check_parse_pattern
  return map_texts(job, texts, ColumnKind::Time, zone, INT64_MIN, [&] {
    return [&](std::string_view text) { return parse_with_directives(items, text, pattern, zone); };
  });
}

}  // namespace varnel::col
