// The six fixed-width shapes that make up nearly every column of ISO text,
// read with 16-byte vectors: two loads cover any of them, every byte is
// checked at once, and every two-digit field comes out of one pass.
//
//   n = 19  "2024-03-05 14:30:07"            wall time ('T' or space)
//   n = 23  "2024-03-05 14:30:07.042"        wall time
//   n = 20  "2024-03-05T14:30:07Z"           instant ('Z' or 'z'; 'T', 't' or space)
//   n = 24  "2024-03-05T14:30:07.042Z"       instant
//   n = 25  "2024-03-05T14:30:07+01:00"      instant ('+' or '-')
//   n = 29  "2024-03-05T14:30:07.042+01:00"  instant
//
// read_fixed<n> answers kInstant or kWall with the same value as the general
// first look (read_usual_words) gives such a text, or kOther when the text is
// not one it reads whole ("not here": the caller goes on to the general
// reader, which also refuses what this refuses). Where there are no SSE2
// vectors there is no fixed reader, and every text takes the general path.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "calendar/civil.h"
#include "text/shuffles.h"

namespace varnel::parse_detail {

// What a first look found (see read_usual_words in parse_input.h).
enum class Shape {
  kOther,    // shorter than "YYYY-MM-DD?HH:MM:SS", or its first 19 bytes are not that
  kBadHead,  // those 19 bytes have the shape but a field out of range: no form accepts the text
  kHead,     // those 19 bytes read well (`value`: their seconds since 1970); the rest is unusual
  kInstant,  // RFC 3339 with offset; `value` is UTC milliseconds
  kWall,     // naive "YYYY-MM-DD[T ]HH:MM:SS[.mmm]"; `value` is milliseconds on the wall clock
};

inline unsigned byte_at(uint64_t w, int k) { return static_cast<unsigned>(w >> (8 * k)) & 0xFF; }

// True when `day` (1-31) is within the month of a four-digit year: 30 or 31
// days by the month's parity, which flips at August.
[[gnu::always_inline]] inline bool day_fits(unsigned year, unsigned month, unsigned day) {
  if (day <= 28) [[likely]] return true;
  const bool leap = (year & 3) == 0 && (year % 100 != 0 || (year & 15) == 0);
  return day <= (month == 2 ? 28u + leap : 30u + ((month ^ (month >> 3)) & 1));
}

// Day count of the first of a month (1-12) of a four-digit year: from a table
// for 1900-2099, where nearly every text's year lies (one load in place of a
// chain of multiplies, which is what a row of a column waits on), and by the
// calendar's arithmetic elsewhere. Each entry also holds the month's length,
// so that the same load tells whether the day is in the month.
namespace fixed {
inline constexpr unsigned kTableFirstYear = 1900, kTableYears = 200;
// Entry of year y, month m at y * 16 + m: the first day's count times 32 plus
// the month's length; months 0 and 13-15 and the year after the last are 0
// (no day fits them).
inline constexpr auto kMonths = [] {
  struct Table {
    int32_t entries[(kTableYears + 1) * 16];
  } t{};
  for (unsigned y = 0; y < kTableYears; ++y)
    for (int m = 1; m <= 12; ++m)
      t.entries[y * 16 + m] = static_cast<int32_t>(month_start_days(kTableFirstYear + y, m) * 32 +
                                                   days_in_month_of(kTableFirstYear + y, m));
  return t;
}();

[[gnu::always_inline]] inline int32_t month_entry(unsigned table_year, unsigned month) {
  return kMonths.entries[table_year * 16 + (month & 15)];
}
}  // namespace fixed

// Day count of the date, or false when the day (1-31) is past the end of its month (1-12).
[[gnu::always_inline]] inline bool fixed_days(unsigned year, unsigned month, unsigned day, int64_t* days) {
  const unsigned k = year - fixed::kTableFirstYear;
  if (k < fixed::kTableYears) [[likely]] {
    const int32_t entry = fixed::month_entry(k, month);
    *days = (entry >> 5) + static_cast<int64_t>(day) - 1;
    return day <= static_cast<unsigned>(entry & 31);
  }
  *days = month_start_days(year, static_cast<int>(month)) + static_cast<int64_t>(day) - 1;
  return day_fits(year, month, day);
}

// Seconds since 1970 of "YYYY-MM-DD?HH:MM:SS" from the date's day count
// (fixed_days) and the clock's fields, each in its range. Second 60 is second
// 59 plus one second: the sum gives the following second.
[[gnu::always_inline]] inline int64_t head_seconds(int64_t days, unsigned hour, unsigned minute, unsigned second) {
  return days * kSecondsPerDay + static_cast<int64_t>(hour * 3600 + minute * 60 + second);
}

#if defined(VARNEL_X86_VECTORS)
#define VARNEL_FIXED_SHAPES 1

namespace fixed {

// One shape as bytes: '0' a digit, '_' a byte checked apart (the date-time
// separator, the sign, the 'Z'), anything else itself.
struct Layout {
  size_t n;
  const char* text;
};

// Per byte of the text: the template the byte is xor-ed with, the most the
// result may be (9 for a digit, 0 for a literal, 255 for a byte checked
// apart), and the least and most of the two-digit number that starts there.
struct Lanes {
  uint8_t tmpl[32];
  uint8_t most[32];
  uint8_t low[32];
  uint8_t high[32];
};

constexpr Lanes lanes_of(Layout l) {
  Lanes s{};
  for (size_t k = 0; k < 32; ++k) {
    const char c = k < l.n ? l.text[k] : '_';
    s.tmpl[k] = static_cast<uint8_t>(c == '_' ? 0 : c);
    s.most[k] = static_cast<uint8_t>(c == '0' ? 9 : c == '_' ? 255 : 0);
    s.low[k] = 0;
    s.high[k] = 255;
  }
  // Month, day, hour, minute, second; then the offset's hours and minutes.
  const struct {
    size_t at;
    uint8_t low, high;
  } fields[] = {{5, 1, 12}, {8, 1, 31}, {11, 0, 23}, {14, 0, 59}, {17, 0, 60}};
  for (auto f : fields) {
    s.low[f.at] = f.low;
    s.high[f.at] = f.high;
  }
  if (l.text[l.n - 6] == '_' && l.n >= 25) {
    s.low[l.n - 5] = 0, s.high[l.n - 5] = 23;
    s.low[l.n - 2] = 0, s.high[l.n - 2] = 59;
  }
  return s;
}

inline __m128i lane_vector(const uint8_t (&bytes)[32], size_t from) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
}

// Byte k: 10 * byte k + byte k + 1 of `digits` (each at most 15, so that
// nothing crosses into the next byte); the last byte keeps its own tenfold.
inline __m128i pairs(__m128i digits) {
  return _mm_add_epi8(_mm_add_epi8(_mm_slli_epi16(digits, 3), _mm_slli_epi16(digits, 1)),
                      _mm_srli_si128(digits, 1));
}

inline uint64_t low_half(__m128i v) { return static_cast<uint64_t>(_mm_cvtsi128_si64(v)); }
inline uint64_t high_half(__m128i v) { return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v))); }

