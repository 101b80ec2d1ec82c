// The time value: one UTC instant to the millisecond, read in a named zone.
//
// A Time holds the instant as milliseconds since 1970-01-01T00:00:00Z and the
// zone as an index into the built-in name table, so a value is 16 bytes and its
// zone name is always the database's spelling. For example
//   Time{1719835200000, <Europe/Paris>}  reads as 2024-07-01T14:00:00.000+02:00.
//
// Reading always goes through the wall clock of the value's own zone
// (core/wall_clock.h); every wall-clock result goes back through the resolver
// (core/resolve.h), which picks the earlier instant in an overlap and moves
// forward by whole minutes out of a gap.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/time_error.h"
#include "calendar/civil.h"
#include "text/inline_text.h"
#include "zone/zone_db.h"

namespace varnel {

// A caller text that may be None.
using OptText = std::optional<std::string_view>;

struct Time {
  int64_t utc_ms;
  tz::ZoneId zone;
};

struct LocalReading {
  DateTime local;      // wall-clock date-time
  tz::Offsets offsets; // offsets in force at the instant
};

// Zone argument text -> zone. Trims White_Space; "", "z"/"Z" and any-case "utc"
// mean UTC; anything else is an exact, case-sensitive database name.
Result<tz::ZoneId> parse_zone(std::string_view text);
// Same, with None meaning UTC.
inline Result<tz::ZoneId> parse_zone(OptText text) {
  if (!text) return tz::utc_zone();
  return parse_zone(*text);
}

// The wall-clock date-time of a value and its offsets, as reads and renders
// need them (see core/wall_clock.h for the same reading as one integer).
Result<LocalReading> local_reading(const Time& t);

// Writes the RFC 3339 text of a reading (at most 32 bytes) and returns its length.
size_t write_rfc3339(const LocalReading& r, char* out);
std::string rfc3339_text(const LocalReading& r);

// Methods of the value.
bool is_valid(const Time& t);
int64_t unix_seconds(const Time& t);
Result<AsciiText> to_iso(const Time& t);
Result<std::array<int64_t, 7>> to_array(const Time& t);
std::string repr(const Time& t);
Result<int64_t> utc_offset(const Time& t);
Result<bool> is_dst(const Time& t);
bool is_utc(const Time& t);
Result<Time> to_timezone(const Time& t, std::string_view zone);

}  // namespace varnel
