// The fixed-width ISO readers: their day counts against the calendar, and,
// where the vector code is compiled in, the SSE2 reader and the shuffles
// against the word reader (the plain path, which every other build runs).
#include <cinttypes>
#include <cstdlib>
#include <random>
#include <string>

#include "calendar/civil.h"
#include "check.h"
#include "parse/parse_input.h"

namespace {

using namespace varnel;

// The day counts of the fixed-width readers (month starts and lengths from
// the table, or the calendar's arithmetic) against the calendar for every
// day of years 0-9999; days 29-31 past a month's end refused.
TEST_CASE(fixed_day_counts) {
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

TEST_CASE(fixed_shapes) {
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

TEST_CASE(fixed_fours) {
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

}  // namespace
