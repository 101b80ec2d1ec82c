#include "parse/parse_input.h"

#include "parse/scanner.h"

namespace varnel {
namespace {

// Form 1 after its first 19 bytes, which read_usual found well formed and in
// range (`head_secs`): the shapes it leaves, such as a long fraction or a
// U+2212 minus sign. Result in UTC milliseconds.
bool parse_rfc3339_tail(std::string_view s, int64_t head_secs, int64_t& out) {
  Scanner in(s, 19);
  int ms = 0;
  if (in.literal('.')) {
    // Only the first three digits reach the millisecond; the rest are read and dropped.
    int scale = 100, digit = 0, count = 0;
    for (; in.digits(1, digit); ++count) {
      ms += digit * scale;
      scale /= 10;
    }
    if (count == 0) return false;
  }
  int offset_s = 0;
  if (!in.literal('Z') && !in.literal('z')) {
    int sign, oh, om;
    if (!in.offset_sign(sign) || !in.digits(2, oh) || !in.literal(':')) return false;
    if (in.peek() < '0' || in.peek() > '5' || !in.digits(2, om) || oh > 23) return false;
    offset_s = sign * (oh * 3600 + om * 60);
  }
  if (!in.at_end()) return false;
  out = (head_secs - offset_s) * kMsPerSecond + ms;
  return true;
}

// The naive patterns, as element strings:
//   Y year, m month, d day, H hour, M minute, S second, f optional ".mmm",
//   ' ' any run of white space (possibly empty), other characters literal.
constexpr std::string_view kNaivePatterns[] = {
    "Y-m-dTH:M:Sf", "Y-m-d H:M:Sf", "Y-m-dTH:M:S", "Y-m-d H:M:S", "Y-m-dTH:M", "Y-m-d H:M", "Y-m-d",
};

bool match_naive(std::string_view pattern, std::string_view s, DateTime& f) {
  Scanner in(s);
  int64_t v;
  f = {0, 1, 1, 0, 0, 0, 0};
  for (char e : pattern) {
    bool ok = true;
    switch (e) {
      case 'Y': ok = in.year(f.year); break;
      case 'm': ok = in.number(1, 2, 1, 12, v) && (f.month = static_cast<int>(v), true); break;
      case 'd': ok = in.number(1, 2, 1, 31, v) && (f.day = static_cast<int>(v), true); break;
      case 'H': ok = in.number(1, 2, 0, 23, v) && (f.hour = static_cast<int>(v), true); break;
      case 'M': ok = in.number(1, 2, 0, 59, v) && (f.minute = static_cast<int>(v), true); break;
      // Second 60 stands for second 59 plus one second.
      case 'S': ok = in.number(1, 2, 0, 60, v) && (f.second = static_cast<int>(v), true); break;
      case 'f': ok = !in.literal('.') || in.digits(3, f.ms); break;
      case ' ': in.skip_space(); break;
      default: ok = in.literal(e);
    }
    if (!ok) return false;
  }
  return in.at_end() && f.day <= days_in_month_of(f.year, f.month);
}

// The short everyday naive shapes, "2024-01-15" and "2024-01-15T10:30" (or
// with a space): read at fixed places. The general patterns read every text
// this accepts the same way; it only spares them the work.
bool match_fixed_naive(std::string_view s, DateTime& f) {
  const size_t n = s.size();
  if (n != 10 && n != 16) return false;
  Scanner in(s);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (!in.digits(4, year) || !in.literal('-') || !in.digits(2, month) || !in.literal('-') || !in.digits(2, day))
    return false;
  if (n > 10 && ((!in.literal('T') && !in.literal(' ')) || !in.digits(2, hour) || !in.literal(':') ||
                 !in.digits(2, minute)))
    return false;
  if (month < 1 || month > 12 || day < 1 || day > days_in_month_of(year, month) || hour > 23 || minute > 59)
    return false;
  f = {year, month, day, hour, minute, 0, 0};
  return true;
}

Result<int64_t> resolve_naive(const DateTime& f, tz::ZoneId zone) {
  auto wall = wall_of_text(f);
  if (!wall) return wall.error();
  return instant_at_wall(zone, *wall);
}

}  // namespace

namespace parse_detail {

Shape read_usual_rare(std::string_view s, int64_t& value) { return read_usual_words(s, value); }

Result<int64_t> parse_other(std::string_view text, tz::ZoneId zone, Shape shape, int64_t head_secs) {
  switch (shape) {
    case Shape::kHead: {
      // Well-formed first 19 bytes followed by what read_usual does not read:
      // only form 1 can still match (a naive text ends there or after ".mmm",
      // and read_usual took those).
      int64_t ms;
      if (parse_rfc3339_tail(text, head_secs, ms)) return ms;
      break;
    }
    case Shape::kBadHead:
      // Every form reads these 19 bytes as the same fields, so none accepts them.
      break;
    default: {
      // Not "YYYY-MM-DD?HH:MM:SS" at the start, so not form 1.
      DateTime f;
      if (match_fixed_naive(text, f)) return resolve_naive(f, zone);
      for (std::string_view pattern : kNaivePatterns)
        if (match_naive(pattern, text, f)) return resolve_naive(f, zone);
    }
  }
  return TimeError::invalid_date_input(text);
}

}  // namespace parse_detail
}  // namespace varnel
