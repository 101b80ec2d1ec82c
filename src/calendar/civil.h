// Proleptic Gregorian calendar on 64-bit serial day counts.
//
// The serial day count (days since 1970-01-01) is the one pivot: every date
// conversion in the library goes through it. Years use astronomical numbering
// (year 0 is 1 BC). Example:
//   days_from_civil(2024, 3, 10) == 19792      civil_from_days(-1) == {1969, 12, 31}
//   weekday_from_days(0) == 4 (1970-01-01 was a Thursday; Sunday is 0)
//
// The algorithms work on 400-year eras of 146097 days with the year starting
// in March, so the leap day is the last day of the shifted year. They are
// exact for every year that fits in int32 and far beyond.
#pragma once

#include <cstdint>

namespace varnel {

inline constexpr int64_t kMsPerSecond = 1000;
inline constexpr int64_t kSecondsPerDay = 86400;
inline constexpr int64_t kMsPerDay = 86400000;

// Supported calendar range: 1 January -262143 to 31 December 262142.
inline constexpr int64_t kMinYear = -262143;
inline constexpr int64_t kMaxYear = 262142;

struct CivilDate {
  int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

constexpr int64_t floor_div(int64_t a, int64_t b) {
  // The remainder has the sign of a: step down when it is not zero and its
  // sign differs from b's.
  const int64_t q = a / b, r = a % b;
  return q - ((r != 0) & ((r ^ b) < 0));
}
constexpr int64_t floor_mod(int64_t a, int64_t b) {
  const int64_t r = a % b;  // never a - floor_div(a, b) * b: that product leaves int64 near INT64_MIN
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

constexpr bool is_leap_year(int64_t y) {
  // A multiple of 100 is a multiple of 400 exactly when it is one of 16; the
  // low bits of a two's-complement number give the remainders by 4 and 16 for
  // negative years too.
  return (y & 3) == 0 && (y % 100 != 0 || (y & 15) == 0);
}

constexpr int days_in_month_of(int64_t year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

constexpr int days_in_year_of(int64_t year) { return is_leap_year(year) ? 366 : 365; }

namespace detail {

// The calendar conversions of Neri and Schneider ("Euclidean affine functions
// and their application to calendar algorithms", 2022) in 32-bit unsigned
// arithmetic: day counts and years are moved by a whole number of 400-year
// cycles so that every value is non-negative. They agree with the general
// algorithms below for days in [kFastMinDay, kFastMaxDay] (years -272000 to
// 272000 and a little more), which holds every supported date with room to
// spare; outside it the general algorithms answer.
inline constexpr uint32_t kCycles = 700;                          // 400-year cycles of the shift
inline constexpr uint32_t kDayShift = 719468 + 146097 * kCycles;  // 1970-03-01 based day 0 -> shifted
inline constexpr uint32_t kYearShift = 400 * kCycles;
inline constexpr int64_t kFastMinDay = -100000000;
inline constexpr int64_t kFastMaxDay = 100000000;
inline constexpr int64_t kFastMinYear = -272000;
inline constexpr int64_t kFastMaxYear = 272000;

constexpr bool fast_day(int64_t z) {
  return static_cast<uint64_t>(z) - static_cast<uint64_t>(kFastMinDay) <= kFastMaxDay - kFastMinDay;
}
constexpr bool fast_year(int64_t y) {
  return static_cast<uint64_t>(y) - static_cast<uint64_t>(kFastMinYear) <= kFastMaxYear - kFastMinYear;
}

// Day count of (y, m, 1) for m in 1..12 and a fast year.
constexpr int64_t fast_month_start(int64_t y, int m) {
  const uint32_t j = m <= 2;
  const uint32_t year = static_cast<uint32_t>(y + kYearShift) - j;
  const uint32_t month = j ? static_cast<uint32_t>(m) + 12 : static_cast<uint32_t>(m);
  const uint32_t century = year / 100;
  const uint32_t year_days = 1461 * year / 4 - century + century / 4;
  const uint32_t month_days = (979 * month - 2919) / 32;
  return static_cast<int64_t>(year_days + month_days) - kDayShift;
}

}  // namespace detail

namespace detail {

// The general algorithms, for any year and day count that fit the arithmetic.
// Kept out of line so that the compiler does not evaluate them beside the
// fast path.
[[gnu::noinline]] constexpr int64_t days_from_civil_general(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;                                     // [0, 399]
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;   // [0, 365]
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
  return era * 146097 + doe - 719468;
}

[[gnu::noinline]] constexpr CivilDate civil_from_days_general(int64_t z) {
  z += 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;                                   // [0, 146096]
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);            // [0, 365]
  const int64_t mp = (5 * doy + 2) / 153;                                 // [0, 11]
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

}  // namespace detail

// days_from_civil(y, m, 1) without the checks, for a month 1..12 of a year
// within the supported range (the readers of fixed-width text use it).
constexpr int64_t month_start_days(int64_t y, int m) { return detail::fast_month_start(y, m); }

constexpr int64_t days_from_civil(int64_t y, int m, int d) {
  if (detail::fast_year(y) && m >= 1 && m <= 12) [[likely]]
    return detail::fast_month_start(y, m) + (d - 1);
  return detail::days_from_civil_general(y, m, d);
}

constexpr CivilDate civil_from_days(int64_t z) {
  if (detail::fast_day(z)) [[likely]] {
    const uint32_t n = static_cast<uint32_t>(z + detail::kDayShift);
    const uint32_t n1 = 4 * n + 3;
    const uint32_t century = n1 / 146097;
    const uint32_t n2 = n1 % 146097 | 3;  // 4 * (day of the century) + 3
    const uint64_t p2 = uint64_t{2939745} * n2;
    const uint32_t year_of_century = static_cast<uint32_t>(p2 >> 32);
    const uint32_t day_of_year = static_cast<uint32_t>(p2) / 2939745 / 4;  // from 1 March
    const uint32_t n3 = 2141 * day_of_year + 197913;
    const uint32_t month = n3 >> 16;  // 3..14
    const uint32_t day = (n3 & 0xFFFF) / 2141;
    const uint32_t january = day_of_year >= 306;
    return {static_cast<int64_t>(100 * century + year_of_century + january) - detail::kYearShift,
            static_cast<int>(january ? month - 12 : month), static_cast<int>(day + 1)};
  }
  return detail::civil_from_days_general(z);
}

// 0 = Sunday .. 6 = Saturday.
constexpr int weekday_from_days(int64_t z) {
  // Within the fast days, an unsigned remainder counted from day
  // kFastMinDay, a Tuesday (2).
  if (detail::fast_day(z)) [[likely]]
    return static_cast<int>(static_cast<uint32_t>(z - detail::kFastMinDay + 2) % 7);
  return static_cast<int>(floor_mod(z + 4, 7));
}

// Day counts of the first and last supported days.
inline constexpr int64_t kMinDay = days_from_civil(kMinYear, 1, 1);
inline constexpr int64_t kMaxDay = days_from_civil(kMaxYear, 12, 31);
// Supported range of utc_ms, both ends inclusive.
inline constexpr int64_t kMinMs = kMinDay * kMsPerDay;
inline constexpr int64_t kMaxMs = kMaxDay * kMsPerDay + kMsPerDay - 1;
static_assert(kMinMs == -8334601228800000);
static_assert(kMaxMs == 8210266876799999);

constexpr bool year_in_range(int64_t y) { return y >= kMinYear && y <= kMaxYear; }
constexpr bool day_in_range(int64_t d) { return d >= kMinDay && d <= kMaxDay; }
constexpr bool ms_in_range(int64_t ms) { return ms >= kMinMs && ms <= kMaxMs; }

// floor(v / unit) for a positive unit that divides a day (1000, 60000, a day
// in ms, ...): unsigned division from a day-aligned origin for values within
// the fast days (every supported instant and far beyond), floor_div elsewhere.
template <int64_t Unit>
constexpr int64_t floor_div_ms(int64_t v) {
  static_assert(Unit > 0 && kMsPerDay % Unit == 0);
  constexpr int64_t kOrigin = detail::kFastMinDay * kMsPerDay;
  constexpr uint64_t kSpan = static_cast<uint64_t>((detail::kFastMaxDay - detail::kFastMinDay) * kMsPerDay);
  const uint64_t rel = static_cast<uint64_t>(v) - static_cast<uint64_t>(kOrigin);
  if (rel < kSpan) [[likely]]
    return static_cast<int64_t>(rel / Unit) + kOrigin / Unit;
  return floor_div(v, Unit);
}

// A wall-clock (or UTC) date-time to the millisecond.
struct DateTime {
  int64_t year;
  int month;   // 1..12
  int day;     // 1..31
  int hour;    // 0..23
  int minute;  // 0..59
  int second;  // 0..59
  int ms;      // 0..999

  constexpr int64_t days() const { return days_from_civil(year, month, day); }
  constexpr int64_t second_of_day() const { return hour * 3600 + minute * 60 + second; }
  // Seconds since 1970-01-01T00:00:00 of this reading (no range check).
  constexpr int64_t epoch_seconds() const { return days() * kSecondsPerDay + second_of_day(); }
};

// Splits seconds since the epoch (any int64 that fits the calendar) into a date-time.
constexpr DateTime datetime_from_seconds(int64_t secs, int ms = 0) {
  int64_t days;
  uint32_t sod;
  // Within the fast days, unsigned division from a day-aligned origin.
  constexpr int64_t kOrigin = detail::kFastMinDay * kSecondsPerDay;
  constexpr uint64_t kSpan = (detail::kFastMaxDay - detail::kFastMinDay) * kSecondsPerDay;
  const uint64_t rel = static_cast<uint64_t>(secs) - static_cast<uint64_t>(kOrigin);
  if (rel < kSpan) {
    days = static_cast<int64_t>(rel / kSecondsPerDay) + detail::kFastMinDay;
    sod = static_cast<uint32_t>(rel % kSecondsPerDay);
  } else {
    days = floor_div(secs, kSecondsPerDay);
    sod = static_cast<uint32_t>(secs - days * kSecondsPerDay);
  }
  const CivilDate c = civil_from_days(days);
  return {c.year, c.month, c.day, static_cast<int>(sod / 3600), static_cast<int>(sod / 60 % 60),
          static_cast<int>(sod % 60), ms};
}

}  // namespace varnel
