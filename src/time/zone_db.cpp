#include "time/zone_db.h"

#include <algorithm>

#include "time/civil.h"
#include "time/posix_rule.h"
#include "time/zone_name_hash.h"
#include "time/zone_tables.h"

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

// ZoneIds come from find_zone or utc_zone; any other value must not read
// outside the tables, so the lookups check it.
bool valid(ZoneId zone) { return zone < tables::kZoneCount; }

const ZoneBlock& block_of(ZoneId zone) { return tables::kBlocks[tables::kZoneBlock[zone]]; }

// A period of the zone's history that contains instant t (a footer period
// may be cut short where the year changes).
Period period_at(const ZoneBlock& b, int64_t t) {
  const PosixRule& rule = tables::kRules[b.rule];
  if (b.transition_count == 0) return rule_period_at(rule, t);

  const int64_t* first = tables::kTransitionTimes + b.first_transition;
  const int64_t* last = first + b.transition_count;
  const int64_t* after = std::upper_bound(first, last, t);
  if (after == first) return {tables::kTypes[b.first_type], kTimeMin, *first};

  const int64_t i = after - first - 1;
  if (after == last && rule.has_dst) {
    // Past the expanded years: the footer rule, cut at the last transition.
    Period p = rule_period_at(rule, t);
    p.start = std::max(p.start, first[i]);
    return p;
  }
  const uint8_t type = tables::kTransitionTypes[b.first_transition + i];
  return {tables::kTypes[b.first_type + type], first[i], after == last ? kTimeMax : *after};
}

}  // namespace

bool find_zone(std::string_view name, ZoneId* out) {
  if (name.empty() || name.size() > tables::kMaxNameLength) return false;
  const uint64_t h = fnv1a64(name);
  const uint64_t bucket = name_bucket(h, tables::kHashBuckets);
  const ZoneId zone = tables::kHashSlotZone[name_slot(h, tables::kHashDisplacement[bucket],
                                                      tables::kZoneCount)];
  if (zone_name(zone) != name) return false;
  *out = zone;
  return true;
}

std::string_view zone_name(ZoneId zone) {
  if (!valid(zone)) return {};
  const uint16_t begin = tables::kNameStart[zone];
  return {tables::kNameChars + begin, static_cast<size_t>(tables::kNameStart[zone + 1] - begin)};
}

ZoneId utc_zone() { return tables::kUtcZone; }

size_t zone_count() { return tables::kZoneCount; }

Offsets offsets_at(ZoneId zone, int64_t utc_seconds) {
  if (!valid(zone)) return {};
  return period_at(block_of(zone), clamp_instant(utc_seconds)).offsets;
}

LocalCandidates local_candidates(ZoneId zone, int64_t local_seconds) {
  LocalCandidates out;
  if (!valid(zone)) return out;
  const ZoneBlock& b = block_of(zone);
  const int64_t local = clamp_instant(local_seconds);

  // The wall-clock time exists under offset o when the instant local - o lies
  // in a period with offset o. Every offset lies in [min_total, max_total], so
  // only the periods meeting [local - max_total, local - min_total] can
  // qualify; walk them in time order. Periods are disjoint, so each matches
  // with its own instant and the matches come out in time order.
  const int64_t last_instant = local - b.min_total;
  Period p = period_at(b, local - b.max_total);
  for (;;) {
    const int64_t instant = local - p.offsets.total();
    if (p.start <= instant && instant < p.end) {
      // Real data never has three; should it, keep the first and the last.
      if (out.count < 2) ++out.count;
      out.cand[out.count - 1] = p.offsets;
    }
    if (p.end > last_instant) break;
    const int64_t from = p.end;
    p = period_at(b, from);
    p.start = from;  // a footer period may reach back before the last one's end
  }
  return out;
}

}  // namespace varnel::tz
