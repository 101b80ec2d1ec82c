// The built-in IANA zone database: name lookup, offsets at an instant, and the
// offsets under which a wall-clock time exists.
//
// Worked example, America/New_York in 2024:
//   * Gap: on 2024-03-10 at 07:00 UTC clocks jump from 02:00 EST (-5) to
//     03:00 EDT (-4). lookup_local(ny, <2024-03-10 02:30 local>) is
//     {kSkipped, before {-18000, 0}, after {-18000, 3600}, change 07:00 UTC}:
//     the wall clock runs up to 02:00 under `before`, then from 03:00 under
//     `after`.
//   * Overlap: on 2024-11-03 at 06:00 UTC clocks fall back from 02:00 EDT to
//     01:00 EST. lookup_local(ny, <2024-11-03 01:30 local>) is
//     {kRepeated, before {-18000, 3600} (05:30 UTC), after {-18000, 0}
//     (06:30 UTC), change 06:00 UTC}.
//
// The tables behind this are generated at build time by tools/gen_zones.py
// from the compiled zone files of the pinned tzdata release; nothing is read
// from disk at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace varnel::tz {

// A zone of the database: its slot in the name table. Only the lookups below
// make one, so every ZoneId names a zone and no lookup has to check it.
class ZoneId {
 public:
  constexpr uint16_t slot() const { return slot_; }
  friend constexpr bool operator==(ZoneId a, ZoneId b) { return a.slot_ == b.slot_; }

 private:
  explicit constexpr ZoneId(uint16_t slot) : slot_(slot) {}
  uint16_t slot_;

  friend std::optional<ZoneId> find_zone(std::string_view name);
  friend ZoneId utc_zone();
  friend std::optional<ZoneId> zone_at(size_t slot);
};

struct Offsets {
  int32_t std_s = 0;  // standard offset, seconds east of UTC
  int32_t dst_s = 0;  // daylight-saving part, seconds (may be negative, e.g. Europe/Dublin)
  constexpr int32_t total() const { return std_s + dst_s; }
};

// A stretch of time with constant offsets: [start, end) in UTC seconds.
struct Period {
  Offsets offsets;
  int64_t start;
  int64_t end;
};

inline constexpr int64_t kTimeMin = INT64_MIN;
inline constexpr int64_t kTimeMax = INT64_MAX;

// What a local wall-clock time is in a zone.
struct LocalLookup {
  enum Kind : uint8_t {
    kUnique,    // it exists once, under `before` (== `after`)
    kRepeated,  // it exists twice: first under `before`, then, after the change, under `after`
    kSkipped,   // the clock jumps over it at `change`, from `before` to `after`
  };
  Kind kind = kUnique;
  Offsets before;
  Offsets after;
  int64_t change = 0;  // kRepeated, kSkipped: the instant of the clock change, UTC seconds
};

// Exact, case-sensitive lookup; no allocation, constant time. Nothing when no
// zone has this name.
std::optional<ZoneId> find_zone(std::string_view name);

// The database's spelling of the zone's name.
std::string_view zone_name(ZoneId zone);

// The zone named "UTC".
ZoneId utc_zone();

// Every zone, by slot: zone_at(0) .. zone_at(zone_count() - 1); nothing beyond.
size_t zone_count();
std::optional<ZoneId> zone_at(size_t slot);

// Offsets in force at an instant (seconds since the epoch, UTC). Valid for every
// instant whose date lies in years -262143..262142 (and a day either side).
Offsets offsets_at(ZoneId zone, int64_t utc_seconds);

// A stretch of the zone's history around an instant, over which offsets_at
// answers what it answers at the instant (a stretch may be shorter than the
// period between two clock changes: the footer rule's are cut at year ends).
Period period_of(ZoneId zone, int64_t utc_seconds);

// The buckets of the tables for columns below: 2^20 seconds (about twelve
// days) each, from 1901-12-13 to 2106-02-07, on the UTC or the local time line.
namespace column_tables {
inline constexpr int64_t kBase = -(int64_t{1} << 31);
inline constexpr int kShift = 20;
inline constexpr uint32_t kBuckets = 6144;
inline constexpr uint64_t kSpan = uint64_t{kBuckets} << kShift;
}  // namespace column_tables

// period_of for a column of instants in one zone: a table built once per
// column, read by any number of threads. Buckets of 2^20 seconds (about
// twelve days) from 1901 to 2106 hold the number of the zone's listed clock
// changes before them, so an instant finds its period in one step, where
// period_of starts from a bucket of two years and steps through every change
// in it (a branch that goes either way for times in no order).
class InstantIndex {
 public:
  // Builds the table; false (and every answer "not here") when memory is short.
  bool build(ZoneId zone);

