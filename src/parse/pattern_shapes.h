// A token pattern of fixed-width fields compiled into fixed-width readers, as
// the ISO shapes are read (parse/fixed_shapes.h): the web-server time
//
//   "DD/MMM/YYYY:HH:mm:ss ZZ"  ->  "27/Oct/2024:02:30:00 +0200" (26 bytes)
//                                  "27/Oct/2024:02:30:00 +02:00" (27 bytes)
//
// is two layouts, one per length (both offset forms are accepted): digits at
// 0-1, 7-10, 12-13, ..., a month name at 3-5, the sign at 21, a literal
// everywhere else. A text of a layout's length is read at those positions
// (with vectors where the processor has the byte shuffles), every field
// range-checked at once; anything else ("not here") goes to the general
// pattern parser (parse/pattern_parse.cpp).
//
// A layout reads a text only where the general parser takes exactly the same
// path through it: every number at its full width (the parser's numbers are
// greedy up to that width), a run of blanks as one space, an offset with or
// without its colon, a full month or weekday name at one of its lengths (and
// at 3 letters only where no letter can follow, as the parser would go on
// reading the name). So wherever a layout answers, the general parser gives
// the same instant; where it would fail, the layout does not answer.
//
// Patterns the layouts cannot read (a day of the year, a signed year, fields
// given twice, an incomplete time, more than 64 bytes) compile to no layout,
// and every text takes the general parser.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "calendar/civil.h"
#include "text/shuffles.h"
#include "tokens/convert_pattern.h"
#include "tokens/english_names.h"
#include "parse/fixed_shapes.h"

