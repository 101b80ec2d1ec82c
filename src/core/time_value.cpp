#include "core/time_value.h"

#include <cstdio>

#include "text/trim.h"

namespace varnel {

Result<tz::ZoneId> parse_zone(std::string_view text) {
  const std::string_view s = text::trim(text);
  if (s.empty() || (s.size() == 1 && (s[0] == 'z' || s[0] == 'Z')) || text::equals_lower(s, "utc"))
    return tz::utc_zone();
  tz::ZoneId id;
  if (tz::find_zone(s, &id)) return id;
  return TimeError::invalid_timezone(text);
}

Result<LocalReading> local_reading(const Time& t) {
  if (!ms_in_range(t.utc_ms)) return TimeError::invalid_timestamp(t.utc_ms);
  // kMinMs is a whole number of seconds: unsigned division from there floors.
  const uint64_t rel = static_cast<uint64_t>(t.utc_ms - kMinMs);
  const int64_t secs = static_cast<int64_t>(rel / kMsPerSecond) + kMinMs / kMsPerSecond;
  const int ms = static_cast<int>(rel % kMsPerSecond);
  const tz::Offsets off = tz::offsets_at(t.zone, secs);
  const int64_t local_secs = secs + off.total();
  // Within a day of either end the local date can leave the supported years.
  if (local_secs < kMinDay * kSecondsPerDay || local_secs >= (kMaxDay + 1) * kSecondsPerDay)
    return TimeError::invalid_timestamp(t.utc_ms);
  return LocalReading{datetime_from_seconds(local_secs, ms), off};
}

namespace {

// The instants of a wall-clock time that exists under one or two offsets.
Result<ResolvedWall> resolved(const tz::LocalCandidates& c, int64_t secs, int64_t ms, bool moved) {
  const int64_t earlier = (secs - c.cand[0].total()) * kMsPerSecond + ms;
  const int64_t later = (secs - c.cand[c.count - 1].total()) * kMsPerSecond + ms;
  if (!ms_in_range(earlier)) return TimeError::overflow();
  return ResolvedWall{earlier, ms_in_range(later) ? later : earlier, moved};
}

// A wall-clock time in a gap: forward by whole minutes, at most 180 times.
[[gnu::noinline]] Result<ResolvedWall> resolve_after_gap(tz::ZoneId zone, int64_t wall, int64_t secs, int64_t ms) {
  for (int tries = 1; tries <= 180; ++tries) {
    secs += 60;
    if (!day_in_range(floor_div(secs, kSecondsPerDay))) return TimeError::overflow();
    const tz::LocalCandidates c = tz::local_candidates(zone, secs);
    if (c.count > 0) return resolved(c, secs, ms, true);
  }
  const int64_t asked = floor_div(wall, kMsPerSecond);
  return TimeError::nonexistent(datetime_from_seconds(asked, static_cast<int>(wall - asked * kMsPerSecond)), zone);
}

}  // namespace

// resolve_wall_ms for wall = secs * 1000 + ms, 0 <= ms < 1000.
[[gnu::always_inline]] inline Result<ResolvedWall> resolve_seconds(tz::ZoneId zone, int64_t secs, int64_t ms) {
  tz::Offsets only;
  if (tz::single_candidate(zone, secs, &only)) [[likely]] {
    const int64_t instant = (secs - only.total()) * kMsPerSecond + ms;
    if (!ms_in_range(instant)) return TimeError::overflow();
    return ResolvedWall{instant, instant, false};
  }
  const tz::LocalCandidates c = tz::local_candidates(zone, secs);
  if (c.count > 0) return resolved(c, secs, ms, false);
  return resolve_after_gap(zone, secs * kMsPerSecond + ms, secs, ms);
}

Result<ResolvedWall> resolve_wall_ms(tz::ZoneId zone, int64_t wall) {
  const int64_t secs = floor_div_ms<kMsPerSecond>(wall);
  return resolve_seconds(zone, secs, wall - secs * kMsPerSecond);
}

Result<int64_t> resolve_local(tz::ZoneId zone, const DateTime& local) {
  auto r = local.ms >= 0 && local.ms < kMsPerSecond
               ? resolve_seconds(zone, local.epoch_seconds(), local.ms)
               : resolve_wall_ms(zone, local.epoch_seconds() * kMsPerSecond + local.ms);
  if (!r) return r.error();
  return r->earlier;
}

Result<DateTime> shift_local(const DateTime& local, int64_t delta_ms) {
  // Work in milliseconds of the local clock; the whole supported range fits in int64.
  const int64_t base = local.epoch_seconds() * kMsPerSecond + local.ms;
  int64_t sum;
  if (__builtin_add_overflow(base, delta_ms, &sum) || !ms_in_range(sum)) return TimeError::overflow();
  const int64_t secs = floor_div(sum, kMsPerSecond);
  return datetime_from_seconds(secs, static_cast<int>(sum - secs * kMsPerSecond));
}

size_t write_rfc3339(const LocalReading& r, char* out) {
  const DateTime& d = r.local;
  char* p = out;
  if (d.year >= 0 && d.year <= 9999) {
    const unsigned y = static_cast<unsigned>(d.year);
    p = put_two_digits(put_two_digits(p, y / 100), y % 100);
  } else {
    p += std::snprintf(p, 16, "%c%04lld", d.year < 0 ? '-' : '+',
                       static_cast<long long>(d.year < 0 ? -d.year : d.year));
  }
  *p++ = '-'; p = put_two_digits(p, static_cast<unsigned>(d.month));
  *p++ = '-'; p = put_two_digits(p, static_cast<unsigned>(d.day));
  *p++ = 'T'; p = put_two_digits(p, static_cast<unsigned>(d.hour));
  *p++ = ':'; p = put_two_digits(p, static_cast<unsigned>(d.minute));
  *p++ = ':'; p = put_two_digits(p, static_cast<unsigned>(d.second));
  *p++ = '.';
  *p++ = static_cast<char>('0' + d.ms / 100);
  p = put_two_digits(p, static_cast<unsigned>(d.ms % 100));
  const int32_t total = r.offsets.total();
  if (total == 0) {
    *p++ = 'Z';
  } else {
    *p++ = total < 0 ? '-' : '+';
    const int32_t minutes = ((total < 0 ? -total : total) + 30) / 60;
    p = put_two_digits(p, static_cast<unsigned>(minutes / 60));
    *p++ = ':';
    p = put_two_digits(p, static_cast<unsigned>(minutes % 60));
  }
  return static_cast<size_t>(p - out);
}

std::string rfc3339_text(const LocalReading& r) {
  char buf[48];
  return std::string(buf, write_rfc3339(r, buf));
}

bool is_valid(const Time& t) { return ms_in_range(t.utc_ms) && t.zone < tz::zone_count(); }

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
  return std::array<int64_t, 7>{d.year, d.month - 1, d.day, d.hour, d.minute, d.second, d.ms};
}

std::string repr(const Time& t) {
  std::string out;
  auto r = local_reading(t);
  if (r) {
    out = "VarnelTime(iso='" + rfc3339_text(*r);
  } else {
    out = "VarnelTime(utc_ms=" + std::to_string(t.utc_ms);
    out += ',';
  }
  out += r ? "', timezone='" : " timezone='";
  out.append(tz::zone_name(t.zone));
  out += "')";
  return out;
}

Result<int64_t> utc_offset(const Time& t) {
  auto r = local_reading(t);
  if (!r) return r.error();
  return r->offsets.total() / 60;
}

Result<bool> is_dst(const Time& t) {
  auto r = local_reading(t);
  if (!r) return r.error();
  return r->offsets.dst_s != 0;
}

bool is_utc(const Time& t) { return t.zone == tz::utc_zone(); }

Result<Time> to_timezone(const Time& t, std::string_view zone) {
  auto z = parse_zone(zone);
  if (!z) return z.error();
  return Time{t.utc_ms, *z};
}

}  // namespace varnel
