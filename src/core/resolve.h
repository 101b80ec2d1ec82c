// The resolver: a wall-clock time in a zone back to an instant. Every
// operation that produces a wall-clock result ends here.
//
//   America/New_York, 2024-11-03 01:30 (the hour is repeated): earlier
//     05:30Z (EDT), later 06:30Z (EST); the result is the earlier.
//   America/New_York, 2024-03-10 02:30 (skipped): moved forward by whole
//     minutes to the first minute that exists, 03:00 EDT = 07:00Z.
//   Pacific/Apia, 2011-12-30 12:00 (the whole day was skipped): no minute
//     within 180 exists, so it is the nonexistent-local-time error.
//
// The zone says where the clock jumps (tz::LocalLookup), so a skipped time is
// moved by arithmetic on the clock change, not minute by minute.
//
// Stretches of the wall clock (the units of start_of and end_of) go back to
// instants by their first and last millisecond, without moving anything:
//   first_reading: the first instant the clock reads the time, or the jump
//     over it. New York 2024-11-03 01:00 -> 05:00Z; 2024-03-10 02:00 ->
//     07:00Z (the jump); Africa/Monrovia 1972-01-07 00:00 -> 00:44:30Z (the
//     clock went from 00:00:00 to 00:44:30).
//   last_reading: the last instant it reads the time, or the millisecond
//     before the jump over it. New York 2024-11-03 01:59:59.999 -> 06:59:59.999Z
//     (the second pass); 2024-03-10 02:59:59.999 -> 06:59:59.999Z.
// So the instants whose wall clock reads [a, b) run from first_reading(a) to
// last_reading(b - 1 ms).
#pragma once

#include <cstdint>

#include "core/time_error.h"
#include "core/time_value.h"
#include "core/wall_clock.h"
#include "zone/zone_db.h"

namespace varnel {

struct Resolved {
  int64_t earlier;  // the resolution: UTC ms
  int64_t later;    // the second pass of a repeated time; `earlier` otherwise
  bool moved;       // the time was skipped and moved forward
};

// Fails with ArithmeticOverflow when the instant, or a minute stepped through
// in a gap, leaves the supported range, and with NonexistentLocalTime (the
// time asked for, the zone) when 180 whole-minute steps stay in gaps.
Result<Resolved> resolve_wall(tz::ZoneId zone, WallMs wall);

// The resolution of `wall` alone, as an instant (UTC ms) or as a new value.
inline Result<int64_t> instant_at_wall(tz::ZoneId zone, WallMs wall) {
  auto r = resolve_wall(zone, wall);
  if (!r) return r.error();
  return r->earlier;
}

inline Result<Time> time_at_wall(tz::ZoneId zone, WallMs wall) {
  auto r = resolve_wall(zone, wall);
  if (!r) return r.error();
  return Time{r->earlier, zone};
}

// The first instant (UTC ms) at which the zone's wall clock reads `wall`: its
// only or earlier pass; where the clock jumps over it, the jump. The last
// instant: its only or later pass; where the clock jumps over it, the
// millisecond before the jump. For a wall clock within the supported years;
// the instant may lie outside the supported range (the caller checks).
int64_t first_reading(tz::ZoneId zone, WallMs wall);
int64_t last_reading(tz::ZoneId zone, WallMs wall);

// How an operation reads its zone: on its own (the methods), or for a row of
// a column through the column's tables, which answer the usual times without
// a search and leave the rest to the calls above. Both give the same answers;
// the operations are written once for either.
class SingleZone {
 public:
  explicit SingleZone(tz::ZoneId zone) : zone_(zone) {}
  tz::ZoneId zone() const { return zone_; }
  // wall_clock(Time{utc_ms, zone}).
  [[gnu::always_inline]] Result<WallMs> wall(int64_t utc_ms) const { return wall_clock(Time{utc_ms, zone_}); }
  // resolve_wall(zone, wall).
  [[gnu::always_inline]] Result<Resolved> resolve(WallMs wall) const { return resolve_wall(zone_, wall); }
  // first_reading(zone, wall) and last_reading(zone, wall).
  [[gnu::always_inline]] int64_t first_reading(WallMs wall) const { return varnel::first_reading(zone_, wall); }
  [[gnu::always_inline]] int64_t last_reading(WallMs wall) const { return varnel::last_reading(zone_, wall); }

 private:
  tz::ZoneId zone_;
};

class ColumnZone {
 public:
  // `walls` may be unbuilt; the cursor is the caller's unit's own.
  ColumnZone(tz::ZoneId zone, tz::OffsetCursor& cursor, const tz::WallIndex& walls)
      : zone_(zone), cursor_(&cursor), walls_(&walls) {}
  tz::ZoneId zone() const { return zone_; }
  [[gnu::always_inline]] Result<WallMs> wall(int64_t utc_ms) const { return wall_clock(utc_ms, *cursor_); }
  [[gnu::always_inline]] Result<Resolved> resolve(WallMs wall) const {
    int64_t instant;
    if (once(wall, &instant)) [[likely]] {
      if (!ms_in_range(instant)) return TimeError::overflow();
      return Resolved{instant, instant, false};
    }
    return resolve_wall(zone_, wall);
  }
  [[gnu::always_inline]] int64_t first_reading(WallMs wall) const {
    int64_t instant;
    if (once(wall, &instant)) [[likely]] return instant;
    return varnel::first_reading(zone_, wall);
  }
  [[gnu::always_inline]] int64_t last_reading(WallMs wall) const {
    int64_t instant;
    if (once(wall, &instant)) [[likely]] return instant;
    return varnel::last_reading(zone_, wall);
  }

 private:
  // The instant of a wall-clock time the column's tables hold exactly once.
  [[gnu::always_inline]] bool once(WallMs wall, int64_t* instant) const {
    int32_t total;
    if (!walls_->unique_total(floor_div_ms<kMsPerSecond>(wall.ms), &total)) return false;
    *instant = wall.ms - int64_t{total} * kMsPerSecond;
    return true;
  }

  tz::ZoneId zone_;
  tz::OffsetCursor* cursor_;
  const tz::WallIndex* walls_;
};

}  // namespace varnel
