/*
 * Implements the methods of the Time value. Reads go through read_wall_clock, which turns the UTC
 * instant into the zone's wall clock and fails with InvalidTimestamp out of range. local_reading
 * converts that into a DateTime plus offsets, which write_rfc3339 renders for to_iso, rfc3339_text
 * and repr. parse_zone maps zone text to a database zone for to_timezone.
 */
#include "core/time_value.h"

#include "core/wall_clock.h"
#include "text/digits.h"
#include "text/trim.h"

namespace varnel {

Result<tz::ZoneId> parse_zone(std::string_view text) {
  const std::string_view s = text::trim(text);
  // The text is trimmed first, so " utc " and " Z " mean UTC, but the error below reports the
  // untrimmed text.
  if (s.empty() || (s.size() == 1 && (s[0] == 'z' || s[0] == 'Z')) || text::equals_lower(s, "utc"))
    return tz::utc_zone();
  if (const auto zone = tz::find_zone(s)) return *zone;
  return TimeError::invalid_timezone(text);
}

Result<LocalReading> local_reading(const Time& t) {
  auto r = read_wall_clock(t);
  if (!r) return r.error();
  return LocalReading{datetime_of(r->wall), r->offsets};
}

size_t write_rfc3339(const LocalReading& r, char* out) {
  using text::put_two_digits;
  const DateTime& d = r.local;
  char* p = text::put_iso_year(out, d.year);
  *p++ = '-'; p = put_two_digits(p, static_cast<uint32_t>(d.month));
  *p++ = '-'; p = put_two_digits(p, static_cast<uint32_t>(d.day));
  *p++ = 'T'; p = put_two_digits(p, static_cast<uint32_t>(d.hour));
  *p++ = ':'; p = put_two_digits(p, static_cast<uint32_t>(d.minute));
  *p++ = ':'; p = put_two_digits(p, static_cast<uint32_t>(d.second));
  *p++ = '.';
  *p++ = static_cast<char>('0' + d.ms / 100);
  p = put_two_digits(p, static_cast<uint32_t>(d.ms % 100));
  const int32_t total = r.offsets.total();
  if (total == 0) {
    *p++ = 'Z';
  } else {
    *p++ = total < 0 ? '-' : '+';
    // Offsets are in seconds, and the absolute value is rounded to the nearest minute: -17070 s
    // gives (17070+30)/60 = 285 minutes, written -04:45.
    const int32_t minutes = ((total < 0 ? -total : total) + 30) / 60;
    p = put_two_digits(p, static_cast<uint32_t>(minutes / 60));
    *p++ = ':';
    p = put_two_digits(p, static_cast<uint32_t>(minutes % 60));
  }
  return static_cast<size_t>(p - out);
}

std::string rfc3339_text(const LocalReading& r) {
  // 48 bytes is more than the 32-byte maximum that write_rfc3339 writes.
  char buf[48];
  return std::string(buf, write_rfc3339(r, buf));
}

bool is_valid(const Time& t) { return ms_in_range(t.utc_ms); }

// Integer division truncates toward zero, so -1500 ms gives -1 second, not -2.
int64_t unix_seconds(const Time& t) { return t.utc_ms / kMsPerSecond; }

Result<AsciiText> to_iso(const Time& t) {
  auto r = local_reading(t);
  if (!r) return r.error();
  AsciiText text;
  text.size = static_cast<uint8_t>(write_rfc3339(*r, text.data));
  return text;
}

Result<std::array<int64_t, 7>> to_array(const Time& t) {
  auto r = local_reading(t);
  if (!r) return r.error();
  const DateTime& d = r->local;
  // The month is zero-based, the same order as [year, month0, date, ...] in the InvalidComponents
  // message.
  return std::array<int64_t, 7>{d.year, d.month - 1, d.day, d.hour, d.minute, d.second, d.ms};
}

std::string repr(const Time& t) {
  std::string out;
  auto r = local_reading(t);
  if (r) {
    out = "VarnelTime(iso='" + rfc3339_text(*r);
  } else {
    // An unreadable instant shows its raw UTC ms instead of ISO text, followed by a comma, giving
    // VarnelTime(utc_ms=N, timezone='...').
    out = "VarnelTime(utc_ms=" + std::to_string(t.utc_ms);
    out += ',';
  }
  out += r ? "', timezone='" : " timezone='";
  out.append(tz::zone_name(t.zone));
  out += "')";
  return out;
}

Result<int64_t> utc_offset(const Time& t) {
  auto r = read_wall_clock(t);
  if (!r) return r.error();
  return offset_minutes(*r);
}

Result<bool> is_dst(const Time& t) {
  auto r = read_wall_clock(t);
  if (!r) return r.error();
  return in_dst(*r);
}

// Compares zone ids, so the result is true only for the id tz::utc_zone() returns, not for every
// zone whose offset is zero.
bool is_utc(const Time& t) { return t.zone == tz::utc_zone(); }

Result<Time> to_timezone(const Time& t, std::string_view zone) {
  auto z = parse_zone(zone);
  if (!z) return z.error();
  // The instant is kept unchanged; only the zone it is read in changes.
  return Time{t.utc_ms, *z};
}

}  // namespace varnel
