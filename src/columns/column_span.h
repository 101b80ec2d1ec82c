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

#include <atomic>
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

// One chunk of a 64-bit integer column (times or amounts). Rows are loaded
// with memcpy, so that a buffer need not be aligned (a NumPy view from
// frombuffer(..., offset=1), an Arrow buffer sliced by one byte).
struct IntChunk {
  const char* data = nullptr;  // row 0; nullptr: every row is null (Arrow's null type)
  ptrdiff_t stride = 8;        // bytes from row to row (0 for a broadcast NumPy array)
  const uint8_t* validity = nullptr;
  int64_t validity_offset = 0;
  size_t length = 0;
  TimeScale scale{};
  bool nat_is_null = false;  // NumPy datetime64: INT64_MIN is NaT

  // Whether row i holds a value, its bits `v` read once by raw(i) (a buffer
  // that another thread writes is read once per row, so that the row is
  // judged and used as the same value).
  bool valid(size_t i, int64_t v) const {
    if (validity != nullptr && !bit_is_set(validity, validity_offset + static_cast<int64_t>(i))) return false;
    return !nat_is_null || v != INT64_MIN;
  }
  bool valid(size_t i) const { return data != nullptr && valid(i, raw(i)); }
  int64_t raw(size_t i) const {
    int64_t v;
    std::memcpy(&v, data + static_cast<ptrdiff_t>(i) * stride, sizeof v);
    return v;
  }
  // Every row valid (no bitmap, no NaT, not the null type) and the rows side by side.
  bool plain() const { return data != nullptr && validity == nullptr && !nat_is_null && stride == 8; }
  // raw(i) of a plain chunk.
  int64_t plain_raw(size_t i) const {
    int64_t v;
    std::memcpy(&v, data + 8 * i, sizeof v);
    return v;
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

// Whether a 16-byte Arrow string view names bytes that exist: a size that is
// not negative, and past the 12 bytes kept inline, a data buffer among the
// `count` there are and a range inside that buffer's stated size.
inline bool view_fits(const char* view, const int64_t* buffer_sizes, size_t count) {
  int32_t size, buffer, start;
  std::memcpy(&size, view, 4);
  if (size <= 12) return size >= 0;
  std::memcpy(&buffer, view + 8, 4);
  std::memcpy(&start, view + 12, 4);
  return buffer >= 0 && static_cast<size_t>(buffer) < count && start >= 0 &&
         int64_t{start} + size <= buffer_sizes[buffer];
}

// One chunk of a text column, UTF-8 in every layout.
//
// Offsets and views are often another library's memory, checked when the
// chunk was made (monotonic offsets; views inside their buffers). A row's
// offsets or view are read once more here, into locals, and must still name
// bytes that were checked: offsets within [first, last], a view inside its
// buffer. A row that does not (its buffer was changed underfoot, which the
// Arrow interface forbids but a NumPy view of the same memory allows) reads
// as empty and sets `*torn`, and the call fails instead of reading outside
// the buffer.
struct TextChunk {
  TextLayout layout = TextLayout::Offsets64;
  const void* offsets = nullptr;    // int32 / int64 offsets, or the views; nullptr: every row null
  const char* data = nullptr;       // Offsets*, Fixed
  const char* const* buffers = nullptr;  // Views: the variadic data buffers
  const int64_t* buffer_sizes = nullptr; // Views: their sizes in bytes
  size_t buffer_count = 0;               // Views: how many there are
  int64_t offset = 0;               // Arrow's array offset, applied to offsets/views and validity
  const uint8_t* validity = nullptr;
  size_t length = 0;
  size_t width = 0;                 // Fixed: bytes per row
  ptrdiff_t stride = 0;             // Fixed: bytes from row to row
  int64_t first = 0;                // Offsets*: the bytes the rows may name, [first, last)
  int64_t last = INT64_MAX;
  std::atomic<bool>* torn = nullptr;  // set when a row names bytes outside what was checked

  bool valid(size_t i) const {
    if (offsets == nullptr && data == nullptr) return false;
    return validity == nullptr || bit_is_set(validity, offset + static_cast<int64_t>(i));
  }

  // Row i in a layout known at compile time (the kernels pick it once per chunk).
  template <TextLayout L>
  std::string_view at(size_t i) const {
    const int64_t k = offset + static_cast<int64_t>(i);
    if constexpr (L == TextLayout::Offsets32 || L == TextLayout::Offsets64) {
      using Offset = std::conditional_t<L == TextLayout::Offsets32, int32_t, int64_t>;
      const Offset* o = static_cast<const Offset*>(offsets);
      const int64_t a = o[k], b = o[k + 1];
      if (a < first || b < a || b > last) [[unlikely]] return tear();
      return {data + a, static_cast<size_t>(b - a)};
    } else if constexpr (L == TextLayout::Views) {
      char view[16];
      std::memcpy(view, static_cast<const char*>(offsets) + 16 * k, 16);
      if (!view_fits(view, buffer_sizes, buffer_count)) [[unlikely]] return tear();
      int32_t size;
      std::memcpy(&size, view, 4);
      if (size <= 12) return {static_cast<const char*>(offsets) + 16 * k + 4, static_cast<size_t>(size)};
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

 private:
  [[gnu::noinline, gnu::cold]] std::string_view tear() const {
    if (torn != nullptr) torn->store(true, std::memory_order_relaxed);
    return {};
  }
};

// A column as the chunks that hold its rows, in order.
template <class Chunk>
struct ChunkedInput {
  std::vector<Chunk> chunks;
  ChunkStarts starts;

  size_t length() const { return starts.length(); }
  // Empty chunks are dropped: every chunk holds at least one row.
  void add(const Chunk& c) {
    if (c.length == 0) return;
    chunks.push_back(c);
    starts.add(c.length);
  }
};

using IntInput = ChunkedInput<IntChunk>;
using TextInput = ChunkedInput<TextChunk>;

// Output of a kernel: rows [0, length) of preallocated buffers. Null rows are
// cleared in `validity`, which starts with every bit set; the driver hands
// out row ranges that start at multiples of 64, so no two workers ever write
// the same byte of it.
inline void clear_bit(uint8_t* bits, size_t i) { bits[i >> 3] &= static_cast<uint8_t>(~(1u << (i & 7))); }

}  // namespace varnel::col
