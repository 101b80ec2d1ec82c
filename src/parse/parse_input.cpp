#include "parse/parse_input.h"

#include <bit>
#include <cstring>

#include "time/text.h"
#include "time/time_value.h"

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

// Value of an ASCII digit, or 10 or more for any other byte.
inline unsigned digit_value(char c) { return static_cast<unsigned char>(c) - static_cast<unsigned>('0'); }

// Two digits at p, or a value above 99 when either byte is not a digit.
inline unsigned two_digits(const char* p) {
  const unsigned hi = digit_value(p[0]), lo = digit_value(p[1]);
  return (hi > 9 || lo > 9) ? 100 : hi * 10 + lo;
}

inline uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The bytes of w that `mask` selects (0xFF each) are ASCII digits. A byte
// that the mask leaves out must not be 0xFA or above (its carry could reach
// the next byte); the callers check those bytes against fixed separators.
inline bool digits_at(uint64_t w, uint64_t mask) {
  const uint64_t high = 0xF0F0F0F0F0F0F0F0ull & mask, want = 0x3030303030303030ull & mask;
  return (w & high) == want && ((w + 0x0606060606060606ull) & high) == want;
}

// A little-endian word of bytes, for comparing with eight loaded bytes.
constexpr uint64_t bytes8(const char (&b)[9]) {
  uint64_t w = 0;
  for (int k = 7; k >= 0; --k) w = (w << 8) | static_cast<unsigned char>(b[k]);
  return w;
}

// Reads "YYYY-MM-DD?HH:MM:SS" from the 19 bytes at p (the separator at p[10]
// is the caller's to check): false when a digit or a separator is not there.
[[gnu::always_inline]] inline bool read_date_time(const char* p, unsigned& year, unsigned& month, unsigned& day, unsigned& hour,
                           unsigned& minute, unsigned& second) {
  static_assert(std::endian::native == std::endian::little, "the byte masks are little-endian");
  // Bytes 0-7 "YYYY-MM-", 8-15 "DD?HH:MM", 11-18 "HH:MM:SS".
  const uint64_t a = load8(p), b = load8(p + 8), w = load8(p + 11);
  constexpr uint64_t kDashes = bytes8("\0\0\0\0-\0\0-"), kDashMask = bytes8("\0\0\0\0\xFF\0\0\xFF");
  constexpr uint64_t kColons = bytes8("\0\0:\0\0:\0\0"), kColonMask = bytes8("\0\0\xFF\0\0\xFF\0\0");
  if ((a & kDashMask) != kDashes || (w & kColonMask) != kColons || !digits_at(a, ~kDashMask) ||
      !digits_at(b, bytes8("\xFF\xFF\0\0\0\0\0\0")) || !digits_at(w, ~kColonMask))
    return false;
  const auto d = [p](int k) { return static_cast<unsigned>(p[k] - '0'); };
  year = d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3);
  month = d(5) * 10 + d(6);
  day = d(8) * 10 + d(9);
  hour = d(11) * 10 + d(12);
  minute = d(14) * 10 + d(15);
  second = d(17) * 10 + d(18);
  return true;
}

// Form 1 for its usual shape, "YYYY-MM-DDTHH:MM:SS[.fff]" + "Z" or "+HH:MM"
// (ASCII signs): read at fixed places. Returns 1 when read, 0 when the text
// is not RFC 3339, and -1 when it has another shape (a U+2212 minus sign):
// the general reader below decides those.
[[gnu::noinline]] int parse_rfc3339_fixed(std::string_view s, int64_t& out) {
  const size_t n = s.size();
  if (n < 20) return 0;
  const char* p = s.data();
  unsigned year, month, day, hour, minute, second;
  const char sep = p[10];
  if ((sep != 'T' && sep != 't' && sep != ' ') || !read_date_time(p, year, month, day, hour, minute, second) ||
      month - 1 > 11 || day - 1 >= static_cast<unsigned>(days_in_month_of(year, static_cast<int>(month))) ||
      hour > 23 || minute > 59 || second > 60)
    return 0;
  size_t i = 19;
  unsigned ms = 0;
  if (p[i] == '.') {
    // The first three digits give the millisecond; later digits are read and dropped.
    ++i;
    const size_t start = i;
    if (n >= 24 && digit_value(p[20]) <= 9 && digit_value(p[21]) <= 9 && digit_value(p[22]) <= 9 &&
        digit_value(p[23]) > 9) {
      ms = digit_value(p[20]) * 100 + digit_value(p[21]) * 10 + digit_value(p[22]);  // the usual three digits
      i = 23;
    } else {
      for (unsigned scale = 100; scale != 0 && i < n && digit_value(p[i]) <= 9; scale /= 10, ++i)
        ms += digit_value(p[i]) * scale;
      while (i < n && digit_value(p[i]) <= 9) ++i;
      if (i == start || i >= n) return 0;
    }
  }
  int offset_s = 0;
  const char c = p[i];
  if (c == 'Z' || c == 'z') {
    if (i + 1 != n) return 0;
  } else if (c == '+' || c == '-') {
    if (n - i != 6) return 0;
    const unsigned oh = two_digits(p + i + 1), om = two_digits(p + i + 4);
    if (p[i + 3] != ':' || oh > 23 || om > 59) return 0;
    offset_s = static_cast<int>(oh * 3600 + om * 60);
    if (c == '-') offset_s = -offset_s;
  } else {
    return -1;
  }
  // Years 0..9999 and months 1..12: the fast calendar conversion applies.
  const int64_t secs = (detail::fast_month_start(year, static_cast<int>(month)) + (day - 1)) * kSecondsPerDay +
                       static_cast<int64_t>(hour * 3600 + minute * 60 + second) - offset_s;
  out = secs * kMsPerSecond + ms;
  return 1;
}

