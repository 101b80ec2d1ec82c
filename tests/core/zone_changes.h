// The clock changes of a zone, for the tests of the zone lookups and of the
// resolver: its explicit transitions, and those of its footer rule found by
// bisection over a few late and far years.
#pragma once

#include <cstdint>
#include <vector>

#include "calendar/civil.h"
#include "zone/zone_db.h"
#include "zone/zone_tables.h"

namespace varnel::test {

struct Change {
  int64_t at;  // UTC seconds
  tz::Offsets before, after;
};

inline std::vector<Change> changes_of(tz::ZoneId zone) {
  std::vector<Change> out;
  const auto& block = tz::tables::kBlocks[tz::tables::kZoneBlock[zone.slot()]];
  for (uint32_t i = 0; i < block.transition_count; ++i) {
    const int64_t at = tz::tables::kTransitionTimes[block.first_transition + i];
    const tz::Offsets before = tz::offsets_at(zone, at - 1), after = tz::offsets_at(zone, at);
    if (before.total() != after.total()) out.push_back({at, before, after});
  }
  for (int64_t year : {2101, 2102, 3000, 100000, 262141}) {
    int64_t lo = days_from_civil(year, 1, 1) * kSecondsPerDay;
    const int64_t end = days_from_civil(year + 1, 1, 1) * kSecondsPerDay;
    while (lo < end) {
      // The next instant after lo where the total offset changes, within the year.
      const int32_t here = tz::offsets_at(zone, lo).total();
      int64_t a = lo, b = end;
      if (tz::offsets_at(zone, b).total() == here) {
        // Stepping by a day finds a change inside the year, if there is one.
        int64_t probe = lo + kSecondsPerDay;
        while (probe < end && tz::offsets_at(zone, probe).total() == here) probe += kSecondsPerDay;
        if (probe >= end) break;
        b = probe;
      }
      while (b - a > 1) {
        const int64_t m = a + (b - a) / 2;
        (tz::offsets_at(zone, m).total() == here ? a : b) = m;
      }
      out.push_back({b, tz::offsets_at(zone, b - 1), tz::offsets_at(zone, b)});
      lo = b;
    }
  }
  return out;
}

}  // namespace varnel::test
