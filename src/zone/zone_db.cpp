#include "zone/zone_db.h"

#include <algorithm>
#include <new>
#include <vector>

#include "calendar/civil.h"
#include "zone/posix_rule.h"
#include "zone/zone_name_hash.h"
#include "zone/zone_tables.h"

namespace varnel::tz {

namespace {

using tables::ZoneBlock;

// Instants are clamped to three days beyond the supported range: the answers
// there are those of the nearest supported instant, and no intermediate value
// (rule dates, year ends, instant minus offset) can come near overflow for
// any int64 input.
constexpr int64_t kLowest = (kMinDay - 3) * kSecondsPerDay;
constexpr int64_t kHighest = (kMaxDay + 3) * kSecondsPerDay;

constexpr int64_t clamp_instant(int64_t t) { return std::clamp(t, kLowest, kHighest); }

// A zone's data block and its number in the block table.
struct Block {
  const ZoneBlock& b;
  uint32_t id;
};

Block block_of(ZoneId zone) {
  const uint32_t id = tables::kZoneBlock[zone.slot()];
  return {tables::kBlocks[id], id};
}

// Number of transition times <= t, among n >= 1 ascending times: the search
// halves the range without branches.
size_t transitions_through(const int64_t* times, size_t n, int64_t t) {
  const int64_t* base = times;
  while (n > 1) {
    const size_t half = n / 2;
    base = base[half] <= t ? base + half : base;
    n -= half;
  }
  return static_cast<size_t>(base - times) + (*base <= t);
}

// The same for the block's transitions (at least one); instants that the
// transition index covers start from its count and step forward.
[[gnu::always_inline]] inline size_t transitions_through(const Block& blk, int64_t t) {
  const int64_t* times = tables::kTransitionTimes + blk.b.first_transition;
  const size_t n = blk.b.transition_count;
  const uint64_t rel = static_cast<uint64_t>(t) - static_cast<uint64_t>(tables::kIndexBase);
  if (rel < (uint64_t{tables::kIndexBuckets} << tables::kIndexShift)) {
    size_t i = tables::kTransitionIndex[blk.id * tables::kIndexBuckets + (rel >> tables::kIndexShift)];
    while (i < n && times[i] <= t) ++i;
    return i;
  }
  return transitions_through(times, n, t);
}

// Offsets of the period that begins at transition i - 1 (i == 0: the period
// before the first transition).
const Offsets& array_offsets(const ZoneBlock& b, size_t i) {
  return tables::kTypes[b.first_type + (i == 0 ? 0 : tables::kTransitionTypes[b.first_transition + i - 1])];
}

// A period of the zone's history that contains instant t (a footer period
// may be cut short where the year changes).
Period period_at(const Block& blk, int64_t t) {
  const ZoneBlock& b = blk.b;
  const PosixRule& rule = tables::kRules[b.rule];
  if (b.transition_count == 0) return rule_period_at(rule, t);

  const int64_t* first = tables::kTransitionTimes + b.first_transition;
  const size_t n = b.transition_count;
  const size_t i = transitions_through(blk, t);
  if (i == 0) return {array_offsets(b, 0), kTimeMin, *first};
  if (i == n && rule.has_dst) {
    // Past the expanded years: the footer rule, cut at the last transition.
    Period p = rule_period_at(rule, t);
    p.start = std::max(p.start, first[n - 1]);
    return p;
  }
  return {array_offsets(b, i), first[i - 1], i == n ? kTimeMax : first[i]};
}

}  // namespace

std::optional<ZoneId> find_zone(std::string_view name) {
  const size_t n = name.size();
  if (n - 1 >= tables::kMaxNameLength) return std::nullopt;  // empty (wraps around) or longer than any zone name
  const NameHash h = name_hash(name);
  const uint32_t slot = name_slot(h.hash, tables::kHashDisplacement[name_bucket(h.hash)], tables::kZoneCount);
  const tables::ZoneName& entry = tables::kZoneNames[slot];
  if (entry.length != n) return std::nullopt;
  // The same words the hash read, against the padded name: a short name is
  // one word, zero bytes included; a longer one ends in an overlapping word.
  const char* p = name.data();
  const char* q = tables::kNameChars + entry.first;
  uint64_t diff = h.last ^ text::load_word64(n < 8 ? q : q + n - 8);
  for (size_t i = 0; i + 8 < n; i += 8) diff |= text::load_word64(p + i) ^ text::load_word64(q + i);
  if (diff != 0) return std::nullopt;
  return ZoneId(static_cast<uint16_t>(slot));
}

std::string_view zone_name(ZoneId zone) {
  const tables::ZoneName& entry = tables::kZoneNames[zone.slot()];
  return {tables::kNameChars + entry.first, entry.length};
}

ZoneId utc_zone() { return ZoneId(tables::kUtcSlot); }

size_t zone_count() { return tables::kZoneCount; }

std::optional<ZoneId> zone_at(size_t slot) {
  if (slot >= tables::kZoneCount) return std::nullopt;
  return ZoneId(static_cast<uint16_t>(slot));
}

namespace {

// offsets_at past the last transition, or for a zone without transitions.
[[gnu::noinline]] Offsets offsets_from_rule(const Block& blk, int64_t t) {
  const size_t n = blk.b.transition_count;
  if (n > 0 && !tables::kRules[blk.b.rule].has_dst) return array_offsets(blk.b, n);
  return period_at(blk, t).offsets;
}

}  // namespace

Period period_of(ZoneId zone, int64_t utc_seconds) {
  // The stretch of the clamped instant: offsets_at answers the same for every
  // instant in it (and clamps beyond the range to it).
  return period_at(block_of(zone), clamp_instant(utc_seconds));
}

Offsets offsets_at(ZoneId zone, int64_t utc_seconds) {
  const Block blk = block_of(zone);
  const int64_t t = clamp_instant(utc_seconds);
  const size_t n = blk.b.transition_count;
  if (n > 0) [[likely]] {
    // As period_at, without building the period.
    const size_t i = transitions_through(blk, t);
    if (i < n) [[likely]] return array_offsets(blk.b, i);
  }
  return offsets_from_rule(blk, t);
}

namespace {

// Collects the answer of lookup_local from the periods that the wall-clock
// time could fall in, met in time order. The time exists under a period's
// offsets when its instant under them lies within the period. Every period
// met before the first such one leaves the instant at or after its end, so
// where the time exists under none, there is one first period whose instant
// lies before its start: the clock jumped over the time at that period's
// start, from the offsets of the period before.
class LookupWalk {
 public:
  explicit LookupWalk(int64_t local) : local_(local) {}