// Form 1: RFC 3339 with a mandatory offset. Result in UTC milliseconds.
bool parse_rfc3339(std::string_view s, int64_t& out) {
  size_t i = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!fixed_digits(s, i, 4, year) || i >= s.size() || s[i++] != '-') return false;
  if (!fixed_digits(s, i, 2, month) || i >= s.size() || s[i++] != '-') return false;
  if (!fixed_digits(s, i, 2, day) || i >= s.size()) return false;
  const char sep = s[i++];
  if (sep != 'T' && sep != 't' && sep != ' ') return false;
  if (!fixed_digits(s, i, 2, hour) || i >= s.size() || s[i++] != ':') return false;
  if (!fixed_digits(s, i, 2, minute) || i >= s.size() || s[i++] != ':') return false;
  if (!fixed_digits(s, i, 2, second)) return false;
  if (month < 1 || month > 12 || day < 1 || day > days_in_month_of(year, month)) return false;
  if (hour > 23 || minute > 59 || second > 60) return false;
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
  // Second 60 is second 59 plus one second: the instant of the following second.
  const int64_t secs = days_from_civil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 +
                       second - offset_s;
  out = secs * kMsPerSecond + ms;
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

// The everyday naive shapes, fixed width and without white space:
// "2024-01-15", "2024-01-15T10:30", "2024-01-15 10:30:00", "2024-01-15T10:30:00.500".
// Every text this accepts is read the same way by the general patterns below;
// it only spares them the work. Anything else is left to them.
bool match_fixed_naive(std::string_view s, NaiveFields& f) {
  const size_t n = s.size();
  if (n == 19 || n == 23) {
    const char* p = s.data();
    unsigned year, month, day, hour, minute, second, ms = 0;
    if ((p[10] != 'T' && p[10] != ' ') || !read_date_time(p, year, month, day, hour, minute, second)) return false;
    if (n == 23) {
      const unsigned m0 = digit_value(p[20]), m1 = digit_value(p[21]), m2 = digit_value(p[22]);
      if (p[19] != '.' || m0 > 9 || m1 > 9 || m2 > 9) return false;
      ms = m0 * 100 + m1 * 10 + m2;
    }
    if (month - 1 > 11 || day - 1 >= static_cast<unsigned>(days_in_month_of(year, static_cast<int>(month))) ||
        hour > 23 || minute > 59 || second > 60)
      return false;
    f = {year, static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour), static_cast<int>(minute),
         static_cast<int>(second), static_cast<int>(ms)};
    return true;
  }
  if (n != 10 && n != 16) return false;
  size_t i = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  if (!fixed_digits(s, i, 4, year) || s[i++] != '-' || !fixed_digits(s, i, 2, month) || s[i++] != '-' ||
      !fixed_digits(s, i, 2, day))
    return false;
  if (n > 10) {
    const char sep = s[i++];
    if ((sep != 'T' && sep != ' ') || !fixed_digits(s, i, 2, hour) || s[i++] != ':' || !fixed_digits(s, i, 2, minute))
      return false;
    if (n > 16 && (s[i++] != ':' || !fixed_digits(s, i, 2, second))) return false;
    if (n > 19 && (s[i++] != '.' || !fixed_digits(s, i, 3, ms))) return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month_of(year, month) || hour > 23 || minute > 59 ||
      second > 60)
    return false;
  f = {year, month, day, hour, minute, second, ms};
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

Result<int64_t> parse_input(std::string_view text, tz::ZoneId zone) {
  // A text with an offset never matches a naive form (those end in a digit), so
  // the order of the first two attempts does not change any result.
  NaiveFields f;
  if (match_fixed_naive(text, f)) return resolve_naive(f, zone);
  int64_t ms;
  const int fixed = parse_rfc3339_fixed(text, ms);
  if (fixed > 0 || (fixed < 0 && parse_rfc3339(text, ms))) return ms;
  for (std::string_view pattern : kNaivePatterns)
    if (match_naive(pattern, text, f)) return resolve_naive(f, zone);
  return TimeError::invalid_date_input(text);
}

}  // namespace varnel
