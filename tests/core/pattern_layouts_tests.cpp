// The token patterns' fixed-width layouts against the general parser: texts
// written by each pattern's directives (well formed, irregular and damaged)
// read the same way to the same instant, by the portable reader and, where
// the vector code is compiled in, by the shuffles.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "check.h"
#include "core/resolve.h"
#include "core/time_error.h"
#include "parse/pattern_parse.h"
#include "text/shuffles.h"
#include "tokens/english_names.h"
#include "zone/zone_db.h"

namespace {

using namespace varnel;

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
// Wherever a pattern's layouts read a text (the portable reader and the
// shuffles alike), the general parser reads it the same way to the same
// instant; and the layouts read nearly every text written as they expect.
TEST_CASE(pattern_layouts) {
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
