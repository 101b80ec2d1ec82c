// Columns as the kernels see them: read-only spans over memory that someone
// else owns (an Arrow array, a NumPy array, the texts of a Python list copied
// once), and preallocated output buffers.
//
// A column may come in several chunks (an Arrow chunked array or stream); row
// numbers always count across chunks. For example a stream of two arrays of
// 3 and 2 texts is one TextInput of length 5 whose row 3 is row 0 of the
// second chunk. Validity bitmaps are Arrow's: least-significant bit first,
// bit (offset + i) for row i, a null pointer meaning no nulls.
//
// Times arrive in any unit and are turned into milliseconds row by row, so
// that no input is ever copied just to change its unit:
//   NumPy datetime64[us] value -1   -> -1 ms (floored toward the past)
//   NumPy datetime64[s]  value 5    -> 5000 ms
//   NumPy NaT (INT64_MIN)           -> null
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "calendar/civil.h"

namespace varnel::col {

inline bool bit_is_set(const uint8_t* bits, int64_t i) { return (bits[i >> 3] >> (i & 7)) & 1; }

// Where a column's chunks start: rows [starts[k], starts[k + 1]) are chunk k.
struct ChunkStarts {
  std::vector<size_t> starts{0};

  size_t length() const { return starts.back(); }
  size_t count() const { return starts.size() - 1; }
  void add(size_t rows) { starts.push_back(starts.back() + rows); }
  // The chunk that holds `row` (< length()).
  size_t chunk_of(size_t row) const {
    size_t lo = 0, hi = count();
    while (hi - lo > 1) {
      const size_t mid = (lo + hi) / 2;
      if (starts[mid] <= row) lo = mid; else hi = mid;
    }
    return lo;
  }
};

// How raw integers become milliseconds: v * mul, or v / div floored toward
// the past. {1, 1} for milliseconds, {1000, 1} for seconds, {1, 1000000}
// for nanoseconds.
struct TimeScale {
  int64_t mul = 1;
  int64_t div = 1;
};

// One chunk of a 64-bit integer column (times or amounts).
struct IntChunk {
  const int64_t* values = nullptr;  // nullptr: every row is null (Arrow's null type)
  ptrdiff_t stride = 1;             // in elements (0 for a broadcast NumPy array)
  const uint8_t* validity = nullptr;
  int64_t validity_offset = 0;
  size_t length = 0;
  TimeScale scale{};
  bool nat_is_null = false;  // NumPy datetime64: INT64_MIN is NaT

  bool valid(size_t i) const {
    if (values == nullptr) return false;
    if (validity != nullptr && !bit_is_set(validity, validity_offset + static_cast<int64_t>(i))) return false;
    return !nat_is_null || raw(i) != INT64_MIN;
  }
  int64_t raw(size_t i) const { return values[static_cast<ptrdiff_t>(i) * stride]; }
  // Every row valid: no bitmap, no NaT, not the null type.
  bool plain() const { return values != nullptr && validity == nullptr && !nat_is_null; }
};

struct IntInput {
  std::vector<IntChunk> chunks;
  ChunkStarts starts;

  size_t length() const { return starts.length(); }
  // Empty chunks are dropped: every chunk holds at least one row.
  void add(const IntChunk& c) {
    if (c.length == 0) return;
    chunks.push_back(c);
    starts.add(c.length);
  }
};

// A time in the chunk's unit as milliseconds: false when it overflows.
inline bool scale_to_ms(int64_t v, TimeScale scale, int64_t* ms) {
  if (scale.div > 1) {
    *ms = floor_div(v, scale.div);
    return true;
  }
  if (scale.mul > 1) return !__builtin_mul_overflow(v, scale.mul, ms);
  *ms = v;
  return true;
}

enum class TextLayout : uint8_t {
  Offsets32,  // Arrow string: int32 offsets into one data buffer
  Offsets64,  // Arrow large_string, and texts copied from a Python list
  Views,      // Arrow string_view: 16-byte views and variadic data buffers
  Fixed,      // NumPy 'S': `width` bytes per row, trailing NUL bytes not part of the text
};

// One chunk of a text column, UTF-8 in every layout.
struct TextChunk {
  TextLayout layout = TextLayout::Offsets64;
  const void* offsets = nullptr;    // int32 / int64 offsets, or the views; nullptr: every row null
  const char* data = nullptr;       // Offsets*, Fixed
  const char* const* buffers = nullptr;  // Views: the variadic data buffers
  int64_t offset = 0;               // Arrow's array offset, applied to offsets/views and validity
  const uint8_t* validity = nullptr;
  size_t length = 0;
  size_t width = 0;                 // Fixed: bytes per row
  ptrdiff_t stride = 0;             // Fixed: bytes from row to row

  bool valid(size_t i) const {
    if (offsets == nullptr && data == nullptr) return false;
    return validity == nullptr || bit_is_set(validity, offset + static_cast<int64_t>(i));
  }

  // Row i in a layout known at compile time (the kernels pick it once per chunk).
  template <TextLayout L>
  std::string_view at(size_t i) const {
    const int64_t k = offset + static_cast<int64_t>(i);
    if constexpr (L == TextLayout::Offsets32) {
      const int32_t* o = static_cast<const int32_t*>(offsets);
      return {data + o[k], static_cast<size_t>(o[k + 1] - o[k])};
    } else if constexpr (L == TextLayout::Offsets64) {
      const int64_t* o = static_cast<const int64_t*>(offsets);
      return {data + o[k], static_cast<size_t>(o[k + 1] - o[k])};
    } else if constexpr (L == TextLayout::Views) {
      const char* view = static_cast<const char*>(offsets) + 16 * k;
      int32_t size;
      std::memcpy(&size, view, 4);
      if (size <= 12) return {view + 4, static_cast<size_t>(size)};
      int32_t buffer, start;
      std::memcpy(&buffer, view + 8, 4);
      std::memcpy(&start, view + 12, 4);
      return {buffers[buffer] + start, static_cast<size_t>(size)};
    } else {
      const char* p = data + static_cast<ptrdiff_t>(i) * stride;
      size_t n = width;
      while (n > 0 && p[n - 1] == '\0') --n;
      return {p, n};
    }
  }

  // Calls fn(std::integral_constant<TextLayout, layout>{}) for this chunk's layout.
  template <class Fn>
  decltype(auto) with_layout(Fn&& fn) const {
    switch (layout) {
      case TextLayout::Offsets32: return fn(std::integral_constant<TextLayout, TextLayout::Offsets32>{});
      case TextLayout::Offsets64: return fn(std::integral_constant<TextLayout, TextLayout::Offsets64>{});
      case TextLayout::Views: return fn(std::integral_constant<TextLayout, TextLayout::Views>{});
      case TextLayout::Fixed: break;
    }
    return fn(std::integral_constant<TextLayout, TextLayout::Fixed>{});
  }
};

struct TextInput {
  std::vector<TextChunk> chunks;
  ChunkStarts starts;

  size_t length() const { return starts.length(); }
  void add(const TextChunk& c) {
    if (c.length == 0) return;
    chunks.push_back(c);
    starts.add(c.length);
  }
};

// Output of a kernel: rows [0, length) of preallocated buffers. Null rows are
// cleared in `validity`, which starts with every bit set; the driver hands
// out row ranges that start at multiples of 64, so no two workers ever write
// the same byte of it.
inline void clear_bit(uint8_t* bits, size_t i) { bits[i >> 3] &= static_cast<uint8_t>(~(1u << (i & 7))); }

}  // namespace varnel::col
