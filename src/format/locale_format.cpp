#include "format/locale_format.h"

#include <utility>

#include "core/wall_clock.h"
#include "format/locale_packs.h"
#include "format/locale_render.h"

namespace varnel {

Result<std::string> format_locale(const Time& t, std::string_view pattern, OptText locale) {
  const auto reading = local_reading(t);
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

  // Every value is checked before anything is rendered: the first whose
  // local date leaves the supported years fails the call. Zone offsets stay
  // well within a day, so only values near the ends of the range can.
  constexpr int64_t kSafeLow = kMinMs + 2 * kMsPerDay;
  constexpr int64_t kSafeHigh = kMaxMs - 2 * kMsPerDay;
  for (const int64_t ms : unix_millis) {
    if (ms >= kSafeLow && ms <= kSafeHigh) continue;
    const auto reading = read_wall_clock(Time{ms, *zone});
    if (!reading) return reading.error();
  }

  LocalePattern compiled(pattern);
  TextColumn column;
  column.count = unix_millis.size();
  column.max_item_bytes = compiled.max_output_bytes();
  column.ascii = compiled.ascii_output();
  column.write = [compiled = std::move(compiled), values = unix_millis, zone = *zone, pack = *pack,
                  reader = LocaleFieldReader()](size_t i, char* out) mutable -> size_t {
    // Read once above without failing, so this reading succeeds.
    return compiled.render(reader.read(*read_wall_clock(Time{values[i], zone})), *pack, out);
  };
  return column;
}

}  // namespace varnel
