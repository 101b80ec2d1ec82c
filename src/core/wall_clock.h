// The wall clock of a zone, read as one integer: milliseconds since
// 1970-01-01 00:00 on that clock ("wall ms"). Calendar work happens on it:
// moving by days, flooring to an hour or to midnight is integer arithmetic,
// and only month-based steps go through the civil calendar.
//
// For example 1719835200000 (2024-07-01T12:00:00Z) read in Europe/Paris,
// whose offset is +02:00 then, is WallMs{1719842400000}: 14:00 on the wall.
// Wall ms and UTC ms are both counts of milliseconds from the same origin, so
// they are kept apart by type: a WallMs goes back to an instant only through
// the resolver (core/resolve.h).
#pragma once

#include <cstdint>
#include <optional>

#include "calendar/civil.h"
#include "core/time_error.h"
#include "core/time_value.h"
#include "zone/zone_db.h"

namespace varnel {

struct WallMs {
  int64_t ms;

  // Serial day and millisecond of the day, for a wall clock within the
  // supported years: kMinMs starts a day, so unsigned division from it floors.
  constexpr int64_t days() const {
    return static_cast<int64_t>((static_cast<uint64_t>(ms) - static_cast<uint64_t>(kMinMs)) / kMsPerDay) + kMinDay;
  }
  constexpr uint32_t ms_of_day() const {
    return static_cast<uint32_t>((static_cast<uint64_t>(ms) - static_cast<uint64_t>(kMinMs)) % kMsPerDay);
  }
};

// The local date of the reading lies within the supported years.
constexpr bool wall_in_range(WallMs w) { return ms_in_range(w.ms); }

// The wall clock at the start of a serial day.
constexpr WallMs wall_at_day(int64_t days) { return WallMs{days * kMsPerDay}; }

// Wall ms <-> wall-clock date-time (no range check).
constexpr WallMs wall_of(const DateTime& d) { return WallMs{d.epoch_seconds() * kMsPerSecond + d.ms}; }
constexpr DateTime datetime_of(WallMs w) {
  const int64_t secs = floor_div_ms<kMsPerSecond>(w.ms);
  return datetime_from_seconds(secs, static_cast<int>(w.ms - secs * kMsPerSecond));
}

// The wall clock moved by an exact number of milliseconds; nothing when the
// sum leaves int64 or the supported years.
constexpr std::optional<WallMs> shifted(WallMs w, int64_t delta_ms) {
  int64_t sum;
  if (__builtin_add_overflow(w.ms, delta_ms, &sum) || !ms_in_range(sum)) return std::nullopt;
  return WallMs{sum};
}

// A value's wall clock and the offsets in force at its instant.
struct WallReading {
  WallMs wall;
  tz::Offsets offsets;
};

// The offset in minutes and the daylight-saving flag of a reading, as
// utc_offset and is_dst give them.
constexpr int64_t offset_minutes(const WallReading& r) { return r.offsets.total() / 60; }
constexpr bool in_dst(const WallReading& r) { return r.offsets.dst_s != 0; }

namespace wall_detail {

// The reading of `utc_ms` with `offsets(seconds)` giving the zone's offsets.
template <class OffsetsAt>
[[gnu::always_inline]] inline Result<WallReading> read(int64_t utc_ms, OffsetsAt&& offsets) {
  if (!ms_in_range(utc_ms)) [[unlikely]]
    return TimeError::invalid_timestamp(utc_ms);
  // kMinMs is a whole number of seconds: unsigned division from there floors.
  const uint64_t rel = static_cast<uint64_t>(utc_ms - kMinMs);
  const int64_t secs = static_cast<int64_t>(rel / kMsPerSecond) + kMinMs / kMsPerSecond;
  const tz::Offsets off = offsets(secs);
  const WallMs wall{utc_ms + int64_t{off.total()} * kMsPerSecond};
  // The offset is whole seconds, so this tests the local date alone.
  if (!wall_in_range(wall)) [[unlikely]]
    return TimeError::invalid_timestamp(utc_ms);
  return WallReading{wall, off};
}

}  // namespace wall_detail

// Reads a value on its own zone's clock: the one reader of the library. Fails
// with InvalidTimestamp for an instant outside the supported range, or one
// within a day of its ends whose local date leaves the supported years.
[[gnu::always_inline]] inline Result<WallReading> read_wall_clock(const Time& t) {
  return wall_detail::read(t.utc_ms, [&](int64_t secs) { return tz::offsets_at(t.zone, secs); });
}

// The same for instants of the cursor's zone read one after another (a column).
[[gnu::always_inline]] inline Result<WallReading> read_wall_clock(int64_t utc_ms, tz::OffsetCursor& cursor) {
  return wall_detail::read(utc_ms, [&](int64_t secs) { return cursor.at(secs); });
}

[[gnu::always_inline]] inline Result<WallMs> wall_clock(const Time& t) {
  auto r = read_wall_clock(t);
  if (!r) return r.error();
  return r->wall;
}

[[gnu::always_inline]] inline Result<WallMs> wall_clock(int64_t utc_ms, tz::OffsetCursor& cursor) {
  auto r = read_wall_clock(utc_ms, cursor);
  if (!r) return r.error();
  return r->wall;
}

}  // namespace varnel
