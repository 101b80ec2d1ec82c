// The zone's answer for wall-clock times around every clock change of every
// zone, against offsets_at alone; the cursor and the tables of the column
// functions against the same.
#include <algorithm>
#include <cinttypes>
#include <random>
#include <set>
#include <vector>

#include "check.h"
#include "zone_changes.h"

namespace {

using namespace varnel;
using test::Change;
using test::changes_of;

// The offsets under which a wall-clock time exists, from offsets_at alone:
// the time exists under o when the instant local - o has total offset o.
std::vector<int32_t> existing_offsets(tz::ZoneId zone, int64_t local, const std::set<int32_t>& totals) {
  std::vector<int32_t> out;
  for (auto it = totals.rbegin(); it != totals.rend(); ++it)  // largest offset first: earliest instant first
    if (tz::offsets_at(zone, local - *it).total() == *it) out.push_back(*it);
  return out;
}

TEST_CASE(lookups_around_every_change) {
  long changes = 0;
  // The column table of wall-clock times answers every time that exists once
  // between these years, and only those, with lookup_local's offset.
  const int64_t table_from = days_from_civil(1902, 1, 1) * kSecondsPerDay;
  const int64_t table_to = days_from_civil(2099, 1, 1) * kSecondsPerDay;
  for (size_t slot = 0; slot < tz::zone_count(); ++slot) {
    const tz::ZoneId zone = *tz::zone_at(slot);
    tz::WallIndex index;
    CHECK(index.build(zone), "the wall table of %s", tz::zone_name(zone).data());
    const auto check_index = [&](int64_t local, const tz::LocalLookup& l) {
      int32_t total = 0;
      const bool once = index.unique_total(local, &total);
      const char* name = tz::zone_name(zone).data();
      if (once) {
        CHECK(l.kind == tz::LocalLookup::kUnique && l.before.total() == total,
              "%s at local %" PRId64 ": the table says once under %d", name, local, total);
      } else if (l.kind == tz::LocalLookup::kUnique && local >= table_from && local < table_to) {
        CHECK(false, "%s at local %" PRId64 ": the table leaves a time that exists once", name, local);
      }
    };
    std::mt19937_64 random_times(slot);
    for (int k = 0; k < 300; ++k) {
      const int64_t local = static_cast<int64_t>(random_times() % (uint64_t{7} << 30)) - (int64_t{3} << 30);
      check_index(local, tz::lookup_local(zone, local));
    }
    const std::vector<Change> list = changes_of(zone);
    std::set<int32_t> totals;
    for (const Change& c : list) totals.insert({c.before.total(), c.after.total()});
    totals.insert(tz::offsets_at(zone, 0).total());
    for (const Change& c : list) {
      ++changes;
      const int64_t b = c.before.total(), a = c.after.total();
      const int64_t lo = c.at + std::min(a, b), hi = c.at + std::max(a, b);
      for (int64_t local : {lo - 1, lo, lo + (hi - lo) / 2, hi - 1, hi, hi + 1}) {
        const std::vector<int32_t> want = existing_offsets(zone, local, totals);
        const tz::LocalLookup got = tz::lookup_local(zone, local);
        check_index(local, got);
        const char* name = tz::zone_name(zone).data();
        if (want.empty()) {
          CHECK(got.kind == tz::LocalLookup::kSkipped, "%s at local %" PRId64 ": expected skipped", name, local);
          if (local >= lo && local < hi) {
            CHECK(got.change == c.at && got.before.total() == b && got.after.total() == a,
                  "%s at local %" PRId64 ": the jump is at %" PRId64 ", answer %" PRId64, name, local, c.at,
                  got.change);
          }
        } else if (want.size() == 1) {
          CHECK(got.kind == tz::LocalLookup::kUnique && got.before.total() == want[0],
                "%s at local %" PRId64 ": expected unique %d", name, local, want[0]);
          tz::Offsets only;
          if (tz::single_candidate(zone, local, &only)) CHECK(only.total() == want[0], "%s fast path", name);
        } else {
          CHECK(got.kind == tz::LocalLookup::kRepeated && got.before.total() == want.front() &&
                    got.after.total() == want.back(),
                "%s at local %" PRId64 ": expected repeated", name, local);
          tz::Offsets only;
          CHECK(!tz::single_candidate(zone, local, &only), "%s fast path on a repeated time", name);
        }
      }
    }
  }
  CHECK(changes > 60000, "only %ld clock changes found", changes);
}

// A cursor walked forward through every clock change (and back, and far
// out) answers as offsets_at does, and so does the stretch it keeps.
TEST_CASE(offset_cursor) {
  for (size_t slot = 0; slot < tz::zone_count(); ++slot) {
    const tz::ZoneId zone = *tz::zone_at(slot);
    tz::OffsetCursor cursor(zone);
    tz::InstantIndex index;
    CHECK(index.build(zone), "the instant table of %s", tz::zone_name(zone).data());
    tz::OffsetCursor indexed(zone, &index);
    std::vector<int64_t> instants = {INT64_MIN, kMinDay * kSecondsPerDay - 1, 0};
    std::mt19937_64 random_times(slot);
    for (int k = 0; k < 300; ++k)
      instants.push_back(static_cast<int64_t>(random_times() % (uint64_t{7} << 30)) - (int64_t{3} << 30));
    int64_t previous = INT64_MIN / 2;
    for (const Change& c : changes_of(zone)) {
      instants.insert(instants.end(), {previous + (c.at - previous) / 2, c.at - 1, c.at, c.at + 1});
      previous = c.at;
    }
    instants.insert(instants.end(), {kMaxDay * kSecondsPerDay, INT64_MAX, 0, -1});
    for (const int64_t t : instants) {
      const tz::Offsets want = tz::offsets_at(zone, t), got = cursor.at(t);
      const tz::Period p = tz::period_of(zone, t);
      CHECK(got.total() == want.total() && got.dst_s == want.dst_s, "%s cursor at %" PRId64, tz::zone_name(zone).data(), t);
      const tz::Offsets through_index = indexed.at(t);
      CHECK(through_index.total() == want.total() && through_index.dst_s == want.dst_s, "%s indexed cursor at %" PRId64,
            tz::zone_name(zone).data(), t);
      // The table gives period_of's own stretch, and gives one between 1902 and
      // 2099 (a zone that never changes needs no table).
      tz::Period from_index;
      if (index.period(t, &from_index)) {
        CHECK(from_index.start == p.start && from_index.end == p.end && from_index.offsets.total() == want.total() &&
                  from_index.offsets.dst_s == want.dst_s,
              "%s table at %" PRId64, tz::zone_name(zone).data(), t);
      } else if (p.start != tz::kTimeMin || p.end != tz::kTimeMax) {
        CHECK(t < days_from_civil(1902, 1, 1) * kSecondsPerDay || t >= days_from_civil(2099, 1, 1) * kSecondsPerDay,
              "%s: no stretch from the table at %" PRId64, tz::zone_name(zone).data(), t);
      }
      CHECK(p.start <= std::clamp(t, p.start, p.end - 1) && tz::offsets_at(zone, p.start).total() == want.total() &&
                tz::offsets_at(zone, p.end - 1).total() == want.total(),
            "%s stretch at %" PRId64, tz::zone_name(zone).data(), t);
    }
  }
}

}  // namespace
