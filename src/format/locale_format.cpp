/*
 * format_locale renders one value per call. format_batch resolves the zone and locale once, then
 * returns a LocaleRows whose compiled pattern, offset cursor and buffer are reused for every
 * count.
 */
#include "format/locale_format.h"

#include "format/locale_packs.h"

namespace varnel {

Result<std::string> format_locale(const Time& t, std::string_view pattern, OptText locale) {
  const auto reading = local_reading(t);
  if (!reading) return reading.error();
  const auto pack = lookup_locale(locale);
  if (!pack) return pack.error();
  return render_locale_pattern(*reading, pattern, **pack);
}

LocaleRows::LocaleRows(std::string_view pattern, tz::ZoneId zone, const LocalePack& pack)
    : compiled_(pattern), cursor_(zone), pack_(&pack), buffer_(new char[compiled_.max_output_bytes() + 1]) {}

Result<LocaleRows> format_batch(std::string_view pattern, OptText timezone, OptText locale) {
  const auto zone = parse_zone(timezone);
  if (!zone) return zone.error();
  const auto pack = lookup_locale(locale);
  if (!pack) return pack.error();
  return LocaleRows(pattern, *zone, **pack);
}

}  // namespace varnel