// fn(std::integral_constant<size_t, N>{}) for a length n that is one of the
// six shapes' N; `otherwise` for any other length.
template <class R, class Fn>
R by_width(size_t n, R otherwise, Fn&& fn) {
  switch (n) {
    case 19: return fn(std::integral_constant<size_t, 19>{});
    case 20: return fn(std::integral_constant<size_t, 20>{});
    case 23: return fn(std::integral_constant<size_t, 23>{});
    case 24: return fn(std::integral_constant<size_t, 24>{});
    case 25: return fn(std::integral_constant<size_t, 25>{});
    case 29: return fn(std::integral_constant<size_t, 29>{});
    default: return otherwise;
  }
}

// The lanes of the shape N bytes long.
template <size_t N>
constexpr Lanes lanes_for() {
  static_assert(N == 19 || N == 23 || N == 20 || N == 24 || N == 25 || N == 29);
  return lanes_of({N, N == 19   ? "0000-00-00_00:00:00"
                      : N == 23 ? "0000-00-00_00:00:00.000"
                      : N == 20 ? "0000-00-00_00:00:00_"
                      : N == 24 ? "0000-00-00_00:00:00.000_"
                      : N == 25 ? "0000-00-00_00:00:00_00:00"
                                : "0000-00-00_00:00:00.000_00:00"});
}

