// The result of a column function: one kind of value per column, in buffers
// laid out as Arrow lays them out, so that NumPy and Arrow readers can take
// them without a copy.
//
//   kind   values buffer                     null rows hold
//   Time   int64 UTC milliseconds            INT64_MIN (NumPy's NaT)
//   Int    int64                             0
//   Float  float64                           NaN
//   Bool   one byte per row, 0 or 1          0   (Arrow's bits are made on export)
//   Text   int32 or int64 offsets (n + 1)    an empty or unspecified text
//          and the UTF-8 bytes in `data`
//
// A column is shared through std::shared_ptr: the Python object, every NumPy
// view of it and every exported Arrow array each hold one reference, and an
// Arrow release callback (which may run on any thread, without the
// interpreter lock) only drops its reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "zone/zone_db.h"

namespace varnel::col {

// Memory for `bytes` (at least one byte), given back with release_block and
// the same size; nullptr when it cannot be had. On Linux, blocks of 4 MiB and
// more are mapped apart and kept a few seconds when released, for the next
// call to write again (docs/decisions/column-buffers.md).
void* allocate_block(size_t bytes);
void release_block(void* p, size_t bytes);

// A block of memory from allocate_block, given back when the buffer goes. Allocation failure
// leaves it empty; the caller turns that into a MemoryError.
class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  Buffer& operator=(Buffer&& o) noexcept {
    if (this != &o) {
      release_block(data_, size_);
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
    }
    return *this;
  }
  ~Buffer() { release_block(data_, size_); }

  // Returns false when the memory cannot be had. A zero size still gives a
  // valid pointer, as Arrow readers expect a buffer where one is declared.
  bool allocate(size_t bytes) {
    reset();
    data_ = allocate_block(bytes);
    size_ = data_ != nullptr ? bytes : 0;
    return data_ != nullptr;
  }
  void reset() {
    release_block(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }

  template <class T = void>
  T* as() const { return static_cast<T*>(data_); }
  size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

enum class ColumnKind : uint8_t { Time, Int, Float, Bool, Text };

struct ColumnData {
  ColumnKind kind = ColumnKind::Int;
  tz::ZoneId zone = tz::utc_zone();  // Time only
  size_t length = 0;
  size_t null_count = 0;
  bool large_offsets = false;  // Text: int64 offsets
  Buffer values;               // see the table above; Text: the offsets
  Buffer validity;             // empty when null_count is 0
  Buffer data;                 // Text: the bytes

  bool valid(size_t i) const {
    return validity.empty() || ((validity.as<uint8_t>()[i >> 3] >> (i & 7)) & 1) != 0;
  }
  int64_t offset_at(size_t i) const {
    return large_offsets ? values.as<int64_t>()[i] : values.as<int32_t>()[i];
  }
};

using ColumnRef = std::shared_ptr<const ColumnData>;

}  // namespace varnel::col

namespace varnel::col {

// Rows start, start + step, ... (count of them) of `c` as a new column, or
// nullptr when the memory cannot be had. `step` may be negative; every row
// named must exist.
std::shared_ptr<ColumnData> take_rows(const ColumnData& c, size_t start, ptrdiff_t step, size_t count);

// A Bool column without nulls, true where `c` is null.
std::shared_ptr<ColumnData> null_rows(const ColumnData& c);

}  // namespace varnel::col
