// Unaligned little-endian loads of four and eight bytes, for the readers that
// look at text a word at a time (zone names, ISO texts, caller keywords).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnel::text {

static_assert(std::endian::native == std::endian::little, "words are read as little-endian");

inline uint64_t load_word64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline uint32_t load_word32(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The n bytes at p (1 <= n <= 7) as one word padded with zero bytes, from
// overlapping loads that stay within those n bytes.
inline uint64_t load_short_word(const char* p, size_t n) {
  if (n >= 4) return load_word32(p) | (uint64_t{load_word32(p + n - 4)} << (8 * (n - 4)));
  return uint64_t{static_cast<unsigned char>(p[0])} | (uint64_t{static_cast<unsigned char>(p[n / 2])} << (8 * (n / 2))) |
         (uint64_t{static_cast<unsigned char>(p[n - 1])} << (8 * (n - 1)));
}

}  // namespace varnel::text