// The bytes checked apart: the date-time separator ('T' or a space; 't' too
// with an offset or 'Z', a naive text with 't' goes the general way), the
// offset's sign, the 'Z' in either case. One table of what each byte may be,
// so that a column of texts of one shape passes without a branch.
inline constexpr uint8_t kNaiveSeparator = 1, kSeparator = 2, kSign = 4, kZulu = 8;
inline constexpr auto kApartBytes = [] {
  struct Table {
    uint8_t of[256];
  } t{};
  const auto mark = [&t](const char* bytes, uint8_t as) {
    for (; *bytes != 0; ++bytes) t.of[static_cast<unsigned char>(*bytes)] = as;
  };
  mark("T ", kNaiveSeparator | kSeparator);
  mark("t", kSeparator);
  mark("+-", kSign);
  mark("Zz", kZulu);
  return t;
}();

template <size_t N>
[[gnu::always_inline]] inline bool apart_bytes_fit(const char* p) {
  const auto of = [p](size_t at) { return kApartBytes.of[static_cast<unsigned char>(p[at])]; };
  if constexpr (N == 19 || N == 23) return (of(10) & kNaiveSeparator) != 0;
  if constexpr (N == 25 || N == 29) return (of(10) & (of(N - 6) >> 1) & kSeparator) != 0;
  return (of(10) & (of(N - 1) >> 2) & kSeparator) != 0;
}

}  // namespace fixed

template <size_t N>
[[gnu::always_inline]] inline Shape read_fixed(const char* p, int64_t& value) {
  static_assert(N >= 19 && N <= 32);
  constexpr bool kWallTime = N == 19 || N == 23, kMilli = N == 23 || N == 24 || N == 29,
                 kOffset = N == 25 || N == 29;
  static_assert(N == 19 || N == 23 || N == 20 || N == 24 || N == 25 || N == 29);
  static constexpr fixed::Lanes kLanes = fixed::lanes_for<N>();
  constexpr size_t b = N - 16;  // where the second vector starts

  if (!fixed::apart_bytes_fit<N>(p)) return Shape::kOther;

  const __m128i xa = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), fixed::lane_vector(kLanes.tmpl, 0));
  const __m128i xb = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + b)), fixed::lane_vector(kLanes.tmpl, b));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i da = _mm_and_si128(xa, nibble), db = _mm_and_si128(xb, nibble);
  const __m128i pa = fixed::pairs(da), pb = fixed::pairs(db);
  // Every byte fits (digit, literal) and every field is in its range
  // (low <= pair <= high), all in one test: a pair made of bytes that do not
  // fit is wrong, but the bytes themselves fail then.
  const __m128i over = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(_mm_subs_epu8(xa, fixed::lane_vector(kLanes.most, 0)),
                                _mm_subs_epu8(xb, fixed::lane_vector(kLanes.most, b))),
                   _mm_or_si128(_mm_subs_epu8(pa, fixed::lane_vector(kLanes.high, 0)),
                                _mm_subs_epu8(pb, fixed::lane_vector(kLanes.high, b)))),
      _mm_or_si128(_mm_subs_epu8(fixed::lane_vector(kLanes.low, 0), pa),
                   _mm_subs_epu8(fixed::lane_vector(kLanes.low, b), pb)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) != 0xFFFF) return Shape::kOther;

  // The fields, as bytes of four words: text bytes 0-7 and 8-15, and the
  // second vector's halves, which start at text byte b and b + 8.
  const uint64_t a0 = fixed::low_half(pa), a1 = fixed::high_half(pa), b0 = fixed::low_half(pb),
                 b1 = fixed::high_half(pb);
  const auto pair_b = [&](size_t at) { return byte_at(at - b < 8 ? b0 : b1, static_cast<int>((at - b) & 7)); };
  const unsigned year = byte_at(a0, 0) * 100 + byte_at(a0, 2), month = byte_at(a0, 5), day = byte_at(a1, 0);
  int64_t days;
  if (!fixed_days(year, month, day, &days)) return Shape::kOther;
  const int64_t secs = head_seconds(days, byte_at(a1, 3), byte_at(a1, 6), pair_b(17));
  int64_t ms = 0;
  if constexpr (kMilli) {
    constexpr size_t third = 22 - b;  // the millisecond's last digit, in the second vector
    ms = pair_b(20) * 10 + byte_at(third < 8 ? fixed::low_half(db) : fixed::high_half(db), third & 7);
  }
  int64_t offset_s = 0;
  if constexpr (kOffset) {
    offset_s = pair_b(N - 5) * 3600 + pair_b(N - 2) * 60;
    if (p[N - 6] == '-') offset_s = -offset_s;
  }
  value = (secs - offset_s) * kMsPerSecond + ms;
  return kWallTime ? Shape::kWall : Shape::kInstant;
}

