// Arrow arrays and streams from another library, taken through the PyCapsule
// protocol (__arrow_c_stream__, __arrow_c_array__) and checked before any
// row is read, as pyarrow's full validation checks them:
//
//   structure  release set; length, offset >= 0 and their sum in range;
//              null_count in -1..length; the buffers the format needs, and
//              no children or dictionary; a validity bitmap where rows are
//              said to be null; the values, offsets, views and data buffers
//              that rows are read from; offsets aligned to their width
//   content    offsets from a non-negative start, never decreasing; each
//              string view of a valid row inside the data buffer it names,
//              within that buffer's stated size
//   schema     a format read here (int64, timestamp, string, large_string,
//              string_view, null), not dictionary-encoded, no extension type
//
// A defect is a ValueError naming it and the chunk, raised before any row is
// read whatever errors= says (errors= is about rows, not about a broken
// producer): "argument 'texts': chunk 2 of the Arrow column: offsets that
// decrease at row 7". A layout not read here is a TypeError.
//
// Every release callback is called with any pending Python exception saved
// and restored: a callback written in Python must not turn the caller's
// error into a SystemError.
#pragma once

#include <optional>
#include <string>

#include "python/columns_input.h"

namespace varnel::py {

// What the caller wants the column as, and what the input said of itself.
struct ColumnTarget {
  const char* arg;        // the argument's name, for messages
  bool want_text;         // texts (else integers)
  bool times;             // integers that are times: timestamps are read too
  col::IntInput* ints;    // the one that is filled
  col::TextInput* texts;
  // The zone a timestamp column carries ("tsm:Europe/Paris"); empty when none.
  std::optional<std::string> zone;
  // Set when the producer's own export call raised (nothing of ours was read).
  bool export_failed = false;
};

// obj.__arrow_c_stream__() / obj.__arrow_c_array__() read into the target;
// false with a Python exception set.
bool load_arrow_stream(PyObject* obj, ColumnTarget& target, InputHold& hold);
bool load_arrow_array(PyObject* obj, ColumnTarget& target, InputHold& hold);

// Calls a producer's release callback (when set) with any pending Python
// exception saved and restored, then marks the struct released.
template <class T>
void release_arrow(T& s) {
  if (s.release == nullptr) return;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  s.release(&s);
  s.release = nullptr;
  PyErr_Restore(type, value, traceback);
}

}  // namespace varnel::py
