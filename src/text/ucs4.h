// NumPy's 'U' texts as UTF-8: a row is `width` code points of four bytes
// (little-endian, not necessarily aligned), trailing NULs being padding.
//
//   "2024" in a U6 row: 32 00 00 00 30 00 00 00 32 00 00 00 34 00 00 00 00.. -> "2024"
//   "é" (E9 00 00 00)                                                      -> C3 A9
//
// A code point that is no Unicode scalar value (a surrogate D800..DFFF, or
// beyond 10FFFF) is written as U+FFFD and reported through `invalid`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnel {

// Writes the row into out (room for 4 * width bytes) and returns the length.
inline size_t ucs4_to_utf8(const char* row, size_t width, char* out, bool* invalid) {
  const auto at = [row](size_t k) {
    uint32_t c;
    std::memcpy(&c, row + 4 * k, 4);
    return c;
  };
  while (width > 0 && at(width - 1) == 0) --width;
  // Most rows are ASCII: one pass that tells, one that narrows (both vectorise).
  uint32_t any = 0;
  for (size_t k = 0; k < width; ++k) any |= at(k);
  if (any < 0x80) {
    for (size_t k = 0; k < width; ++k) out[k] = static_cast<char>(at(k));
    return width;
  }
  char* p = out;
  for (size_t k = 0; k < width; ++k) {
    uint32_t c = at(k);
    if (c < 0x80) [[likely]] {
      *p++ = static_cast<char>(c);
      continue;
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      *invalid = true;
      c = 0xFFFD;
    }
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return static_cast<size_t>(p - out);
}

}  // namespace varnel