  // period_of(zone, utc_seconds), or false where period_of must answer
  // (outside those years, or past the last listed change of a zone whose
  // rule goes on changing).
  [[gnu::always_inline]] bool period(int64_t utc_seconds, Period* out) const {
    const uint64_t rel = static_cast<uint64_t>(utc_seconds) - static_cast<uint64_t>(column_tables::kBase);
    if (rel >= span_) return false;
    uint32_t i = buckets_[rel >> column_tables::kShift];
    while (i < count_ && times_[i] <= utc_seconds) ++i;
    if (i == count_ && open_end_) return false;
    *out = {types_[i], i == 0 ? kTimeMin : times_[i - 1], i == count_ ? kTimeMax : times_[i]};
    return true;
  }

 private:

  uint64_t span_ = 0;  // column_tables::kSpan once built
  uint32_t count_ = 0;
  bool open_end_ = false;
  const int64_t* times_ = nullptr;     // the zone's listed changes
  std::unique_ptr<Offsets[]> types_;   // offsets of period i, from change i - 1 to change i
  std::unique_ptr<uint32_t[]> buckets_;
};

// offsets_at for instants that mostly follow each other, such as a column of
// times: the stretch of the last answer is kept, so a run of instants within
// it costs two comparisons each. Given an index of the zone, a new stretch
// comes from it where it can.
class OffsetCursor {
 public:
  explicit OffsetCursor(ZoneId zone, const InstantIndex* index = nullptr) : zone_(zone), index_(index) {}

  ZoneId zone() const { return zone_; }
  Offsets at(int64_t utc_seconds) {
    if (utc_seconds >= held_.start && utc_seconds < held_.end) [[likely]]
      return held_.offsets;
    if (index_ == nullptr || !index_->period(utc_seconds, &held_)) held_ = period_of(zone_, utc_seconds);
    return held_.offsets;
  }

 private:
  ZoneId zone_;
  const InstantIndex* index_;
  Period held_{{}, 1, 0};  // empty until the first answer
};

// What the local wall-clock time (seconds since 1970-01-01T00:00 on the local
// clock) is in the zone. Same range as offsets_at.
LocalLookup lookup_local(ZoneId zone, int64_t local_seconds);

// The usual case of lookup_local, answered quickly: when every instant that
// the wall-clock time could stand for lies in one period of the zone, the time
// exists exactly once, under that period's offsets; they are stored in *out
// and the result is true. Otherwise the result is false and lookup_local must
// answer.
bool single_candidate(ZoneId zone, int64_t local_seconds, Offsets* out);

// single_candidate for a column of wall-clock times in one zone: a table
// built once per column, read by any number of threads. The local time line
// from 1901 to 2106 is cut where the zone's clock changes begin and end into
// segments, each holding its times once under one total offset, or not
// exactly once (inside a gap or an overlap). Buckets of 2^20 seconds (about
// twelve days) point at the segment where they start, so a time finds its
// segment in one step, most often without a branch going either way:
//
//   Europe/Paris, 2024-03-31 (clocks 02:00 -> 03:00):
//     [2023-10-29 03:00, 2024-03-31 02:00) once under +3600,
//     [2024-03-31 02:00, 2024-03-31 03:00) skipped,
//     [2024-03-31 03:00, 2024-10-27 02:00) once under +7200, ...
//
// A time outside those years, past the zone's last listed change (where its
// rule takes over), or in no segment of its own answers "not here": the
// caller asks lookup_local, whose answer the table only repeats.
class WallIndex {
 public:
  // Builds the table; false (and every answer "not here") when memory is short.
  bool build(ZoneId zone);

  // The total offset under which `local_seconds` exists exactly once, as
  // single_candidate and lookup_local would give it; false where they must answer.
  [[gnu::always_inline]] bool unique_total(int64_t local_seconds, int32_t* total) const {
    const uint64_t rel = static_cast<uint64_t>(local_seconds) - static_cast<uint64_t>(column_tables::kBase);
    if (rel >= span_) return false;
    uint32_t j = buckets_[rel >> column_tables::kShift];
    while (starts_[j + 1] <= local_seconds) ++j;
    *total = totals_[j];
    return *total != kNotOnce;
  }

 private:
  static constexpr int32_t kNotOnce = INT32_MIN;

  uint64_t span_ = 0;  // column_tables::kSpan once built
  std::unique_ptr<uint32_t[]> buckets_;
  std::unique_ptr<int64_t[]> starts_;  // segment j is [starts_[j], starts_[j + 1]); the last start ends the table
  std::unique_ptr<int32_t[]> totals_;
};

}  // namespace varnel::tz