// read_fixed with the byte shuffles of SSSE3 and SSE4.1, for processors that
// have them (nearly all of x86-64; the caller asks, see has_shuffles): every
// digit pair is gathered into place with one shuffle per vector, turned into
// its number by one multiply-add, range-checked as 16-bit numbers, and the
// fields summed by a second multiply-add (year; month * 32 + day; hour * 3600
// + minute * 60; second * 1000 + the first two digits of the millisecond * 10;
// the offset's hour * 3600 + minute * 60). The same answers as read_fixed,
// about a third fewer instructions.

// What the shuffles read of one text, before anything is decided: `bad` is
// not all zero where a byte or a field does not fit its place, `apart` is
// false where a byte checked apart does not; the date's fields are in their
// ranges (but the day not yet checked against its month) and `clock_ms` is
// the time of day less the offset, in milliseconds, where both fit.
struct ShuffledFields {
  __m128i bad;
  bool apart;
  unsigned year, month, day;
  int64_t clock_ms;
};

template <size_t N>
VARNEL_SHUFFLES [[gnu::always_inline]] inline ShuffledFields shuffled_fields(const char* p) {
  static_assert(N == 19 || N == 23 || N == 20 || N == 24 || N == 25 || N == 29);
  constexpr bool kMilli = N == 23 || N == 24 || N == 29, kOffset = N == 25 || N == 29;
  static constexpr fixed::Lanes kLanes = fixed::lanes_for<N>();
  constexpr int b = static_cast<int>(N) - 16;  // where the second vector starts

  // Digits as 0-9 and literals as 0 where the bytes fit; anything else shows in `bad`.
  const __m128i xa = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), fixed::lane_vector(kLanes.tmpl, 0));
  const __m128i xb = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + b)), fixed::lane_vector(kLanes.tmpl, b));
  __m128i bad = _mm_or_si128(_mm_subs_epu8(xa, fixed::lane_vector(kLanes.most, 0)),
                             _mm_subs_epu8(xb, fixed::lane_vector(kLanes.most, b)));
  // Pairs of digits side by side (-1: a zero byte): Y0 Y1 | Y2 Y3 | M | D | h | m from
  // the first vector; s | ms0 ms1 | 0 ms2 | 0 0 | oh | om from the second.
  constexpr auto at_b = [](int text_at, bool present) { return static_cast<char>(present ? text_at - b : -1); };
  const __m128i ga = _mm_shuffle_epi8(xa, _mm_setr_epi8(0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, -1, -1, -1, -1));
  const __m128i gb = _mm_shuffle_epi8(
      xb, _mm_setr_epi8(at_b(17, true), at_b(18, true), at_b(20, kMilli), at_b(21, kMilli), -1, at_b(22, kMilli), -1,
                        -1, at_b(N - 5, kOffset), at_b(N - 4, kOffset), at_b(N - 2, kOffset), at_b(N - 1, kOffset), -1,
                        -1, -1, -1));
  const __m128i tens = _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1);
  const __m128i pa = _mm_maddubs_epi16(ga, tens);  // year's two halves, month, day, hour, minute
  const __m128i pb = _mm_maddubs_epi16(gb, tens);  // second, ms / 10, ms % 10, 0, offset hour, offset minute
  bad = _mm_or_si128(bad, _mm_cmpgt_epi16(pa, _mm_setr_epi16(99, 99, 12, 31, 23, 59, 0, 0)));
  bad = _mm_or_si128(bad, _mm_cmpgt_epi16(_mm_setr_epi16(0, 0, 1, 1, 0, 0, 0, 0), pa));
  bad = _mm_or_si128(bad, _mm_cmpgt_epi16(pb, _mm_setr_epi16(60, 99, 9, 0, 23, 59, 0, 0)));

  const __m128i qa = _mm_madd_epi16(pa, _mm_setr_epi16(100, 1, 32, 1, 3600, 60, 0, 0));
  const __m128i qb = _mm_madd_epi16(pb, _mm_setr_epi16(1000, 10, 1, 0, 3600, 60, 0, 0));
  // The year and month * 32 + day in one move; the other sums in two.
  const uint64_t year_month_day = static_cast<uint64_t>(_mm_cvtsi128_si64(qa));
  const uint64_t second_ms = static_cast<uint64_t>(_mm_cvtsi128_si64(qb));
  const unsigned month_day = static_cast<unsigned>(year_month_day >> 32);
  const int64_t clock_s = _mm_extract_epi32(qa, 2);
  int64_t offset_s = 0;
  if constexpr (kOffset) {
    offset_s = _mm_extract_epi32(qb, 2);
    if (p[N - 6] == '-') offset_s = -offset_s;
  }
  return {bad,
          fixed::apart_bytes_fit<N>(p),
          static_cast<unsigned>(year_month_day),
          month_day >> 5,
          month_day & 31,
          (clock_s - offset_s) * kMsPerSecond + static_cast<int64_t>((second_ms & 0xFFFFFFFF) + (second_ms >> 32))};
}

