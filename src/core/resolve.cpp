#include "core/resolve.h"

namespace varnel {
namespace {

// The instants of a wall-clock time (`secs` whole seconds and `ms`) that the
// zone holds once or twice.
Result<Resolved> resolved(const tz::LocalLookup& l, int64_t secs, int64_t ms, bool moved) {
  const int64_t earlier = (secs - l.before.total()) * kMsPerSecond + ms;
  const int64_t later = (secs - l.after.total()) * kMsPerSecond + ms;
  if (!ms_in_range(earlier)) return TimeError::overflow();
  return Resolved{earlier, ms_in_range(later) ? later : earlier, moved};
}

constexpr int64_t kMaxSteps = 180;
constexpr int64_t kStepSeconds = 60;

bool seconds_in_range(int64_t secs) { return day_in_range(floor_div(secs, kSecondsPerDay)); }

// A skipped wall-clock time moves forward by whole minutes, keeping its
// seconds and milliseconds, to the first minute that exists: the first step
// at or past the wall-clock time where the clock runs again after the jump.
// That step may fall into another gap, from which the same holds. Every
// step passed over lies in a gap, so the answer is the one a walk minute by
// minute gives: at most 180 steps, and an overflow as soon as a step leaves
// the supported range.
[[gnu::noinline]] Result<Resolved> resolve_skipped(tz::ZoneId zone, int64_t secs, int64_t ms, tz::LocalLookup gap) {
  const int64_t asked = secs;
  // The supported range is one stretch of time: a walk that stays in it on
  // its first step and on its last stays in it throughout.
  if (!seconds_in_range(asked + kStepSeconds)) return TimeError::overflow();
  int64_t steps = 0;
  for (;;) {
    const int64_t resumes = gap.change + gap.after.total();  // wall seconds
    const int64_t need = (resumes - secs + kStepSeconds - 1) / kStepSeconds;  // at least 1: secs lies in the gap
    if (steps + need > kMaxSteps) {
      // Every step up to the last allowed one lies in a gap.
      if (!seconds_in_range(asked + kMaxSteps * kStepSeconds)) return TimeError::overflow();
      return TimeError::nonexistent(datetime_from_seconds(asked, static_cast<int>(ms)), zone);
    }
    steps += need;
    secs += need * kStepSeconds;
    if (!seconds_in_range(secs)) return TimeError::overflow();
    const tz::LocalLookup next = tz::lookup_local(zone, secs);
    if (next.kind != tz::LocalLookup::kSkipped) return resolved(next, secs, ms, true);
    gap = next;
  }
}

// The instant of `wall` under the offsets the zone gives it, before a change
// or (`later`) after it; where the clock jumps over it, the jump, or
// (`later`) the millisecond before it.
int64_t reading(tz::ZoneId zone, WallMs wall, bool later) {
  const int64_t secs = floor_div_ms<kMsPerSecond>(wall.ms);
  const int64_t ms = wall.ms - secs * kMsPerSecond;
  tz::Offsets only;
  if (tz::single_candidate(zone, secs, &only)) [[likely]]
    return (secs - only.total()) * kMsPerSecond + ms;
  const tz::LocalLookup l = tz::lookup_local(zone, secs);
  if (l.kind == tz::LocalLookup::kSkipped) return l.change * kMsPerSecond - (later ? 1 : 0);
  return (secs - (later ? l.after : l.before).total()) * kMsPerSecond + ms;
}

}  // namespace

Result<Resolved> resolve_wall(tz::ZoneId zone, WallMs wall) {
  const int64_t secs = floor_div_ms<kMsPerSecond>(wall.ms);
  const int64_t ms = wall.ms - secs * kMsPerSecond;
  tz::Offsets only;
  if (tz::single_candidate(zone, secs, &only)) [[likely]] {
    const int64_t instant = (secs - only.total()) * kMsPerSecond + ms;
    if (!ms_in_range(instant)) return TimeError::overflow();
    return Resolved{instant, instant, false};
  }
  const tz::LocalLookup l = tz::lookup_local(zone, secs);
  if (l.kind != tz::LocalLookup::kSkipped) return resolved(l, secs, ms, false);
  return resolve_skipped(zone, secs, ms, l);
}

int64_t first_reading(tz::ZoneId zone, WallMs wall) { return reading(zone, wall, false); }
int64_t last_reading(tz::ZoneId zone, WallMs wall) { return reading(zone, wall, true); }

}  // namespace varnel