namespace varnel::parse_detail {

namespace pattern_layout {

// The numbers a layout reads, each as a pair of digits (tens, units); a year
// of four digits is two pairs, the milliseconds a pair and a single digit.
// The order is that of the vector lanes (two vectors of eight pairs).
enum Slot : uint8_t {
  kYearHigh, kYearLow, kMonth, kDay, kHour, kMinute, kSecond, kMilliHigh,
  kMilliLow, kPad9, kOffsetHour, kOffsetMinute,
  kSlots,
};

// What each byte of a layout is.
enum ByteKind : uint8_t { kLiteral, kDigit, kApart };

inline constexpr size_t kMaxWidth = 64;
inline constexpr int8_t kNone = -1;

}  // namespace pattern_layout

// One fixed-width reading of a pattern: what stands at each byte of a text
// `n` bytes long.
struct PatternLayout {
  uint8_t n = 0;
  // Scalar plan: per byte, its kind and (literal) its value.
  uint8_t kind[pattern_layout::kMaxWidth]{};
  char literal[pattern_layout::kMaxWidth]{};
  // Per slot, where its tens and units digits are (kNone: 0 there).
  int8_t tens[pattern_layout::kSlots]{}, units[pattern_layout::kSlots]{};
  uint8_t low[pattern_layout::kSlots]{}, high[pattern_layout::kSlots]{};
  // Bytes checked apart, kNone where the pattern has none.
  int8_t month_name_at = pattern_layout::kNone, weekday_at = pattern_layout::kNone;
  uint8_t month_name_width = 0, weekday_width = 0;
  bool month_name_last = false, weekday_last = false;  // the name ends the text: read from the byte before
  int8_t sign_at = pattern_layout::kNone, meridiem_at = pattern_layout::kNone;
  bool two_digit_year = false;
  bool has_time = false;  // false: a date alone, local midnight
  bool has_offset = false;

#if defined(VARNEL_X86_VECTORS)
  // Vector plan (8 <= n <= 32): vector a holds bytes 0-15 (for n < 16,
  // bytes 0-7 and the last 8), vector b the last 16 bytes.
  bool vectors = false;
  struct Lanes {
    alignas(16) uint8_t tmpl[2][16];
    alignas(16) uint8_t most[2][16];
    alignas(16) int8_t gather[2][2][16];  // [pair vector][from a or b]
    alignas(16) int16_t high[2][8];
    alignas(16) int16_t low[2][8];
  } lanes{};
#endif
};

namespace pattern_layout {

// Month and weekday names by their first three letters in any letter case,
// through a table of 16 entries each: a byte or-ed with 0x20 is a lower-case
// letter only where it was that letter in either case, so the key of three
// bytes equals a name's key only where the bytes spell that name.
struct NameTable {
  uint32_t key[16];
  int8_t index[16];
};

constexpr uint32_t name_key(const char* p) {
  const auto b = [p](int k) { return static_cast<uint32_t>(static_cast<unsigned char>(p[k]) | 0x20); };
  return b(0) | b(1) << 8 | b(2) << 16;
}

// A multiplier under which both lists' keys land in distinct entries (found
// by trying odd numbers from 0x9E3779B1 up; the table below checks it).
inline constexpr uint32_t kNameHash = 0x9E386F9Bu;

template <size_t N>
constexpr NameTable name_table(const std::string_view (&abbrevs)[N]) {
  NameTable t{};
  for (auto& i : t.index) i = -1;
  for (size_t k = 0; k < N; ++k) {
    const uint32_t key = name_key(abbrevs[k].data()), at = (key * kNameHash) >> 28;
    if (t.index[at] >= 0) throw "two names in one entry";  // not a constant: the build fails
    t.key[at] = key;
    t.index[at] = static_cast<int8_t>(k);
  }
  return t;
}

inline constexpr NameTable kMonthTable = name_table(english::kMonthAbbrevs);
inline constexpr NameTable kWeekdayTable = name_table(english::kWeekdayAbbrevs);

// The index (January, Sunday = 0) of the name whose first three letters are
// at p, or -1. The three bytes are loaded as one word, from p or (`last`:
// the text ends after them) from the byte before.
[[gnu::always_inline]] inline int name_index_of(const char* p, bool last, bool weekday) {
  const NameTable& t = weekday ? kWeekdayTable : kMonthTable;
  uint32_t key;
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t word;
    __builtin_memcpy(&word, last ? p - 1 : p, 4);
    key = ((last ? word >> 8 : word) & 0xFFFFFF) | 0x202020;
  } else {
    key = name_key(p);
  }
  const uint32_t at = (key * kNameHash) >> 28;
  return t.key[at] == key ? t.index[at] : -1;
}

// The rest of name k's full spelling follows its first three letters at p, in
// any letter case, and the name is `width` letters long.
inline bool full_name_fits(const char* p, unsigned width, int k, bool weekday) {
  const std::string_view name = weekday ? english::kWeekdayNames[k] : english::kMonthNames[k];
  if (name.size() != width) return false;
  for (size_t i = 3; i < width; ++i)
    if ((static_cast<unsigned char>(p[i]) | 0x20) != (static_cast<unsigned char>(name[i]) | 0x20)) return false;
  return true;
}

}  // namespace pattern_layout

// The layouts of one pattern, found by the length of a text.
class PatternShapes {
 public:
  // No layouts when the pattern is not one of fixed-width fields.
  static PatternShapes compile(const fmt::DirectiveList& items);

  bool empty() const { return layouts_.empty(); }
  // Every text a layout reads gives an instant (the pattern has a time of
  // day and an offset); otherwise each gives a wall-clock time.
  bool gives_instants() const { return !empty() && layouts_[0].has_time && layouts_[0].has_offset; }

  // The layouts of texts `n` bytes long: [first, first + count).
  const PatternLayout* first(size_t n, size_t* count) const {
    if (n >= pattern_layout::kMaxWidth + 1 || by_length_[n].count == 0) {
      *count = 0;
      return nullptr;
    }
    *count = by_length_[n].count;
    return layouts_.data() + by_length_[n].first;
  }

  // Shape::kInstant (UTC ms) or kWall (ms on the wall clock, to be resolved
  // in the zone), as the general parser reads the text; kOther where no
  // layout reads it whole.
  Shape read(std::string_view text, int64_t& value) const;
#if defined(VARNEL_X86_VECTORS)
  VARNEL_SHUFFLES Shape read_shuffled(std::string_view text, int64_t& value) const;
#endif

 private:
  struct Range {
    uint8_t first = 0, count = 0;
  };
  std::vector<PatternLayout> layouts_;  // by length
  Range by_length_[pattern_layout::kMaxWidth + 1]{};
};

