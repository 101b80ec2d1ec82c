#include "format/format_columns.h"

#include <memory>

#include "core/wall_clock.h"
#include "tokens/convert_pattern.h"
#include "format/locale_format.h"
#include "format/locale_render.h"
#include "format/render.h"
#include "text/inline_text.h"

namespace varnel::col {
namespace {

// Instants that read, in any zone, as a local date of a year in 0..9999:
// zone offsets stay within a day, so a day's margin at either end suffices.
constexpr int64_t kFourDigitLow = days_from_civil(0, 1, 2) * kMsPerDay;
constexpr int64_t kFourDigitHigh = days_from_civil(9999, 12, 31) * kMsPerDay - 1;

// A rendering held for build_text.
struct HeldText {
  const char* data;
  size_t size;
  std::string_view view() const { return {data, size}; }
};

}  // namespace

ColumnOutcome to_iso_column(const Job& job, const IntInput& times, tz::ZoneId zone) {
  tz::InstantIndex index;
  const tz::InstantIndex* indexed = instant_index(index, zone, times.length());
  return build_text(job, times, 0, [&] {
    return [cursor = tz::OffsetCursor(zone, indexed)](int64_t ms) mutable -> Result<AsciiText> {
      // As to_iso reads Time{ms, zone}, through a cursor over the zone's history.
      const auto reading = read_wall_clock(ms, cursor);
      if (!reading) return reading.error();
      AsciiText text;
      text.size = static_cast<uint8_t>(write_rfc3339(LocalReading{datetime_of(reading->wall), reading->offsets}, text.data));
      return text;
    };
  });
}

namespace {

// A column rendered by the locale token language, as format_batch renders a
// value: the offset at the instant, the fields of the local clock (the date
// of the last day read is kept), the pattern. With `english` (a pattern of
// format() that renders alike in both languages for years 0..9999), a time
// outside those years is rendered by format() itself.
ColumnOutcome locale_column(const Job& job, const IntInput& times, const LocalePattern& compiled, tz::ZoneId zone,
                            const LocalePack& pack, std::string_view english) {
  // A fixed-width pattern is written in one pass; a row of another width (a
  // year past 9999) sends the column through measuring.
  size_t width = 0;
  if (compiled.fixed_width()) {
    std::unique_ptr<char[]> sample(new char[compiled.max_output_bytes() + 1]);
    auto reading = local_reading(Time{0, zone});
    if (reading) width = compiled.render(locale_fields(*reading), pack, sample.get());
  }
  tz::InstantIndex index;
  const tz::InstantIndex* indexed = instant_index(index, zone, times.length());
  return build_text(job, times, width, [&] {
    return [&, reader = LocaleFieldReader(), cursor = tz::OffsetCursor(zone, indexed),
            buffer = std::shared_ptr<char[]>(new char[compiled.max_output_bytes() + 1]),
            far = std::make_shared<InlineText>()](int64_t ms) mutable -> Result<HeldText> {
      if (!english.empty() && (ms < kFourDigitLow || ms > kFourDigitHigh)) [[unlikely]] {
        auto text = format_time(Time{ms, zone}, english);
        if (!text) return text.error();
        *far = std::move(*text);
        const std::string_view v = far->view();
        return HeldText{v.data(), v.size()};
      }
      const auto n = render_count(ms, cursor, compiled, pack, reader, buffer.get());
      if (!n) return n.error();
      return HeldText{buffer.get(), *n};
    };
  });
}

// Whether the English tokens of `pattern` render every time of a year in
// 0..9999 exactly as the locale tokens do with the English pack. The two
// languages share their long tokens and their names; they part on single
// letters (literal in one, tokens in the other), on brackets (escapes in the
// locale language), on a written "%" (English directives) and on offsets
// (rounded in one, truncated in the other). A run of one letter splits the
// same way in both when the English split leaves no single M, D, H, h, m or s.
bool same_in_both_languages(std::string_view pattern) {
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    i += run;
    switch (c) {
      case '[': case '%': case 'Z': return false;
      case 'M': if (run % 4 == 1) return false; break;
      case 'D': case 'H': case 'h': case 'm': case 's': if (run % 2 == 1) return false; break;
      default: break;
    }
  }
  return true;
}

}  // namespace

ColumnOutcome format_column(const Job& job, const IntInput& times, std::string_view pattern, tz::ZoneId zone) {
  // The common patterns ("YYYY-MM-DD HH:mm:ss") go through the locale
  // renderer, which keeps the date of the last day it read.
  if (same_in_both_languages(pattern))
    return locale_column(job, times, LocalePattern(pattern), zone, kLocalePacks[0], pattern);
  // Every directive but the month and weekday names writes the same number of
  // bytes for every year in 0..9999; a row of another year has another width
  // and sends the column through measuring.
  fmt::DirectiveList items;
  fmt::compile_pattern(pattern, items);  // checked with fmt::pattern_fault first
  bool fixed = true;
  for (const fmt::Item& it : items)
    fixed = fixed && it.d != fmt::Directive::MonthName && it.d != fmt::Directive::WeekdayName;
  size_t width = 0;
  if (fixed) {
    auto sample = format_time(Time{0, zone}, pattern);
    if (sample) width = sample->view().size();
  }
  return build_text(job, times, width, [&] {
    return [&](int64_t ms) { return format_time(Time{ms, zone}, pattern); };
  });
}

ColumnOutcome format_locale_column(const Job& job, const IntInput& times, std::string_view pattern, tz::ZoneId zone,
                                   const LocalePack& pack) {
  return locale_column(job, times, LocalePattern(pattern), zone, pack, {});
}

}  // namespace varnel::col
