/*
 * Converts between datetime fields and time values. from_datetime finds the zone first: the given
 * name, or else the tzinfo's name with any zone-file path cut to its key. It then turns the
 * microsecond wall reading into milliseconds: an aware value subtracts its offset, and a naive one
 * is resolved in the zone, with fold choosing the later instant. datetime_parts goes the other way
 * and checks both the UTC year and the local year against 1..9999.
 */
#include "parse/datetime_fields.h"

#include "core/resolve.h"

namespace varnel {
namespace {

constexpr int64_t kUsPerMs = 1000;
constexpr int64_t kUsPerSecond = 1000000;

// Microseconds since 1970-01-01 00:00 on the same clock. Years 1..9999 stay
// far inside int64 (about 2.5e17).
int64_t epoch_us(const MicroDateTime& w) {
  const int64_t secs = days_from_civil(w.year, w.month, w.day) * kSecondsPerDay + w.hour * 3600 + w.minute * 60 +
                       w.second;
  return secs * kUsPerSecond + w.microsecond;
}

// A compiled zone file's path ("/usr/share/zoneinfo/Europe/Paris") names its
// zone after the folder "zoneinfo"; any other text is a name already.
std::string_view zone_key(std::string_view name) {
  if (name.empty() || name.front() != '/') return name;
  constexpr std::string_view kFolder = "/zoneinfo/";
  const size_t at = name.rfind(kFolder);
  return at == std::string_view::npos ? name : name.substr(at + kFolder.size());
}

constexpr bool datetime_year(int64_t y) { return y >= 1 && y <= 9999; }

}  // namespace

Result<Time> from_datetime(const DatetimeFields& dt, OptText timezone) {
  // The zone first, as every constructor does.
  if (!timezone && !dt.aware) return TimeError::naive_without_zone();
  if (!timezone && !dt.zone_name) return TimeError::unnamed_tzinfo(dt.tzinfo_text);
  auto z = parse_zone(timezone ? *timezone : zone_key(*dt.zone_name));
  // When the name came from the tzinfo, the error names it as the tzinfo gave it, not the cut key.
  if (!z) return timezone ? z.error() : TimeError::invalid_timezone(*dt.zone_name);
  const tz::ZoneId zone = *z;

  const int64_t wall_us = epoch_us(dt.wall);
  // floor_div sends sub-millisecond digits to the earlier instant, even before 1970: -1
  // microsecond gives -1 ms, not 0.
  if (dt.aware) return Time{floor_div(wall_us - dt.utcoffset_us, kUsPerMs), zone};
  auto r = resolve_wall(zone, WallMs{floor_div(wall_us, kUsPerMs)});
  if (!r) return r.error();
  return Time{dt.fold ? r->later : r->earlier, zone};
}

Result<DatetimeParts> datetime_parts(const Time& t) {
  auto reading = local_reading(t);
  if (!reading) return reading.error();
  const int64_t secs = floor_div(t.utc_ms, kMsPerSecond);
  // Because secs is floored, ms stays in 0..999: a utc_ms of -1 gives secs -1 and ms 999.
  const int ms = static_cast<int>(t.utc_ms - secs * kMsPerSecond);
  const DateTime u = datetime_from_seconds(secs, ms);
  if (!datetime_year(u.year) || !datetime_year(reading->local.year))
    return TimeError::datetime_range(reading->local, t.zone);
  return DatetimeParts{{u.year, u.month, u.day, u.hour, u.minute, u.second, static_cast<int>(ms * kUsPerMs)},
                       reading->local,
                       t.zone,
                       t.zone == tz::utc_zone()};
}

}  // namespace varnel
