// The built-in IANA zone database: name lookup, offsets at an instant, and the
// offsets under which a wall-clock time exists.
//
// Worked example, America/New_York in 2024:
//   * Gap: on 2024-03-10 clocks jump from 02:00 EST (-5) to 03:00 EDT (-4).
//     local_candidates(ny, <2024-03-10 02:30 local>) has count 0.
//   * Overlap: on 2024-11-03 clocks fall back from 02:00 EDT to 01:00 EST.
//     local_candidates(ny, <2024-11-03 01:30 local>) has count 2:
//     first {std -18000, dst 3600} (05:30 UTC), then {std -18000, dst 0} (06:30 UTC).
//
// The tables behind this are generated at build time by tools/gen_zones.py
// from the compiled zone files of the pinned tzdata release; nothing is read
// from disk at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnel::tz {

// Index into the zone name table. Every value in [0, zone_count()) names a zone.
using ZoneId = uint16_t;

struct Offsets {
  int32_t std_s = 0;  // standard offset, seconds east of UTC
  int32_t dst_s = 0;  // daylight-saving part, seconds (may be negative, e.g. Europe/Dublin)
  constexpr int32_t total() const { return std_s + dst_s; }
};

// The offsets under which a local wall-clock time exists, in time order:
// count 0 = gap, 1 = unique, 2 = overlap (first the period before the transition).
struct LocalCandidates {
  int count = 0;
  Offsets cand[2];
};

// Exact, case-sensitive lookup; no allocation, constant time. Returns false when
// no zone has this name.
bool find_zone(std::string_view name, ZoneId* out);

// The database's spelling of the zone's name.
std::string_view zone_name(ZoneId zone);

// The zone named "UTC".
ZoneId utc_zone();

size_t zone_count();

// Offsets in force at an instant (seconds since the epoch, UTC). Valid for every
// instant whose date lies in years -262143..262142 (and a day either side).
Offsets offsets_at(ZoneId zone, int64_t utc_seconds);

// Offsets under which the local wall-clock time (seconds since 1970-01-01T00:00
// on the local clock) exists. Same range as offsets_at.
LocalCandidates local_candidates(ZoneId zone, int64_t local_seconds);

// The usual case of local_candidates, answered quickly: when every instant
// that the wall-clock time could stand for lies in one period of the zone,
// the time exists exactly once, under that period's offsets; they are stored
// in *out and the result is true. Otherwise the result is false and
// local_candidates must answer.
bool single_candidate(ZoneId zone, int64_t local_seconds, Offsets* out);

}  // namespace varnel::tz
