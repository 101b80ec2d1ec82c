// Python containers -> column spans, once, at the edge of a call.
//
//   list / tuple / other sequence   read under the lock; texts copied into one
//                                   owned UTF-8 buffer, ints into one array
//   Arrow capsules                  __arrow_c_stream__ (chunked) or
//                                   __arrow_c_array__: int64, timestamp[any
//                                   unit], string, large_string, string_view
//   __array_interface__             NumPy int64, datetime64[any unit], 'U', 'S',
//                                   strided; object arrays as sequences
//   buffer protocol                 int64
//   pandas Series / Index           through their Arrow stream, or NumPy
//   a Column of this module         its own buffers
//
// After loading, nothing refers to a Python object: the interpreter lock can
// be released. `InputHold` keeps every borrowed buffer alive and releases the
// Arrow arrays and NumPy/buffer views when the call ends (with the lock held).
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "columns/column_data.h"
#include "columns/column_span.h"
#include "python/arrow_c.h"
#include "python/objects.h"

namespace varnel::py {

class InputHold {
 public:
  InputHold() = default;
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;
  ~InputHold();

  void keep(PyObject* o) {
    Py_INCREF(o);
    objects_.push_back(o);
  }
  ArrowArray& new_array() { return arrays_.emplace_back(ArrowArray{}); }
  Py_buffer& new_view() {
    views_.emplace_back();
    return views_.back();
  }
  void keep(col::ColumnRef c) { columns_.push_back(std::move(c)); }
  std::vector<int64_t>& new_ints() { return ints_.emplace_back(); }
  std::vector<uint8_t>& new_bits() { return bits_.emplace_back(); }
  std::string& new_bytes() { return bytes_.emplace_back(); }
  std::vector<const char*>& new_pointers() { return pointers_.emplace_back(); }

  // Set by a text chunk whose offsets or views, read again for a row, no
  // longer name bytes that were checked (another thread wrote them): the call
  // fails (see changed_underfoot).
  std::atomic<bool> torn{false};

 private:
  std::vector<PyObject*> objects_;
  std::deque<ArrowArray> arrays_;  // moved out of their capsules; released at the end
  std::deque<Py_buffer> views_;
  std::vector<col::ColumnRef> columns_;
  std::deque<std::vector<int64_t>> ints_;
  std::deque<std::vector<uint8_t>> bits_;
  std::deque<std::string> bytes_;
  std::deque<std::vector<const char*>> pointers_;
};

// After a call's rows were read: false with a ValueError set when a text
// chunk of `arg` was changed underfoot while it was read.
bool check_not_torn(const InputHold& hold, const char* arg);

// Reads `obj` as a column of times (`times`: datetime64 and Arrow timestamps
// are accepted and scaled to milliseconds; VarnelTime items count as their
// instant) or of plain integers. `arg` names the argument in messages. On
// failure a Python exception is set and the result is false.
// `zone`, when given, receives the name of the zone the input carries (a time
// Column, an Arrow timestamp with a zone, a zone-aware pandas Series); it is
// left alone when the input carries none.
bool load_int_column(PyObject* obj, const char* arg, bool times, col::IntInput& out, InputHold& hold,
                     std::string* zone = nullptr);

bool load_text_column(PyObject* obj, const char* arg, col::TextInput& out, InputHold& hold);

// What __array_interface__ says about a one-dimensional array.
struct ArrayInfo {
  std::string typestr;
  const char* data = nullptr;
  size_t length = 0;
  ptrdiff_t stride = 0;  // bytes
  size_t itemsize = 0;   // bytes (a 'U' item of n characters is 4n)
};

// Reads obj.__array_interface__: 0 when obj has none (or not one read here),
// 1 when `info` is filled, -1 with a Python exception set (more than one
// dimension, a masked array, a failed read). `hold` keeps the data alive.
int read_array_interface(PyObject* obj, const char* arg, ArrayInfo& info, InputHold& hold);

// Whether `obj` is a single value rather than a column (an int, a VarnelTime).
bool is_scalar(PyObject* obj);

}  // namespace varnel::py