namespace pattern_layout {

// The instant or wall time of fields read by a layout, each within its
// range; kOther where the day is past its month's end or a weekday does not
// fit the date. `clock_ms` is the time of day in milliseconds, `offset_s` the
// offset in seconds east.
[[gnu::always_inline]] inline Shape finish(const PatternLayout& l, unsigned year, unsigned month, unsigned day,
                                           int weekday, int64_t clock_ms, int64_t offset_s, int64_t& value) {
  int64_t days;
  if (!fixed_days(year, month, day, &days)) return Shape::kOther;
  if (weekday >= 0 && weekday_from_days(days) != weekday) [[unlikely]]
    return Shape::kOther;
  if (!l.has_time) {
    value = days * kMsPerDay;
    return Shape::kWall;
  }
  value = days * kMsPerDay + clock_ms;
  if (!l.has_offset) return Shape::kWall;
  // Four-digit years: far inside the supported range whatever the offset.
  value -= offset_s * kMsPerSecond;
  return Shape::kInstant;
}

// The name of `width` letters at p (a full name, or its first three letters):
// its index, or -1.
[[gnu::always_inline]] inline int name_at(const char* p, unsigned width, bool last, bool weekday) {
  const int k = name_index_of(p, last, weekday);
  if (k < 0 || width == 3) return k;
  return full_name_fits(p, width, k, weekday) ? k : -1;
}

// The bytes a layout checks apart: the names, the sign, the meridiem. False
// where one does not fit.
[[gnu::always_inline]] inline bool apart_fields(const PatternLayout& l, const char* p, unsigned& month, int& weekday,
                                                int& sign, int& pm) {
  if (l.month_name_at >= 0) {
    const int k = name_at(p + l.month_name_at, l.month_name_width, l.month_name_last, false);
    if (k < 0) return false;
    month = static_cast<unsigned>(k) + 1;
  }
  if (l.weekday_at >= 0) {
    weekday = name_at(p + l.weekday_at, l.weekday_width, l.weekday_last, true);
    if (weekday < 0) return false;
  }
  if (l.sign_at >= 0) {
    const char c = p[l.sign_at];
    if (c != '+' && c != '-') return false;
    sign = c == '-' ? -1 : 1;
  }
  if (l.meridiem_at >= 0) {
    const char a = static_cast<char>(p[l.meridiem_at] | 0x20), m = static_cast<char>(p[l.meridiem_at + 1] | 0x20);
    if ((a != 'a' && a != 'p') || m != 'm') return false;
    pm = a == 'p';
  }
  return true;
}

}  // namespace pattern_layout

// The portable reader of one layout, for a text of its length.
inline Shape read_layout(const PatternLayout& l, const char* p, int64_t& value) {
  using namespace pattern_layout;
  for (size_t k = 0; k < l.n; ++k) {
    const char c = p[k];
    if (l.kind[k] == kLiteral ? c != l.literal[k] : l.kind[k] == kDigit && static_cast<unsigned char>(c - '0') > 9)
      return Shape::kOther;
  }
  unsigned v[kSlots];
  for (int s = 0; s < kSlots; ++s) {
    const unsigned tens = l.tens[s] >= 0 ? static_cast<unsigned>(p[l.tens[s]] - '0') : 0;
    const unsigned units = l.units[s] >= 0 ? static_cast<unsigned>(p[l.units[s]] - '0') : 0;
    v[s] = tens * 10 + units;
    if (v[s] < l.low[s] || v[s] > l.high[s]) return Shape::kOther;
  }
  unsigned month = v[kMonth];
  int weekday = -1, sign = 1, pm = 0;
  if (!apart_fields(l, p, month, weekday, sign, pm)) return Shape::kOther;
  unsigned year = v[kYearHigh] * 100 + v[kYearLow];
  if (l.two_digit_year) year += year < 70 ? 2000 : 1900;
  unsigned hour = v[kHour];
  if (l.meridiem_at >= 0) hour = hour % 12 + 12 * static_cast<unsigned>(pm);
  const int64_t clock_ms = int64_t{hour * 3600 + v[kMinute] * 60 + v[kSecond]} * kMsPerSecond +
                           v[kMilliHigh] * 10 + v[kMilliLow];
  const int64_t offset_s = sign * int64_t{v[kOffsetHour] * 3600 + v[kOffsetMinute] * 60};
  return finish(l, year, month, v[kDay], weekday, clock_ms, offset_s, value);
}

