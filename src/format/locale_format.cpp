#include "format/locale_format.h"

#include <utility>

#include "format/locale_packs.h"
#include "format/locale_render.h"
#include "calendar/civil.h"

namespace varnel {

Result<std::string> format_locale(const Time& self, std::string_view pattern, OptText locale) {
  const auto reading = local_reading(self);
  if (!reading) return reading.error();
  const auto pack = lookup_locale(locale);
  if (!pack) return pack.error();
  return render_locale_pattern(*reading, pattern, **pack);
}

Result<TextColumn> format_batch(std::span<const int64_t> unix_millis, std::string_view pattern, OptText timezone,
                                OptText locale) {
  const auto zone = parse_zone(timezone);
  if (!zone) return zone.error();
  const auto pack = lookup_locale(locale);
  if (!pack) return pack.error();

  // Every value is checked before anything is rendered. Zone offsets stay
  // well within a day, so only values near the ends of the range can have a
  // local date outside it; those get a full reading.
  constexpr int64_t kSafeLow = kMinMs + 2 * kMsPerDay;
  constexpr int64_t kSafeHigh = kMaxMs - 2 * kMsPerDay;
  for (const int64_t ms : unix_millis) {
    if (ms >= kSafeLow && ms <= kSafeHigh) continue;
    const auto reading = local_reading(Time{ms, *zone});
    if (!reading) return reading.error();
  }

  LocalePattern compiled(pattern);
  TextColumn column;
  column.count = unix_millis.size();
  column.max_item_bytes = compiled.max_output_bytes();
  column.ascii = compiled.ascii_output();
  column.write = [compiled = std::move(compiled), values = unix_millis, zone = *zone, pack = *pack,
                  reader = LocaleFieldReader()](size_t i, char* out) mutable -> size_t {
    // As local_reading reads Time{values[i], zone}; the range was checked above.
    const int64_t secs = floor_div(values[i], kMsPerSecond);
    const int ms = static_cast<int>(values[i] - secs * kMsPerSecond);
    const int32_t offset = tz::offsets_at(zone, secs).total();
    return compiled.render(reader.read(secs + offset, ms, offset), *pack, out);
  };
  return column;
}

}  // namespace varnel
