// Decimal writers shared by every renderer: two-digit pairs, zero-padded
// numbers and the signed year of ISO texts and messages.
//
//   put_two_digits(p, 7)     -> "07"
//   put_padded(p, 42, 4)     -> "0042"
//   put_iso_year(p, 2024)    -> "2024"     put_iso_year(p, -1) -> "-0001"
//   put_iso_year(p, 10000)   -> "+10000"
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnel::text {

// "00" "01" ... "99": two digits with one copy.
inline constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes v (0..99) as two digits.
inline char* put_two_digits(char* p, uint32_t v) {
  std::memcpy(p, kDigitPairs + 2 * v, 2);
  return p + 2;
}

// Writes v in decimal with at least `width` digits (zero-padded on the left).
inline char* put_padded(char* p, uint64_t v, int width) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int k = n; k < width; ++k) *p++ = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

// A year as ISO texts write it: four digits for 0..9999, otherwise an explicit
// sign and at least four digits. At most 21 bytes.
[[gnu::noinline]] inline char* put_wide_iso_year(char* p, int64_t year) {
  *p++ = year < 0 ? '-' : '+';
  return put_padded(p, year < 0 ? 0 - static_cast<uint64_t>(year) : static_cast<uint64_t>(year), 4);
}

inline char* put_iso_year(char* p, int64_t year) {
  if (static_cast<uint64_t>(year) <= 9999) [[likely]] {
    const unsigned y = static_cast<unsigned>(year);
    return put_two_digits(put_two_digits(p, y / 100), y % 100);
  }
  return put_wide_iso_year(p, year);
}

}  // namespace varnel::text