#if defined(VARNEL_X86_VECTORS)
// The same with the byte shuffles, for a layout with `vectors` set: two
// loads, every byte checked and every pair of digits made a number and
// range-checked at once, the fields summed by multiply-adds (year; month *
// 32 + day; hour * 3600 + minute * 60; second * 1000 + the milliseconds'
// first two digits * 10; their last digit; the offset).
VARNEL_SHUFFLES [[gnu::always_inline]] inline Shape read_layout_shuffled(const PatternLayout& l, const char* p,
                                                                         int64_t& value) {
  using namespace pattern_layout;
  const auto lane = [](const auto& bytes) { return _mm_load_si128(reinterpret_cast<const __m128i*>(&bytes)); };
  const PatternLayout::Lanes& t = l.lanes;
  __m128i a, b;
  if (l.n >= 16) [[likely]] {
    a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + l.n - 16));
  } else {
    uint64_t head, tail;
    __builtin_memcpy(&head, p, 8);
    __builtin_memcpy(&tail, p + l.n - 8, 8);
    a = b = _mm_set_epi64x(static_cast<int64_t>(tail), static_cast<int64_t>(head));
  }
  const __m128i xa = _mm_xor_si128(a, lane(t.tmpl[0])), xb = _mm_xor_si128(b, lane(t.tmpl[1]));
  __m128i bad = _mm_or_si128(_mm_subs_epu8(xa, lane(t.most[0])), _mm_subs_epu8(xb, lane(t.most[1])));
  const __m128i ga = _mm_or_si128(_mm_shuffle_epi8(xa, lane(t.gather[0][0])), _mm_shuffle_epi8(xb, lane(t.gather[0][1])));
  const __m128i gb = _mm_or_si128(_mm_shuffle_epi8(xa, lane(t.gather[1][0])), _mm_shuffle_epi8(xb, lane(t.gather[1][1])));
  const __m128i tens = _mm_set1_epi16(0x010A);  // bytes 10, 1
  const __m128i pa = _mm_maddubs_epi16(ga, tens), pb = _mm_maddubs_epi16(gb, tens);
  bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi16(pa, lane(t.high[0])), _mm_cmpgt_epi16(lane(t.low[0]), pa)));
  bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi16(pb, lane(t.high[1])), _mm_cmpgt_epi16(lane(t.low[1]), pb)));
  if (!_mm_testz_si128(bad, bad)) return Shape::kOther;

  const __m128i qa = _mm_madd_epi16(pa, _mm_setr_epi16(100, 1, 32, 1, 3600, 60, 1000, 10));
  const __m128i qb = _mm_madd_epi16(pb, _mm_setr_epi16(1, 0, 3600, 60, 0, 0, 0, 0));
  const uint64_t year_month_day = static_cast<uint64_t>(_mm_cvtsi128_si64(qa));
  unsigned year = static_cast<unsigned>(year_month_day), month = static_cast<unsigned>(year_month_day >> 37),
           day = static_cast<unsigned>(year_month_day >> 32) & 31;
  int64_t clock_s = _mm_extract_epi32(qa, 2);
  const int64_t second_ms = _mm_extract_epi32(qa, 3) + _mm_cvtsi128_si32(qb);
  int64_t offset_s = _mm_extract_epi32(qb, 1);

  int weekday = -1, sign = 1, pm = 0;
  if (!apart_fields(l, p, month, weekday, sign, pm)) return Shape::kOther;
  if (l.two_digit_year) [[unlikely]]
    year += year < 70 ? 2000 : 1900;
  if (l.meridiem_at >= 0) [[unlikely]] {
    const int hour = _mm_extract_epi16(pa, kHour);
    clock_s += 3600 * (hour % 12 + 12 * pm - hour);
  }
  offset_s *= sign;
  return pattern_layout::finish(l, year, month, day, weekday, clock_s * kMsPerSecond + second_ms, offset_s, value);
}
#endif

}  // namespace varnel::parse_detail
