// ISO and naive date-time text -> instant.
//
// Forms, tried in order; the first that matches the whole text decides:
//   1. RFC 3339 with offset:  "2024-01-15T10:30:00.123+01:00" -> 1705311000123
//   2. naive date and time:   "2024-01-15 10:30"  read on the wall clock of `zone`
//   3. naive date:            "2024-1-5"          local midnight in `zone`
// Naive forms resolve through the resolver (overlap: earlier; gap: forward).
//
// parse_input is inline so that the everyday fixed-width shapes are read in
// the caller's loop (parse_batch) without a call; every other text goes to the
// general reader in parse_input.cpp, with what the first look learned.
#pragma once

#include <cstdint>
#include <string_view>

#include "calendar/civil.h"
#include "core/resolve.h"
#include "core/time_error.h"
#include "core/time_value.h"
#include "parse/fixed_shapes.h"
#include "text/words.h"
#include "zone/zone_db.h"

namespace varnel {

namespace parse_detail {

using text::load_word64;

// Eight bytes compared with a template of '0' digits and fixed separators:
// x = w ^ template turns each digit into its value and each matching
// separator into zero. The result is zero when every byte that `check`
// selects fits: 0xF0 marks a digit (value at most 9: neither x nor x + 6
// reaches 16), 0xFF a separator (x zero), 0x00 a byte left alone. A byte of x
// at 0xFA or above carries into the next one, but it fails its own test.
struct Template {
  uint64_t text;   // the template bytes
  uint64_t six;    // 0x06 at each digit
  uint64_t check;  // 0xF0 at each digit, 0xFF at each separator
};

// pattern: '0' a digit, '_' a byte left alone, anything else a separator.
constexpr Template make_template(const char (&pattern)[9]) {
  Template t{0, 0, 0};
  for (int k = 7; k >= 0; --k) {
    const char c = pattern[k];
    t.text = (t.text << 8) | static_cast<unsigned char>(c == '_' ? 0 : c);
    t.six = (t.six << 8) | (c == '0' ? 0x06u : 0u);
    t.check = (t.check << 8) | (c == '0' ? 0xF0u : c == '_' ? 0u : 0xFFu);
  }
  return t;
}

inline uint64_t misfit(uint64_t x, const Template& t) { return (x | (x + t.six)) & t.check; }

// Byte k of the result is 10 * (byte k) + (byte k + 1) of x, the two-digit
// number that starts there wherever both bytes are digit values. Only the low
// half of each byte is kept, so that a byte left alone cannot carry.
inline uint64_t pairs(uint64_t x) {
  x &= 0x0F0F0F0F0F0F0F0Full;
  return x * 10 + (x >> 8);
}


// The usual fixed-width shapes: "YYYY-MM-DD?HH:MM:SS" (? one of T t space),
// then a fraction of up to seven digits and "Z" or "+HH:MM" (ASCII signs), or
// for the naive form nothing or ".mmm". Every text this reads as an instant
// or a wall time, the general reader reads the same way.
[[gnu::always_inline]] inline Shape read_usual_words(std::string_view s, int64_t& value) {
  constexpr Template kDate = make_template("0000-00-"), kDayTime = make_template("00_00:00"),
                     kSecond = make_template("_____:00"), kOffset = make_template("___00:00"),
                     kMilli = make_template("____.000");
  const size_t n = s.size();
  if (n < 19) return Shape::kOther;
  const char* p = s.data();
  // Bytes 0-7 "YYYY-MM-", 8-15 "DD?HH:MM", 11-18 "HH:MM:SS".
  const uint64_t a = load_word64(p) ^ kDate.text, b = load_word64(p + 8) ^ kDayTime.text, c = load_word64(p + 11) ^ kSecond.text;
  const char sep = p[10];
  if ((misfit(a, kDate) | misfit(b, kDayTime) | misfit(c, kSecond)) != 0 ||
      ((sep | 0x20) != 't' && sep != ' '))
    return Shape::kOther;
  const uint64_t pa = pairs(a), pb = pairs(b), pc = pairs(c);
  // The ranges, a word at a time: month 1-12 (byte 5 of pa); day 1-31, hour
  // 0-23 and minute 0-59 (bytes 0, 3 and 6 of pb); second 0-60 (byte 6 of pc).
  // Each value (at most 99) less its lower bound, plus 128 less the count of
  // its values, reaches 128 when out of range; a value of 0 less 1 has its
  // top bit set already (its borrow only reaches bytes of a refused text).
  // The other bytes are at most 165 and cannot carry.
  const uint64_t ta = pa - (uint64_t{1} << 40), tb = pb - 1;
  constexpr uint64_t kTop0 = 0x80, kTop3 = kTop0 << 24, kTop5 = kTop0 << 40, kTop6 = kTop0 << 48;
  if ((((ta | (ta + (uint64_t{128 - 12} << 40))) & kTop5) |
       ((tb | (tb + (128 - 31) + (uint64_t{128 - 24} << 24) + (uint64_t{128 - 60} << 48))) & (kTop0 | kTop3 | kTop6)) |
       ((pc + (uint64_t{128 - 61} << 48)) & kTop6)) != 0)
    return Shape::kBadHead;
  const unsigned year = byte_at(pa, 0) * 100 + byte_at(pa, 2), month = byte_at(pa, 5), day = byte_at(pb, 0);
  int64_t days;
  if (!fixed_days(year, month, day, &days)) return Shape::kBadHead;
  const int64_t secs = head_seconds(days, byte_at(pb, 3), byte_at(pb, 6), byte_at(pc, 6));
  value = secs;

  // The offset: "Z", "+HH:MM" or "-HH:MM" at the end.
  const char last = p[n - 1];
  size_t tail;
  int offset_s = 0;
  if ((last | 0x20) == 'z') {
    tail = 1;
  } else if (n >= 25 && (p[n - 6] == '+' || p[n - 6] == '-')) {
    // Bytes 2-7 of the last eight: "+HH:MM".
    const uint64_t w = load_word64(p + n - 8) ^ kOffset.text;
    const uint64_t pw = pairs(w);
    const unsigned oh = byte_at(pw, 3), om = byte_at(pw, 6);
    if (misfit(w, kOffset) != 0 || (oh > 23) | (om > 59)) return Shape::kHead;
    offset_s = static_cast<int>(oh * 3600 + om * 60);
    if (p[n - 6] == '-') offset_s = -offset_s;
    tail = 6;
  } else {
    // The naive shapes: nothing or ".mmm" after the seconds, 'T' or a space between date and time.
    if (sep == 't') return Shape::kHead;
    if (n == 19) {
      value = secs * kMsPerSecond;
      return Shape::kWall;
    }
    // Bytes 4-7 of the eight at 15: ".mmm" (read only once the text is known to hold them).
    if (n != 23) return Shape::kHead;
    const uint64_t w = load_word64(p + 15) ^ kMilli.text;
    if (misfit(w, kMilli) != 0) return Shape::kHead;
    const uint64_t pw = pairs(w);
    value = secs * kMsPerSecond + byte_at(pw, 5) * 10 + byte_at(w, 7);
    return Shape::kWall;
  }
  // Between the seconds and the offset: nothing, or '.' and one to seven digits.
  const size_t frac = n - tail - 19;
  unsigned ms = 0;
  if (frac == 4) {
    // The usual ".mmm": the eight bytes that end where the offset starts.
    const uint64_t w = load_word64(p + n - tail - 8) ^ kMilli.text;
    if (misfit(w, kMilli) != 0) return Shape::kHead;
    ms = byte_at(pairs(w), 5) * 10 + byte_at(w, 7);
  } else if (frac != 0) {
    if (frac - 2 > 6) return Shape::kHead;
    // The eight bytes that end where the offset starts: '.' at byte 8 - frac, then the digits.
    const unsigned dot = static_cast<unsigned>(8 - frac);
    const uint64_t digits = ~0ull << (8 * (dot + 1)), point = uint64_t{0xFF} << (8 * dot);
    const Template t{(0x3030303030303030ull & digits) | (uint64_t{'.'} << (8 * dot)), 0x0606060606060606ull & digits,
                     (0xF0F0F0F0F0F0F0F0ull & digits) | point};
    if (misfit(load_word64(p + n - tail - 8) ^ t.text, t) != 0) return Shape::kHead;
    // The first three digits give the millisecond; later digits are read and dropped.
    ms = static_cast<unsigned>(p[20] - '0') * 100;
    if (frac >= 3) ms += static_cast<unsigned>(p[21] - '0') * 10;
    if (frac >= 4) ms += static_cast<unsigned>(p[22] - '0');
  }
  value = (secs - offset_s) * kMsPerSecond + ms;
  return Shape::kInstant;
}

// The words out of line, for the texts the vectors leave.
Shape read_usual_rare(std::string_view s, int64_t& value);

// The first look: the six everyday shapes with vectors where there are some,
// then the words above, which read those shapes the same way.
[[gnu::always_inline]] inline Shape read_usual(std::string_view s, int64_t& value) {
#if defined(VARNEL_FIXED_SHAPES)
  Shape fast = Shape::kOther;
  switch (s.size()) {
    case 19: fast = read_fixed<19>(s.data(), value); break;
    case 20: fast = read_fixed<20>(s.data(), value); break;
    case 23: fast = read_fixed<23>(s.data(), value); break;
    case 24: fast = read_fixed<24>(s.data(), value); break;
    case 25: fast = read_fixed<25>(s.data(), value); break;
    case 29: fast = read_fixed<29>(s.data(), value); break;
    default: break;
  }
  if (fast != Shape::kOther) [[likely]] return fast;
  return read_usual_rare(s, value);
#else
  return read_usual_words(s, value);
#endif
}

// Every text that read_usual does not decide.
Result<int64_t> parse_other(std::string_view text, tz::ZoneId zone, Shape shape, int64_t head_secs);
}  // namespace parse_detail

[[gnu::always_inline]] inline Result<int64_t> parse_input(std::string_view text, tz::ZoneId zone) {
  int64_t value = 0;
  const parse_detail::Shape shape = parse_detail::read_usual(text, value);
  if (shape == parse_detail::Shape::kInstant) return value;
  if (shape == parse_detail::Shape::kWall) return instant_at_wall(zone, WallMs{value});
  return parse_detail::parse_other(text, zone, shape, value);
}

}  // namespace varnel