template <size_t N>
VARNEL_SHUFFLES [[gnu::always_inline]] inline Shape read_fixed_shuffled(const char* p, int64_t& value) {
  constexpr bool kWallTime = N == 19 || N == 23;
  const ShuffledFields f = shuffled_fields<N>(p);
  if (!f.apart || !_mm_testz_si128(f.bad, f.bad)) return Shape::kOther;
  int64_t days;
  if (!fixed_days(f.year, f.month, f.day, &days)) return Shape::kOther;
  value = days * kMsPerDay + f.clock_ms;
  return kWallTime ? Shape::kWall : Shape::kInstant;
}

// Four texts of the shape N bytes long, one after another from p, read
// without a branch on any of them: true with their values where all four
// read whole and their years are of 1900-2099; false otherwise, and the
// caller reads them one at a time.
template <size_t N>
VARNEL_SHUFFLES [[gnu::always_inline]] inline bool read_four_shuffled(const char* p, int64_t* values) {
  bool all = true;
  __m128i bad = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    const ShuffledFields f = shuffled_fields<N>(p + k * N);
    // A year outside the table reads the year after it, whose months are empty.
    const unsigned table_year = std::min(f.year - fixed::kTableFirstYear, fixed::kTableYears);
    const int32_t entry = fixed::month_entry(table_year, f.month);
    all &= f.apart & (f.day <= static_cast<unsigned>(entry & 31));
    bad = _mm_or_si128(bad, f.bad);
    values[k] = ((entry >> 5) + static_cast<int64_t>(f.day) - 1) * kMsPerDay + f.clock_ms;
  }
  return all & static_cast<bool>(_mm_testz_si128(bad, bad));
}

#endif  // SSE2 on x86-64

}  // namespace varnel::parse_detail
