// The resolver of wall-clock times against the rule it implements: a walk
// forward by whole minutes out of every gap of every zone.
#include <cinttypes>
#include <vector>

#include "check.h"
#include "core/resolve.h"
#include "core/time_error.h"
#include "zone_changes.h"

namespace {

using namespace varnel;
using test::Change;
using test::changes_of;

// The rule, step by step: a skipped time moves forward by whole minutes, at
// most 180 times, keeping its seconds; an overflow as soon as a step leaves
// the supported days.
Result<Resolved> walk_by_minutes(tz::ZoneId zone, WallMs wall) {
  const int64_t secs0 = floor_div(wall.ms, kMsPerSecond), ms = wall.ms - secs0 * kMsPerSecond;
  int64_t secs = secs0;
  for (int step = 0; step <= 180; ++step) {
    if (step > 0) {
      secs += 60;
      if (!day_in_range(floor_div(secs, kSecondsPerDay))) return TimeError::overflow();
    }
    const tz::LocalLookup l = tz::lookup_local(zone, secs);
    if (l.kind == tz::LocalLookup::kSkipped) continue;
    const int64_t earlier = (secs - l.before.total()) * kMsPerSecond + ms;
    const int64_t later = (secs - l.after.total()) * kMsPerSecond + ms;
    if (!ms_in_range(earlier)) return TimeError::overflow();
    return Resolved{earlier, ms_in_range(later) ? later : earlier, step > 0};
  }
  return TimeError::nonexistent(datetime_of(wall), zone);
}

TEST_CASE(resolver_in_every_gap) {
  for (size_t slot = 0; slot < tz::zone_count(); ++slot) {
    const tz::ZoneId zone = *tz::zone_at(slot);
    for (const Change& c : changes_of(zone)) {
      const int64_t b = c.before.total(), a = c.after.total();
      if (a <= b) continue;  // an overlap: no gap
      // The edges of the gap and a spread of seconds across it, an odd step
      // apart so that they fall at every phase of the minute.
      const int64_t from = c.at + b, to = c.at + a, step = (to - from) / 240 | 1;
      std::vector<int64_t> points = {from - 1, from, to - 61, to - 60, to - 1, to};
      for (int64_t local = from + 1; local < to; local += step) points.push_back(local);
      for (const int64_t local : points) {
        for (int64_t ms : {0, 999}) {
          const WallMs wall{local * kMsPerSecond + ms};
          const auto got = resolve_wall(zone, wall);
          const auto want = walk_by_minutes(zone, wall);
          if (want) {
            CHECK(got && got->earlier == want->earlier && got->later == want->later && got->moved == want->moved,
                  "%s wall %" PRId64 ": resolved %" PRId64 ", walk %" PRId64, tz::zone_name(zone).data(), wall.ms,
                  got ? got->earlier : 0, want->earlier);
          } else {
            CHECK(!got && error_message(got.error()) == error_message(want.error()), "%s wall %" PRId64 ": %s",
                  tz::zone_name(zone).data(), wall.ms, error_message(want.error()).c_str());
          }
        }
      }
    }
  }
}

}  // namespace