  void period(const Offsets& o, int64_t start, int64_t end) {
    const int64_t instant = local_ - o.total();
    if (start <= instant && instant < end) {
      // Real data never has three; should it, keep the first and the last.
      if (found_++ == 0) held_.before = o;
      else held_.change = start;
      held_.after = o;
    } else if (!jumped_ && instant < start) {
      jumped_ = true;
      gap_ = {LocalLookup::kSkipped, previous_, o, start};
    }
    previous_ = o;
  }

  LocalLookup answer() const {
    if (found_ == 0) return gap_;
    if (found_ == 1) return {LocalLookup::kUnique, held_.before, held_.before, 0};
    return {LocalLookup::kRepeated, held_.before, held_.after, held_.change};
  }

 private:
  int64_t local_;
  int found_ = 0;
  bool jumped_ = false;
  Offsets previous_{};
  LocalLookup held_{};
  LocalLookup gap_{};
};

// lookup_local where the periods met reach past the expanded transitions (or
// the zone has none): period by period through period_at.
[[gnu::noinline]] LocalLookup lookup_by_period(const Block& blk, int64_t local) {
  LookupWalk walk(local);
  const int64_t last_instant = local - blk.b.min_total;
  Period p = period_at(blk, local - blk.b.max_total);
  for (;;) {
    walk.period(p.offsets, p.start, p.end);
    if (p.end > last_instant) break;
    const int64_t from = p.end;
    p = period_at(blk, from);
    p.start = from;  // a footer period may reach back before the last one's end
  }
  return walk.answer();
}

}  // namespace

bool single_candidate(ZoneId zone, int64_t local_seconds, Offsets* out) {
  const Block blk = block_of(zone);
  const ZoneBlock& b = blk.b;
  const size_t n = b.transition_count;
  const PosixRule& rule = tables::kRules[b.rule];
  if (n == 0) {
    if (rule.has_dst) return false;
    *out = rule.std;  // one offset for all time
    return true;
  }
  // As lookup_local: the window of instants [local - max_total,
  // local - min_total] must lie in the period that holds its start.
  const int64_t local = clamp_instant(local_seconds);
  const size_t i = transitions_through(blk, local - b.max_total);
  const int64_t last_instant = local - b.min_total;
  if (i < n ? last_instant >= tables::kTransitionTimes[b.first_transition + i] : rule.has_dst) return false;
  *out = array_offsets(b, i);
  return true;
}

LocalLookup lookup_local(ZoneId zone, int64_t local_seconds) {
  const Block blk = block_of(zone);
  const ZoneBlock& b = blk.b;
  const int64_t local = clamp_instant(local_seconds);

  // Every offset lies in [min_total, max_total], so only the periods meeting
  // [local - max_total, local - min_total] can hold the time; walk them in
  // time order. Periods are disjoint, so each holds it with its own instant
  // and the answers come out in time order.
  const int64_t last_instant = local - b.min_total;
  const size_t n = b.transition_count;
  const int64_t* times = tables::kTransitionTimes + b.first_transition;
  if (n > 0 && (last_instant < times[n - 1] || !tables::kRules[b.rule].has_dst)) [[likely]] {
    // Every period met lies in the transition arrays: walk them by index.
    // Period i runs from transition i - 1 to transition i.
    LookupWalk walk(local);
    for (size_t i = transitions_through(blk, local - b.max_total);; ++i) {
      const int64_t end = i < n ? times[i] : kTimeMax;
      walk.period(array_offsets(b, i), i == 0 ? kTimeMin : times[i - 1], end);
      if (end > last_instant) return walk.answer();
    }
  }
  return lookup_by_period(blk, local);
}

namespace {

using column_tables::kBase;
using column_tables::kBuckets;
using column_tables::kShift;
using column_tables::kSpan;

// For every bucket, how many of the n ascending points lie at or before its start.
void count_through_buckets(const int64_t* points, uint32_t n, uint32_t* out) {
  uint32_t i = 0;
  for (uint32_t k = 0; k < kBuckets; ++k) {
    const int64_t at = kBase + (int64_t{k} << kShift);
    while (i < n && points[i] <= at) ++i;
    out[k] = i;
  }
}

}  // namespace

bool WallIndex::build(ZoneId zone) {
  span_ = 0;
  const Block blk = block_of(zone);
  const ZoneBlock& b = blk.b;
  const size_t n = b.transition_count;
  const bool has_dst = tables::kRules[b.rule].has_dst;
  if (n == 0 && has_dst) return true;  // the rule alone: every time goes to lookup_local
  const int64_t* times = tables::kTransitionTimes + b.first_transition;
  const int64_t end = kBase + static_cast<int64_t>(kSpan);

  // Period i (offsets o_i, from transition i - 1 to transition i) holds the
  // local times [times[i - 1] + o_i, times[i] + o_i). Walking the ends of
  // those stretches in order with a count and a sum of the offsets of the
  // periods that hold the time, a count of one gives the offset.
  struct Edge {
    int64_t at;
    int32_t count, total;
  };
  // Where the footer rule takes over, the periods are not listed: from the
  // first local time that may fall after the last listed change, nothing is once.
  const int64_t cut = n > 0 && has_dst ? times[n - 1] + b.min_total : end;
  try {
    std::vector<Edge> edges;
    edges.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
      const int32_t before = array_offsets(b, i).total(), after = array_offsets(b, i + 1).total();
      edges.push_back({times[i] + before, -1, -before});
      edges.push_back({times[i] + after, 1, after});
    }
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.at < y.at; });

    std::vector<int64_t> starts{kBase};
    std::vector<int32_t> totals;
    int32_t count = 1, total = array_offsets(b, 0).total();
    size_t e = 0;
    const auto settle_at = [&](int64_t at) {  // every edge at or before `at`
      while (e < edges.size() && edges[e].at <= at) count += edges[e].count, total += edges[e++].total;
    };
    settle_at(kBase);
    for (;;) {
      const int64_t from = starts.back();
      totals.push_back(count == 1 && from < cut ? total : kNotOnce);
      int64_t next = e < edges.size() ? std::min(edges[e].at, end) : end;
      if (from < cut) next = std::min(next, cut);
      starts.push_back(next);
      if (next == end) break;
      settle_at(next);
    }

    const size_t segments = totals.size();
    buckets_.reset(new uint32_t[kBuckets]);
    starts_.reset(new int64_t[segments + 1]);
    totals_.reset(new int32_t[segments]);
    std::copy(starts.begin(), starts.end(), starts_.get());
    std::copy(totals.begin(), totals.end(), totals_.get());
    // A bucket starts in the segment after every later segment start at or before it.
    count_through_buckets(starts_.get() + 1, static_cast<uint32_t>(segments), buckets_.get());
  } catch (const std::bad_alloc&) {
    buckets_.reset(), starts_.reset(), totals_.reset();
    return false;
  }
  span_ = kSpan;
  return true;
}

bool InstantIndex::build(ZoneId zone) {
  span_ = 0;
  const Block blk = block_of(zone);
  const ZoneBlock& b = blk.b;
  const uint32_t n = b.transition_count;
  const bool has_dst = tables::kRules[b.rule].has_dst;
  if (n == 0) return true;  // period_of answers at once
  try {
    types_.reset(new Offsets[n + 1]);
    buckets_.reset(new uint32_t[kBuckets]);
  } catch (const std::bad_alloc&) {
    types_.reset(), buckets_.reset();
    return false;
  }
  times_ = tables::kTransitionTimes + b.first_transition;
  count_ = n;
  open_end_ = has_dst;
  for (uint32_t i = 0; i <= n; ++i) types_[i] = array_offsets(b, i);
  count_through_buckets(times_, n, buckets_.get());
  span_ = kSpan;
  return true;
}

}  // namespace varnel::tz
