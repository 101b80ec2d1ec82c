// Locale-aware rendering of one value (format_locale) and of many epoch
// millisecond counts (format_batch).
//
//   format_locale(<2024-03-05 14:30 Europe/Paris>, "dddd D MMMM", "fr") -> "mardi 5 mars"
//   format_batch([0, 86400000], "YYYY-MM-DD", None, "fr") -> ["1970-01-01", "1970-01-02"]
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/time_value.h"
#include "core/wall_clock.h"
#include "format/locale_render.h"

namespace varnel {

// Reads t on its own wall clock first, then looks up the locale.
Result<std::string> format_locale(const Time& t, std::string_view pattern, OptText locale);

// One count rendered as format_locale renders from_unix_ms(ms, zone), the
// zone's history read through `cursor`: the text written into out
// (compiled.max_output_bytes() of room) and its length, or InvalidTimestamp
// when the count, or its local date, leaves the supported range. `reader`
// keeps the last day it read, and `cursor` the last stretch of the zone's
// history, for the next count.
inline Result<size_t> render_count(int64_t ms, tz::OffsetCursor& cursor, const LocalePattern& compiled,
                                   const LocalePack& pack, LocaleFieldReader& reader, char* out) {
  const auto reading = read_wall_clock(ms, cursor);
  if (!reading) [[unlikely]]
    return reading.error();
  return compiled.render(reader.read(*reading), pack, out);
}

// The rows of format_batch: each count rendered by render_count. A row's
// text stays valid until the next row is rendered. `pattern` is the caller's
// text, which must outlive the renderer.
class LocaleRows {
 public:
  LocaleRows(std::string_view pattern, tz::ZoneId zone, const LocalePack& pack);

  Result<std::string_view> operator()(int64_t ms) {
    auto n = render_count(ms, cursor_, compiled_, *pack_, reader_, buffer_.get());
    if (!n) [[unlikely]]
      return n.error();
    return std::string_view(buffer_.get(), *n);
  }
  size_t max_output_bytes() const { return compiled_.max_output_bytes(); }
  bool ascii_output() const { return compiled_.ascii_output(); }

 private:
  LocalePattern compiled_;
  tz::OffsetCursor cursor_;
  const LocalePack* pack_;
  LocaleFieldReader reader_;
  std::unique_ptr<char[]> buffer_;
};

// Resolves the zone (None is UTC), then the locale, both before any count is
// read (so an empty batch still reports them); the caller applies the rows
// to the counts in order (columns/batch_map.h), and the first count whose local
// date leaves the supported range fails the call with InvalidTimestamp.
Result<LocaleRows> format_batch(std::string_view pattern, OptText timezone, OptText locale);

}  // namespace varnel
