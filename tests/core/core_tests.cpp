// Tests of the core below the binding, in C++: the calendar over the whole
// supported range, the zone's answer for wall-clock times around every clock
// change of every zone, the resolver against the rule it implements (a walk
// forward by whole minutes), and the fixed-width readers of ISO text and of
// token patterns against the general readers. Run by .ci/run; exits non-zero on failure.
//
//   cmake -S . -B build-core -G Ninja -DVT_CORE_TESTS=ON && cmake --build build-core
//   build-core/varneltime_core_tests
#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "calendar/civil.h"
#include "calendar/months.h"
#include "core/resolve.h"
#include "core/time_error.h"
#include "parse/parse_input.h"
#include "parse/pattern_parse.h"
#include "zone/zone_db.h"
#include "zone/zone_tables.h"

namespace {

using namespace varnel;

int failures = 0;
long checks = 0;

#define CHECK(cond, ...)                                      \
  do {                                                        \
    ++checks;                                                 \
    if (!(cond)) {                                            \
      if (++failures <= 20) {                                 \
        std::fprintf(stderr, "%s:%d: ", __FILE__, __LINE__); \
        std::fprintf(stderr, __VA_ARGS__);                    \
        std::fputc('\n', stderr);                             \
      }                                                       \
    }                                                         \
  } while (0)

// ---------------------------------------------------------------- calendar

// Every supported day goes to a date and back, dates follow each other, and
// the fast and general conversions agree, across the whole range.
void test_day_counts() {
  // One pass over about 192 million days.
  CivilDate prev = civil_from_days(kMinDay - 1);
  for (int64_t z = kMinDay; z <= kMaxDay + 1; ++z) {
    const CivilDate c = civil_from_days(z);
    const bool next_day = c.day == prev.day + 1 && c.month == prev.month && c.year == prev.year;
    const bool next_month = c.day == 1 && prev.day == days_in_month_of(prev.year, prev.month) &&
                            ((c.month == prev.month + 1 && c.year == prev.year) ||
                             (c.month == 1 && prev.month == 12 && c.year == prev.year + 1));
    if (!(next_day || next_month) || days_from_civil(c.year, c.month, c.day) != z) {
      CHECK(false, "day %" PRId64 " reads %" PRId64 "-%d-%d after %" PRId64 "-%d-%d", z, c.year, c.month, c.day,
            prev.year, prev.month, prev.day);
    }
    if (z % 997 == 0) {
      const CivilDate g = detail::civil_from_days_general(z);
      CHECK(g.year == c.year && g.month == c.month && g.day == c.day, "general conversion of %" PRId64, z);
      CHECK(detail::days_from_civil_general(c.year, c.month, c.day) == z, "general count of %" PRId64, z);
      CHECK(weekday_from_days(z) == floor_mod(z + 4, 7), "weekday of %" PRId64, z);
    }
    prev = c;
  }
  CHECK(civil_from_days(kMinDay).year == kMinYear && civil_from_days(kMaxDay).year == kMaxYear, "range ends");
  ++checks;
}

void test_month_steps() {
  // Clamping at the target month, and the limits of the month count.
  const auto feb = add_months_to_date({2024, 1, 31}, 1);
  CHECK(feb && feb->month == 2 && feb->day == 29, "2024-01-31 + 1 month");
  const auto back = add_months_to_date({2023, 3, 31}, -1);
  CHECK(back && back->month == 2 && back->day == 28, "2023-03-31 - 1 month");
  CHECK(!add_months_to_date({kMaxYear, 12, 1}, 1), "past the last month");
  CHECK(!add_months_to_date({2024, 1, 1}, int64_t{1} << 40), "a month count beyond 32 bits");
}

// ---------------------------------------------------------------- zones

struct Change {
  int64_t at;  // UTC seconds
  tz::Offsets before, after;
};

// The clock changes of a zone: its explicit transitions, and those of its
// footer rule found by bisection over a few late and far years.
std::vector<Change> changes_of(tz::ZoneId zone) {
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

// The offsets under which a wall-clock time exists, from offsets_at alone:
// the time exists under o when the instant local - o has total offset o.
std::vector<int32_t> existing_offsets(tz::ZoneId zone, int64_t local, const std::set<int32_t>& totals) {
  std::vector<int32_t> out;
  for (auto it = totals.rbegin(); it != totals.rend(); ++it)  // largest offset first: earliest instant first
    if (tz::offsets_at(zone, local - *it).total() == *it) out.push_back(*it);
  return out;
}

void test_lookups_around_every_change() {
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
void test_offset_cursor() {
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

// ---------------------------------------------------------------- resolver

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

void test_resolver_in_every_gap() {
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

// ---------------------------------------------------------------- ISO text

// The day counts of the fixed-width readers (month starts and lengths from
// the table, or the calendar's arithmetic) against the calendar for every
// day of years 0-9999; days 29-31 past a month's end refused.
void test_fixed_day_counts() {
  for (unsigned year = 0; year <= 9999; ++year)
    for (unsigned month = 1; month <= 12; ++month) {
      for (unsigned day = 1; day <= 31; ++day) {
        int64_t days = 0;
        const bool fits = parse_detail::fixed_days(year, month, day, &days);
        const bool in_month = static_cast<int>(day) <= days_in_month_of(year, static_cast<int>(month));
        CHECK(fits == in_month && (!fits || days == days_from_civil(year, static_cast<int>(month), static_cast<int>(day))),
              "day count %u-%u-%u", year, month, day);
      }
    }
}

#if defined(VARNEL_FIXED_SHAPES)
// The vector reader of the six fixed-width shapes against the word reader,
// which reads the same texts: on well-formed texts of every shape over every
// year, day and offset, and on the same texts with one or two bytes changed
// (every character that may stand there, and a few that may not). Wherever
// the vectors decide, the words decide the same way with the same value; on
// well-formed texts the vectors always decide.
parse_detail::Shape read_fixed_any(const std::string& s, int64_t& value) {
  return parse_detail::fixed::by_width(s.size(), parse_detail::Shape::kOther, [&](auto width) {
    return parse_detail::read_fixed<decltype(width)::value>(s.data(), value);
  });
}

// The same through the shuffles (on a processor that has them).
template <size_t N>
VARNEL_SHUFFLES parse_detail::Shape read_shuffled_of(const char* p, int64_t& value) {
  return parse_detail::read_fixed_shuffled<N>(p, value);
}

parse_detail::Shape read_shuffled_any(const std::string& s, int64_t& value) {
  return parse_detail::fixed::by_width(s.size(), parse_detail::Shape::kOther, [&](auto width) {
    return read_shuffled_of<decltype(width)::value>(s.data(), value);
  });
}

// A text of one of the six shapes (0-5: 19, 23, 20, 24, 25 and 29 bytes),
// its fields mostly in range and sometimes just past it, with one or two
// bytes changed in about one text of four (`changes` tells how many).
struct ShapeTexts {
  std::mt19937_64 rng{20261217};
  int pick(int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); }

  std::string make(int shape, int first_year, int years, int* changes, char* sep_used) {
    static const char noise[] = "0123456789:-+.TtZz /\x7f\x80\xff\x00";
    const int year = first_year + pick(years), month = pick(14), day = pick(33), hour = pick(25), minute = pick(61),
              second = pick(62), ms = pick(1000), oh = pick(25), om = pick(61);
    char text[64];
    const char sep = "Tt "[pick(3)];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", year, month, day, sep, hour, minute,
                          second);
    if (shape == 1 || shape == 3 || shape == 5) n += std::snprintf(text + n, sizeof text - n, ".%03d", ms);
    if (shape == 2 || shape == 3) n += std::snprintf(text + n, sizeof text - n, "%c", pick(2) ? 'Z' : 'z');
    if (shape == 4 || shape == 5)
      n += std::snprintf(text + n, sizeof text - n, "%c%02d:%02d", pick(2) ? '+' : '-', oh, om);
    std::string s(text, static_cast<size_t>(n));
    *changes = pick(4) == 0 ? 1 + pick(2) : 0;
    for (int c = 0; c < *changes; ++c) s[static_cast<size_t>(pick(n))] = noise[pick(sizeof noise - 1)];
    *sep_used = sep;
    return s;
  }
};

void test_fixed_shapes() {
  ShapeTexts texts;
  long decided = 0;
  for (int round = 0; round < 3000000; ++round) {
    const int shape = texts.pick(6);
    int changes;
    char sep;
    const std::string s = texts.make(shape, 0, 10000, &changes, &sep);
    int64_t fast = 0, words = 0, shuffled = 0;
    const auto got = read_fixed_any(s, fast);
    if (has_shuffles()) {
      const auto by_shuffles = read_shuffled_any(s, shuffled);
      CHECK(by_shuffles == got && (got == parse_detail::Shape::kOther || shuffled == fast),
            "\"%s\": shuffles %d %" PRId64 ", vectors %d %" PRId64, s.c_str(), static_cast<int>(by_shuffles), shuffled,
            static_cast<int>(got), fast);
    }
    const auto want = parse_detail::read_usual_words(s, words);
    const bool well_formed = want == parse_detail::Shape::kInstant || want == parse_detail::Shape::kWall;
    if (got != parse_detail::Shape::kOther) {
      ++decided;
      CHECK(got == want && fast == words, "\"%s\": vectors %d %" PRId64 ", words %d %" PRId64, s.c_str(),
            static_cast<int>(got), fast, static_cast<int>(want), words);
    } else if (well_formed && changes == 0 && !(sep == 't' && (shape == 0 || shape == 1))) {
      CHECK(false, "\"%s\": the words read it, the vectors do not", s.c_str());
    }
  }
  CHECK(decided > 1000000, "the vectors decided only %ld texts", decided);
}

// Four texts of one shape side by side, read at once through the shuffles,
// against each read on its own: where the four are read at once, each is
// read the same on its own, with a year of 1900-2099; where they are not,
// one of them is not read on its own, or its year is outside those.
template <size_t N>
VARNEL_SHUFFLES bool read_four_of(const char* p, int64_t* values) {
  return parse_detail::read_four_shuffled<N>(p, values);
}

bool read_four_any(const std::string& four, int64_t* values) {
  return parse_detail::fixed::by_width(four.size() / 4, false, [&](auto width) {
    return read_four_of<decltype(width)::value>(four.data(), values);
  });
}

void test_fixed_fours() {
  if (!has_shuffles()) return;
  ShapeTexts texts;
  long together = 0;
  for (int round = 0; round < 1000000; ++round) {
    const int shape = texts.pick(6);
    std::string four, each[4];
    for (auto& s : each) {
      int changes;
      char sep;
      // Mostly one text in twenty changed, so that many fours read whole.
      do s = texts.make(shape, 1890, 220, &changes, &sep);
      while (changes != 0 && texts.pick(5) != 0);
      four += s;
    }
    int64_t values[4] = {}, alone[4] = {};
    bool all_alone = true;
    for (int k = 0; k < 4; ++k) {
      const int year = std::atoi(each[k].substr(0, 4).c_str());
      all_alone &= read_shuffled_any(each[k], alone[k]) != parse_detail::Shape::kOther && year >= 1900 && year <= 2099;
    }
    const bool at_once = read_four_any(four, values);
    together += at_once;
    CHECK(at_once == all_alone, "\"%s\": read at once %d, one by one %d", four.c_str(), at_once, all_alone);
    for (int k = 0; at_once && k < 4; ++k)
      CHECK(values[k] == alone[k], "\"%s\": row %d at once %" PRId64 ", alone %" PRId64, each[k].c_str(), k,
            values[k], alone[k]);
  }
  CHECK(together > 100000, "only %ld fours read at once", together);
}
#endif


// ---------------------------------------------------------------- token patterns

// Texts written by a pattern's directives, each field at random: mostly as a
// layout reads it, sometimes as only the general parser does (one digit, a
// signed year, a tab or no space for a blank, an offset with U+2212, a name
// of another length), sometimes out of range; and in about one text of four,
// one or two bytes changed afterwards.
struct PatternTexts {
  std::mt19937_64 rng{20261031};
  bool irregular = false;  // the text has a field of a width the layouts do not read
  int pick(int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); }

  void number(std::string& s, int value, int width) {
    char buf[16];
    const bool short_one = pick(12) == 0;
    irregular |= short_one || (width == 2 && value > 99) || (width == 4 && value > 9999);
    std::snprintf(buf, sizeof buf, "%0*d", short_one ? 1 : width, value);
    s += buf;
  }

  void name(std::string& s, const std::string_view* names, const std::string_view* abbrevs, int count, bool full) {
    const int k = pick(count);
    std::string n(full && pick(2) ? names[k] : abbrevs[k]);
    if (pick(10) == 0) {  // the full name where only three letters are read
      n = std::string(names[k]);
      irregular |= !full && n.size() > 3;
    }
    for (char& c : n)
      if (pick(6) == 0) c = static_cast<char>(c ^ 0x20);
    s += n;
  }

  std::string make(const fmt::DirectiveList& items, int* changes) {
    using fmt::Directive;
    std::string s;
    irregular = false;
    for (const fmt::Item& it : items) {
      switch (it.d) {
        case Directive::Literal: s += it.ch; break;
        case Directive::Blank:
          if (pick(20) == 0) {
            s += pick(2) ? "\t" : "";
            irregular = true;
          } else {
            s += it.ch;
          }
          break;
        case Directive::Year:
          if (pick(40) == 0) {
            s += pick(2) ? "+" : "-";
            irregular = true;
          }
          number(s, pick(4) == 0 ? pick(10000) : 1890 + pick(220), 4);
          break;
        case Directive::Year2: number(s, pick(100), 2); break;
        case Directive::Month: number(s, pick(14), 2); break;
        case Directive::Day:
        case Directive::DaySpace: number(s, pick(9) == 0 ? 29 + pick(4) : pick(33), 2); break;
        case Directive::Hour24: number(s, pick(25), 2); break;
        case Directive::Hour12: number(s, pick(14), 2); break;
        case Directive::Minute: number(s, pick(61), 2); break;
        case Directive::Second: number(s, pick(62), 2); break;
        case Directive::Millis: number(s, pick(1000), 3); break;
        case Directive::MonthName:
        case Directive::MonthAbbrev:
          name(s, english::kMonthNames, english::kMonthAbbrevs, 12, it.d == Directive::MonthName);
          break;
        case Directive::WeekdayName:
        case Directive::WeekdayAbbrev:
          name(s, english::kWeekdayNames, english::kWeekdayAbbrevs, 7, it.d == Directive::WeekdayName);
          break;
        case Directive::Offset:
        case Directive::OffsetColon: {
          const int sign = pick(20);
          s += sign == 0 ? "\xE2\x88\x92" : sign < 10 ? "+" : "-";
          irregular |= sign == 0;
          number(s, pick(25), 2);
          if (pick(2)) s += ':';
          number(s, pick(61), 2);
          break;
        }
        case Directive::MeridiemUpper:
        case Directive::MeridiemLower: {
          static const char* const meridiems[] = {"am", "pm", "AM", "Pm", "xm", "a"};
          const int k = pick(6);
          s += meridiems[k];
          irregular |= k == 5;
          break;
        }
        default: number(s, pick(8), 1); break;
      }
    }
    static const char noise[] = "0123456789:/-+. TtZzaAmMjJ\t\x7f\x80\xff";
    *changes = pick(4) == 0 ? 1 + pick(2) : 0;
    for (int c = 0; c < *changes && !s.empty(); ++c) {
      const size_t at = static_cast<size_t>(pick(static_cast<int>(s.size())));
      if (pick(8) == 0) s.erase(at, 1);
      else s[at] = noise[pick(sizeof noise - 1)];
    }
    return s;
  }
};

// Wherever a pattern's layouts read a text (the portable reader and the
// shuffles alike), the general parser reads it the same way to the same
// instant; and the layouts read nearly every text written as they expect.
void test_pattern_layouts() {
  static const char* const patterns[] = {
      "DD/MMM/YYYY:HH:mm:ss ZZ", "DD/MM/YYYY HH:mm", "YYYY-MM-DD", "YYYYMMDD", "DD.MM.YY",
      "ddd, DD MMM YYYY HH:mm:ss Z", "MMMM DD YYYY hh:mm A", "dddd DD MMMM YYYY", "YYYY-MM-DDTHH:mm:ss.SSSZ",
      "DD MMM YYYY HH:mm:ss.SSS", "MM/DD/YYYY hh:mm:ss a", "YYYY-MM-DD HH:mm:ss ZZ", "DD/MM/YYYY  HH:mm",
      "MMMMDD YYYY", "YYYY-MM-DD ZZ", "[week] DD-MM-YYYY HH:mm:ss.SSS", "DD/MM/YYYY HH:mm:ss ZZ (ddd)",
      "YYYYMMDDHHmmssSSS", "HH:mm DD/MM/YYYY", "DD MMMM YYYY HH:mm Z", "DD MMMMe YYYY", "ddddMMM DD YYYY",
      "YYYY-MM-DD ddd", "DD YYYY MMMM",
  };
  const tz::ZoneId paris = *tz::find_zone("Europe/Paris");
  PatternTexts texts;
  for (const char* pattern : patterns) {
    const PatternParser parser(pattern, paris);
    const parse_detail::PatternShapes& shapes = parser.shapes();
    CHECK(!shapes.empty(), "\"%s\" has no layouts", pattern);
    fmt::DirectiveList items;
    fmt::compile_pattern(pattern, items);
    const bool name_before_letters = std::strstr(pattern, "MMMMe") || std::strstr(pattern, "ddddMMM");
    long read = 0;
    for (int round = 0; round < 150000; ++round) {
      int changes;
      const std::string s = texts.make(items, &changes);
      const auto want = parser.general(s);
      int64_t portable = 0;
      const parse_detail::Shape got = shapes.read(s, portable);
#if defined(VARNEL_X86_VECTORS)
      if (has_shuffles()) {
        int64_t shuffled = 0;
        const parse_detail::Shape by_shuffles = shapes.read_shuffled(s, shuffled);
        CHECK(by_shuffles == got && (got == parse_detail::Shape::kOther || shuffled == portable),
              "\"%s\" by \"%s\": shuffles %d %" PRId64 ", portable %d %" PRId64, s.c_str(), pattern,
              static_cast<int>(by_shuffles), shuffled, static_cast<int>(got), portable);
      }
#endif
      if (got != parse_detail::Shape::kOther) {
        ++read;
        const Result<int64_t> mine =
            got == parse_detail::Shape::kInstant ? Result<int64_t>(portable) : instant_at_wall(paris, WallMs{portable});
        CHECK(want && mine && *want == *mine, "\"%s\" by \"%s\": layouts %s %" PRId64 ", general %s %" PRId64,
              s.c_str(), pattern, mine ? "ok" : "error", mine ? *mine : 0, want ? "ok" : "error", want ? *want : 0);
      }
      const auto whole = parser(s);
      CHECK(static_cast<bool>(whole) == static_cast<bool>(want) &&
                (want ? *whole == *want : error_message(whole.error()) == error_message(want.error())),
            "\"%s\" by \"%s\": the parser", s.c_str(), pattern);
      // Every field at its full width and read well: the layouts read it too
      // (but for a full name at three letters before letters, left to the
      // general parser).
      CHECK(got != parse_detail::Shape::kOther || !want || changes != 0 || texts.irregular || name_before_letters,
            "\"%s\" by \"%s\": the general parser reads it, the layouts do not", s.c_str(), pattern);
    }
    CHECK(read > 1000, "\"%s\": the layouts read only %ld texts", pattern, read);
  }
}

}  // namespace

int main() {
  test_day_counts();
  test_month_steps();
  test_lookups_around_every_change();
  test_offset_cursor();
  test_resolver_in_every_gap();
#if defined(VARNEL_FIXED_SHAPES)
  test_fixed_shapes();
  test_fixed_fours();
#endif
  test_fixed_day_counts();
  test_pattern_layouts();
  std::printf("core tests: %ld checks, %d failures\n", checks, failures);
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
