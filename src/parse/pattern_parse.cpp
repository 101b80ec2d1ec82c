#include "parse/pattern_parse.h"

#include <optional>
#include <string>

#include "core/resolve.h"
#include "tokens/convert_pattern.h"
#include "tokens/english_names.h"
#include "parse/scanner.h"

namespace varnel {
namespace {

using fmt::Directive;
using fmt::DirectiveList;
using fmt::Item;

// The fields one match can fill. A field given twice must have the same value.
enum Field : uint8_t {
  kYear, kMonth, kDay, kHour24, kHour12, kPm, kMinute, kSecond, kMillis, kWeekday, kYearDay, kOffset,
  kFieldCount,
};

constexpr uint32_t bit(Field f) { return 1u << f; }
constexpr uint32_t kTimeOfDayFields =
    bit(kHour24) | bit(kHour12) | bit(kPm) | bit(kMinute) | bit(kSecond) | bit(kMillis);

struct Fields {
  int64_t v[kFieldCount]{};
  uint32_t have = 0;

  bool has(Field f) const { return (have & bit(f)) != 0; }
  bool set(Field f, int64_t x) {
    if (has(f)) return v[f] == x;
    have |= bit(f);
    v[f] = x;
    return true;
  }
};

// White space, then a sign ("+", "-" or U+2212), two digits of hours, an
// optional colon, two digits of minutes. Seconds east of UTC.
bool read_offset(Scanner& in, int64_t& out) {
  in.skip_space();
  int sign, hours, minutes;
  if (!in.offset_sign(sign) || !in.digits(2, hours)) return false;
  in.literal(':');
  if (!in.digits(2, minutes) || hours > 23 || minutes > 59) return false;
  out = sign * (hours * 3600 + minutes * 60);
  return true;
}

// Matches the whole input against the directives, filling `f`.
bool match(const DirectiveList& items, std::string_view input, Fields& f) {
  Scanner in(input);
  int64_t v = 0;
  for (const Item& it : items) {
    bool ok = true;
    switch (it.d) {
      case Directive::Literal: ok = in.literal(it.ch); break;
      case Directive::Blank: in.skip_space(); break;
      case Directive::Year: ok = in.year(v) && f.set(kYear, v); break;
      case Directive::Year2: ok = in.number(1, 2, 0, 99, v) && f.set(kYear, v < 70 ? 2000 + v : 1900 + v); break;
      case Directive::MonthName:
        ok = in.name(english::kMonthNames, english::kMonthAbbrevs, true, v) && f.set(kMonth, v + 1);
        break;
      case Directive::MonthAbbrev:
        ok = in.name(english::kMonthNames, english::kMonthAbbrevs, false, v) && f.set(kMonth, v + 1);
        break;
      case Directive::Month: ok = in.number(1, 2, 1, 12, v) && f.set(kMonth, v); break;
      case Directive::Day:
      case Directive::DaySpace: ok = in.number(1, 2, 1, 31, v) && f.set(kDay, v); break;
      case Directive::Hour24: ok = in.number(1, 2, 0, 23, v) && f.set(kHour24, v); break;
      case Directive::Hour12: ok = in.number(1, 2, 1, 12, v) && f.set(kHour12, v); break;
      case Directive::Minute: ok = in.number(1, 2, 0, 59, v) && f.set(kMinute, v); break;
      // Second 60 stands for second 59 plus one second.
      case Directive::Second: ok = in.number(1, 2, 0, 60, v) && f.set(kSecond, v); break;
      case Directive::Millis: ok = in.number(3, 3, 0, 999, v) && f.set(kMillis, v); break;
      case Directive::WeekdayName:
        ok = in.name(english::kWeekdayNames, english::kWeekdayAbbrevs, true, v) && f.set(kWeekday, v);
        break;
      case Directive::WeekdayAbbrev:
        ok = in.name(english::kWeekdayNames, english::kWeekdayAbbrevs, false, v) && f.set(kWeekday, v);
        break;
      case Directive::Offset:
      case Directive::OffsetColon: ok = read_offset(in, v) && f.set(kOffset, v); break;
      case Directive::MeridiemUpper:
      case Directive::MeridiemLower: ok = in.meridiem(v) && f.set(kPm, v); break;
      case Directive::DayOfYear: ok = in.number(1, 3, 1, 366, v) && f.set(kYearDay, v); break;
      case Directive::IsoWeekday: ok = in.number(1, 1, 1, 7, v) && f.set(kWeekday, v % 7); break;
      case Directive::Weekday: ok = in.number(1, 1, 0, 6, v) && f.set(kWeekday, v); break;
      // Directives of strftime patterns, which are only ever rendered.
      case Directive::Micros:
      case Directive::OffsetExact:
      case Directive::OffsetExactColon:
      case Directive::IsoYear:
      case Directive::IsoWeek:
      case Directive::SundayWeek:
      case Directive::MondayWeek: ok = false; break;
    }
    if (!ok) return false;
  }
  return in.at_end();
}

// The instant of the matched fields: with an offset, the date-time minus the
// offset; without, the wall-clock date-time in `zone`; a date without any
// time-of-day field, local midnight.
Result<int64_t> instant_of(const Fields& f, tz::ZoneId zone, std::string_view input, std::string_view pattern) {
  const TimeError bad = TimeError::invalid_date_input(input, pattern);
  if (!f.has(kYear)) return bad;
  const int64_t year = f.v[kYear];
  int64_t days;
  CivilDate date;
  if (f.has(kMonth) && f.has(kDay)) {
    date = {year, static_cast<int>(f.v[kMonth]), static_cast<int>(f.v[kDay])};
    if (date.day > days_in_month_of(year, date.month)) return bad;
    days = days_from_civil(year, date.month, date.day);
    if (f.has(kYearDay) && days - days_from_civil(year, 1, 1) + 1 != f.v[kYearDay]) return bad;
  } else if (f.has(kYearDay)) {
    if (f.v[kYearDay] > days_in_year_of(year)) return bad;
    days = days_from_civil(year, 1, 1) + f.v[kYearDay] - 1;
    date = civil_from_days(days);
    if ((f.has(kMonth) && f.v[kMonth] != date.month) || (f.has(kDay) && f.v[kDay] != date.day)) return bad;
  } else {
    return bad;
  }
  if (f.has(kWeekday) && weekday_from_days(days) != f.v[kWeekday]) return bad;

  if ((f.have & kTimeOfDayFields) == 0) return instant_at_wall(zone, wall_at_day(days));

  // Some time of day was written: it must be complete, and it is never dropped.
  int64_t hour;
  if (f.has(kHour24)) {
    hour = f.v[kHour24];
    if (f.has(kHour12) && hour % 12 != f.v[kHour12] % 12) return bad;
    if (f.has(kPm) && (hour >= 12) != (f.v[kPm] == 1)) return bad;
  } else if (f.has(kHour12) && f.has(kPm)) {
    hour = f.v[kHour12] % 12 + 12 * f.v[kPm];
  } else {
    return bad;
  }
  if (!f.has(kMinute)) return bad;
  const int64_t minute = f.v[kMinute];
  const int64_t second = f.has(kSecond) ? f.v[kSecond] : 0;
  const int64_t ms = f.has(kMillis) ? f.v[kMillis] : 0;

  if (f.has(kOffset)) {
    const int64_t secs = days * kSecondsPerDay + hour * 3600 + minute * 60 + second - f.v[kOffset];
    const int64_t utc_ms = secs * kMsPerSecond + ms;
    if (!ms_in_range(utc_ms)) return TimeError::overflow();
    return utc_ms;
  }
  auto wall = wall_of_text(DateTime{date.year, date.month, date.day, static_cast<int>(hour), static_cast<int>(minute),
                                    static_cast<int>(second), static_cast<int>(ms)});
  if (!wall) return wall.error();
  return instant_at_wall(zone, *wall);
}

Result<int64_t> parse_compiled(const DirectiveList& items, std::string_view input, std::string_view pattern,
                               tz::ZoneId zone) {
  Fields f;
  if (!match(items, input, f)) return TimeError::invalid_date_input(input, pattern);
  return instant_of(f, zone, input, pattern);
}

// What the layouts read: an instant, or a wall-clock time resolved in the
// zone as the general parser resolves it; nothing where they do not read it.
std::optional<Result<int64_t>> read_by_shapes(const parse_detail::PatternShapes& shapes, bool shuffles,
                                              std::string_view input, tz::ZoneId zone) {
  int64_t v;
  parse_detail::Shape s;
#if defined(VARNEL_X86_VECTORS)
  s = shuffles ? shapes.read_shuffled(input, v) : shapes.read(input, v);
#else
  (void)shuffles;
  s = shapes.read(input, v);
#endif
  if (s == parse_detail::Shape::kInstant) return Result<int64_t>(v);
  if (s == parse_detail::Shape::kWall) return instant_at_wall(zone, WallMs{v});
  return std::nullopt;
}

bool use_shuffles() {
#if defined(VARNEL_X86_VECTORS)
  return has_shuffles();
#else
  return false;
#endif
}

// The layouts of the pattern that this thread read last: a program reading
// one text at a time mostly reads many with one pattern.
struct LastPattern {
  std::string pattern;
  parse_detail::PatternShapes shapes;
  bool known = false;
};

}  // namespace

Result<int64_t> parse_with_pattern(std::string_view input, std::string_view pattern, tz::ZoneId zone) {
  thread_local LastPattern last;
  if (!last.known || last.pattern != pattern) {
    DirectiveList items;
    // A directive the parser does not accept fails like text that does not match.
    if (fmt::compile_pattern(pattern, items).found) return TimeError::invalid_date_input(input, pattern);
    last.known = false;
    last.pattern.assign(pattern);
    last.shapes = parse_detail::PatternShapes::compile(items);
    last.known = true;
    if (auto r = read_by_shapes(last.shapes, use_shuffles(), input, zone)) return *r;
    return parse_compiled(items, input, pattern, zone);
  }
  if (auto r = read_by_shapes(last.shapes, use_shuffles(), input, zone)) return *r;
  DirectiveList items;
  fmt::compile_pattern(pattern, items);
  return parse_compiled(items, input, pattern, zone);
}

Result<Time> parse_format(std::string_view input, std::string_view pattern, OptText timezone) {
  auto zone = parse_zone(timezone);
  if (!zone) return zone.error();
  auto ms = parse_with_pattern(input, pattern, *zone);
  if (!ms) return ms.error();
  return Time{*ms, *zone};
}

PatternParser::PatternParser(std::string_view pattern, tz::ZoneId zone)
    : items_(std::make_unique<DirectiveList>()), pattern_(pattern), zone_(zone) {
  refused_ = fmt::compile_pattern(pattern, *items_).found;
  if (!refused_) {
    shapes_ = parse_detail::PatternShapes::compile(*items_);
    shuffles_ = use_shuffles();
  }
}

Result<int64_t> PatternParser::general(std::string_view input) const {
  // A directive the parser does not accept fails like text that does not match.
  if (refused_) [[unlikely]]
    return TimeError::invalid_date_input(input, pattern_);
  return parse_compiled(*items_, input, pattern_, zone_);
}

Result<int64_t> PatternParser::operator()(std::string_view input) const {
  if (!shapes_.empty())
    if (auto r = read_by_shapes(shapes_, shuffles_, input, zone_)) return *r;
  return general(input);
}

Result<PatternParser> parse_format_batch(std::string_view pattern, OptText timezone) {
  auto zone = parse_zone(timezone);
  if (!zone) return zone.error();
  return PatternParser(pattern, *zone);
}

}  // namespace varnel
