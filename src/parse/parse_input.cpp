#include "parse/parse_input.h"

#include "text/trim.h"
#include "core/time_value.h"

namespace varnel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `n` ASCII digits at s[i].
bool fixed_digits(std::string_view s, size_t& i, int n, int& out) {
  if (s.size() - i < static_cast<size_t>(n)) return false;
  int v = 0;
  for (int k = 0; k < n; ++k) {
    const char c = s[i + static_cast<size_t>(k)];
    if (!is_digit(c)) return false;
    v = v * 10 + (c - '0');
  }
  i += static_cast<size_t>(n);
  out = v;
  return true;
}

// Form 1 after its first 19 bytes, which read_usual found well formed and in
// range (`head_secs`): the shapes it leaves, such as a long fraction or a
// U+2212 minus sign. Result in UTC milliseconds.
bool parse_rfc3339_tail(std::string_view s, int64_t head_secs, int64_t& out) {
  size_t i = 19;
  int ms = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const size_t start = i;
    int scale = 100;
    while (i < s.size() && is_digit(s[i])) {
      // Only the first three digits reach the millisecond; the rest are read and dropped.
      if (scale > 0) ms += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return false;
  }
  if (i >= s.size()) return false;
  int offset_s = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else {
    int sign;
    if (s[i] == '+') {
      sign = 1;
      ++i;
    } else if (s[i] == '-') {
      sign = -1;
      ++i;
    } else if (s.substr(i, 3) == "\xE2\x88\x92") {  // U+2212 MINUS SIGN
      sign = -1;
      i += 3;
    } else {
      return false;
    }
    int oh, om;
    if (!fixed_digits(s, i, 2, oh) || i >= s.size() || s[i++] != ':') return false;
    if (i >= s.size() || s[i] < '0' || s[i] > '5' || !fixed_digits(s, i, 2, om)) return false;
    if (oh > 23) return false;
    offset_s = sign * (oh * 3600 + om * 60);
  }
  if (i != s.size()) return false;
  out = (head_secs - offset_s) * kMsPerSecond + ms;
  return true;
}

// The naive patterns, as element strings:
//   Y year, m month, d day, H hour, M minute, S second, f optional ".mmm",
//   ' ' any run of white space (possibly empty), other characters literal.
constexpr std::string_view kNaivePatterns[] = {
    "Y-m-dTH:M:Sf", "Y-m-d H:M:Sf", "Y-m-dTH:M:S", "Y-m-d H:M:S", "Y-m-dTH:M", "Y-m-d H:M", "Y-m-d",
};

struct NaiveFields {
  int64_t year = 0;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
};

void skip_space(std::string_view s, size_t& i) {
  size_t n;
  while (i < s.size() && (n = text::space_at(s, i)) != 0) i += n;
}

// One or up to `max` digits (greedy).
bool some_digits(std::string_view s, size_t& i, int max, int64_t& out) {
  int64_t v = 0;
  int n = 0;
  while (n < max && i < s.size() && is_digit(s[i])) {
    v = v * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  out = v;
  return n > 0;
}

bool match_naive(std::string_view pattern, std::string_view s, NaiveFields& f) {
  size_t i = 0;
  int64_t v;
  for (char e : pattern) {
    switch (e) {
      case 'Y': {
        skip_space(s, i);
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
          const bool neg = s[i] == '-';
          ++i;
          // Any number of digits; anything beyond seven digits is outside the
          // supported years anyway, so stop accumulating before int64 overflows.
          int64_t y = 0;
          const size_t start = i;
          while (i < s.size() && is_digit(s[i])) {
            if (y < 100000000) y = y * 10 + (s[i] - '0');
            ++i;
          }
          if (i == start) return false;
          f.year = neg ? -y : y;
        } else {
          if (!some_digits(s, i, 4, v)) return false;
          f.year = v;
        }
        break;
      }
      case 'm':
      case 'd':
      case 'H':
      case 'M':
      case 'S': {
        skip_space(s, i);
        if (!some_digits(s, i, 2, v)) return false;
        const int n = static_cast<int>(v);
        if (e == 'm') {
          if (n < 1 || n > 12) return false;
          f.month = n;
        } else if (e == 'd') {
          if (n < 1 || n > 31) return false;
          f.day = n;
        } else if (e == 'H') {
          if (n > 23) return false;
          f.hour = n;
        } else if (e == 'M') {
          if (n > 59) return false;
          f.minute = n;
        } else {
          if (n > 60) return false;
          f.second = n;
        }
        break;
      }
      case 'f': {
        if (i < s.size() && s[i] == '.') {
          ++i;
          int ms;
          if (!fixed_digits(s, i, 3, ms)) return false;
          f.ms = ms;
        }
        break;
      }
      case ' ':
        skip_space(s, i);
        break;
      default:
        if (i >= s.size() || s[i] != e) return false;
        ++i;
    }
  }
  if (i != s.size()) return false;
  return year_in_range(f.year) && f.day <= days_in_month_of(f.year, f.month);
}

// The short everyday naive shapes, "2024-01-15" and "2024-01-15T10:30" (or
// with a space): read at fixed places. The general patterns read every text
// this accepts the same way; it only spares them the work.
bool match_fixed_naive(std::string_view s, NaiveFields& f) {
  const size_t n = s.size();
  if (n != 10 && n != 16) return false;
  size_t i = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (!fixed_digits(s, i, 4, year) || s[i++] != '-' || !fixed_digits(s, i, 2, month) || s[i++] != '-' ||
      !fixed_digits(s, i, 2, day))
    return false;
  if (n > 10) {
    const char sep = s[i++];
    if ((sep != 'T' && sep != ' ') || !fixed_digits(s, i, 2, hour) || s[i++] != ':' || !fixed_digits(s, i, 2, minute))
      return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month_of(year, month) || hour > 23 || minute > 59)
    return false;
  f = {year, month, day, hour, minute, 0, 0};
  return true;
}

Result<int64_t> resolve_naive(const NaiveFields& f, tz::ZoneId zone) {
  DateTime local{f.year, f.month, f.day, f.hour, f.minute, f.second, f.ms};
  if (f.second == 60) {
    // Second 60 is second 59 plus one second.
    local.second = 59;
    auto shifted = shift_local(local, kMsPerSecond);
    if (!shifted) return shifted.error();
    local = *shifted;
  }
  return resolve_local(zone, local);
}

}  // namespace

namespace parse_detail {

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
      NaiveFields f;
      if (match_fixed_naive(text, f)) return resolve_naive(f, zone);
      for (std::string_view pattern : kNaivePatterns)
        if (match_naive(pattern, text, f)) return resolve_naive(f, zone);
    }
  }
  return TimeError::invalid_date_input(text);
}

}  // namespace parse_detail
}  // namespace varnel
