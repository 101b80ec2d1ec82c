// A short ASCII text held by value.
//
// Results such as ISO texts and relative phrases are written into one of
// these on the stack; the binding layer copies the bytes straight into a new
// str, so no heap string is made on the way:
//
//   AsciiText t;  t.size = write_something(t.data);  return t;
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace varnel {

struct AsciiText {
  static constexpr size_t kCapacity = 48;
  uint8_t size = 0;
  char data[kCapacity];

  std::string_view view() const { return {data, size}; }
};

// A text of any length that stays on the stack up to kCapacity bytes; a
// longer one is kept in `heap`. `ascii` tells that every byte is below 0x80
// (otherwise the bytes are UTF-8).
struct InlineText {
  static constexpr size_t kCapacity = 160;
  size_t size = 0;
  bool ascii = true;
  bool on_heap = false;
  char data[kCapacity];
  std::string heap;

  // Made in place as a result (Result's in-place value-initialises): `data`
  // is left as it is, only the first `size` bytes are ever read.
  InlineText() {}

  std::string_view view() const { return on_heap ? std::string_view(heap) : std::string_view(data, size); }
};

// "00" "01" ... "99": two digits with one copy.
inline constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes v (0..99) as two digits.
inline char* put_two_digits(char* p, unsigned v) {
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

}  // namespace varnel
