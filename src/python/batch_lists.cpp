#include "python/batch_lists.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "python/columns_input.h"
#include "text/ucs4.h"

namespace varnel::py {
namespace {

// A probe of a container that failed: an ordinary exception only means the
// container is read by iterating it (0); anything else (KeyboardInterrupt)
// stops the call (-1).
int iterate_instead() {
  if (!PyErr_ExceptionMatches(PyExc_Exception)) return -1;
  PyErr_Clear();
  return 0;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

// ---------------------------------------------------------------- opening

SequenceReader::SequenceReader() = default;

SequenceReader::~SequenceReader() {
  for (PyObject* o : held_) Py_DECREF(o);
  Py_XDECREF(iter_);
  Py_XDECREF(obj_);
}

size_t SequenceReader::size_hint() const {
  switch (mode_) {
    case Mode::Iterator: return hint_;
    case Mode::Spans: return spans_.length();
    default: return count_;
  }
}

bool SequenceReader::check_kind(PyObject* o) {
  if (PyUnicode_Check(o)) {
    PyErr_SetString(PyExc_TypeError, "a str cannot be taken as a sequence of items");
    return false;
  }
  if (!PySequence_Check(o)) return set_cast_error(o, "Sequence"), false;
  return true;
}

bool SequenceReader::open_items(PyObject* o) {
  mode_ = Mode::Items;
  stride_ = sizeof(PyObject*);
#ifdef Py_GIL_DISABLED
  // Without the interpreter lock another thread may change a list while its
  // items are read, and drop the last reference to an item whose text is in
  // use: read a tuple of the items instead, copied as tuple(items) copies
  // them (under the list's own lock).
  if (PyList_Check(o)) {
    obj_ = PySequence_Tuple(o);
    if (obj_ == nullptr) return false;
  }
#endif
  if (obj_ == nullptr) {
    Py_INCREF(o);
    obj_ = o;
  }
  if (PyList_CheckExact(obj_)) {
    list_ = true;
    refresh();
  } else {
    base_ = reinterpret_cast<const char*>(reinterpret_cast<PyTupleObject*>(obj_)->ob_item);
    count_ = static_cast<size_t>(PyTuple_GET_SIZE(obj_));
  }
  return true;
}

bool SequenceReader::open_iterator(PyObject* o) {
  mode_ = Mode::Iterator;
  // As list(o) reads it: the iterator first, then the length hint.
  iter_ = PyObject_GetIter(o);
  if (iter_ == nullptr) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) PyErr_SetString(PyExc_TypeError, "the sequence cannot be iterated");
    return false;
  }
  const Py_ssize_t hint = PyObject_LengthHint(o, 8);
  if (hint < 0) return false;
  hint_ = static_cast<size_t>(hint);
  return true;
}

int SequenceReader::open_container(PyObject* o, bool texts) {
  if (std::strcmp(Py_TYPE(o)->tp_name, "numpy.ndarray") == 0) return open_ndarray(o, texts);
  if (std::strcmp(Py_TYPE(o)->tp_name, "Series") != 0) return 0;
  std::string module;
  if (!type_module(Py_TYPE(o), &module)) return -1;
  // A polars Series iterates as str and None.
  if (starts_with(module, "polars.")) return texts ? open_spans(o) : 0;
  if (module != "pandas" && !starts_with(module, "pandas.")) return 0;

  // A pandas Series of NumPy objects or integers iterates as the items of
  // its NumPy array (ints for the integers); one of strings as str (and NaN
  // or NA for a missing row).
  PyObject* dtype = PyObject_GetAttrString(o, "dtype");
  if (dtype == nullptr) return iterate_instead();
  const std::string_view dtype_type = Py_TYPE(dtype)->tp_name;
  int opened = 0;
  if (starts_with(dtype_type, "numpy.dtype")) {
    PyObject* kind_obj = PyObject_GetAttrString(dtype, "kind");
    const char* kind = kind_obj != nullptr && PyUnicode_Check(kind_obj) ? PyUnicode_AsUTF8(kind_obj) : nullptr;
    const bool wanted = kind != nullptr && (texts ? std::strcmp(kind, "O") == 0
                                                  : std::strcmp(kind, "i") == 0 || std::strcmp(kind, "u") == 0);
    Py_XDECREF(kind_obj);
    if (kind == nullptr) {
      opened = iterate_instead();
    } else if (wanted) {
      PyObject* array = PyObject_CallMethod(o, "to_numpy", nullptr);
      opened = array != nullptr ? open_ndarray(array, texts) : iterate_instead();
      Py_XDECREF(array);
    }
  } else if (texts && dtype_type == "StringDtype") {
    opened = open_spans(o);
  }
  Py_DECREF(dtype);
  return opened;
}

int SequenceReader::open_ndarray(PyObject* array, bool texts) {
  if (std::strcmp(Py_TYPE(array)->tp_name, "numpy.ndarray") != 0) return 0;
  auto hold = std::make_unique<InputHold>();
  ArrayInfo info;
  const int read = read_array_interface(array, "inputs", info, *hold);
  if (read <= 0) return read < 0 ? iterate_instead() : 0;
  const std::string& t = info.typestr;
  if (t.size() < 2 || (t[0] != '<' && t[0] != '|' && t[0] != '=')) return 0;
  const char kind = t[1];
  if (texts && kind == 'U') {
    mode_ = Mode::Ucs4;
    width_ = info.itemsize / 4;
#ifndef Py_GIL_DISABLED
  } else if (texts && kind == 'O') {
    mode_ = Mode::Items;  // the array holds its items while it is held
#endif
  } else if (!texts && (kind == 'i' || kind == 'u') &&
             (info.itemsize == 1 || info.itemsize == 2 || info.itemsize == 4 || info.itemsize == 8)) {
    mode_ = Mode::Integers;
    width_ = info.itemsize;
    is_signed_ = kind == 'i';
  } else {
    return 0;
  }
  Py_INCREF(array);
  obj_ = array;
  hold_ = std::move(hold);
  base_ = info.data;
  stride_ = info.stride;
  count_ = info.length;
  return 1;
}

int SequenceReader::open_spans(PyObject* o) {
  auto hold = std::make_unique<InputHold>();
  col::TextInput in;
  if (!load_text_column(o, "inputs", in, *hold)) return iterate_instead();
  // A null row iterates as None, NaN or NA: iterating says which.
  for (const col::TextChunk& c : in.chunks) {
    if (c.validity == nullptr && (c.offsets != nullptr || c.data != nullptr)) continue;
    for (size_t i = 0; i < c.length; ++i)
      if (!c.valid(i)) return 0;
  }
  mode_ = Mode::Spans;
  Py_INCREF(o);
  obj_ = o;
  hold_ = std::move(hold);
  spans_ = std::move(in);
  return 1;
}

// ---------------------------------------------------------------- walking

bool SequenceReader::between_blocks() {
  for (PyObject* o : held_) Py_DECREF(o);
  held_.clear();
  if (!started_) {
    started_ = true;
    return true;
  }
  if (PyErr_CheckSignals() < 0) return false;
  refresh();
  return true;
}

PyObject* SequenceReader::item_from_protocol() {
  held_.reserve(held_.size() + 1);
  PyObject* item = PySequence_GetItem(obj_, static_cast<Py_ssize_t>(pos_));
  if (item != nullptr) held_.push_back(item);
  return item;
}

PyObject* SequenceReader::next_from_iterator() {
  if (ended_) return nullptr;
  held_.reserve(held_.size() + 1);
  PyObject* item = PyIter_Next(iter_);
  if (item == nullptr) {
    ended_ = !PyErr_Occurred();
    return nullptr;
  }
  held_.push_back(item);
  return item;
}

// ---------------------------------------------------------------- texts

bool TextReader::open(PyObject* o) {
  if (!check_kind(o)) return false;
  if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) return open_items(o);
  if (const int opened = open_container(o, true); opened != 0) return opened > 0;
  return open_iterator(o);
}

ptrdiff_t TextReader::next(std::span<std::string_view> out) {
  if (!between_blocks()) return -1;
  size_t k = 0, bytes = 0;
  switch (mode_) {
    case Mode::Items:
      // No Python code runs while a block is read and used, so the items
      // (and their texts) stay as they are until the next block.
      for (; k < out.size() && pos_ < count_ && bytes < kBlockBytes; ++k, ++pos_) {
        if (!load_text(item_at(pos_), &out[k])) return -1;
        bytes += out[k].size();
      }
      return static_cast<ptrdiff_t>(k);
    case Mode::Iterator:
      for (; k < out.size() && bytes < kBlockBytes; ++k) {
        PyObject* item = next_from_iterator();
        if (item == nullptr) {
          if (PyErr_Occurred()) return -1;
          break;
        }
        if (!load_text(item, &out[k])) return -1;
        bytes += out[k].size();
      }
      return static_cast<ptrdiff_t>(k);
    case Mode::Ucs4: return next_ucs4(out);
    case Mode::Spans: return next_spans(out);
    case Mode::Integers: break;
  }
  return 0;
}

ptrdiff_t TextReader::next_ucs4(std::span<std::string_view> out) {
  const size_t row_bytes = 4 * width_;
  if (scratch_.empty()) scratch_.resize(std::max(row_bytes, std::min(kBlockBytes, row_bytes * out.size())) + 1);
  char* p = scratch_.data();
  const char* end = p + scratch_.size();
  size_t k = 0;
  // Each row is copied out of the array once, then converted from the copy:
  // the conversion reads its characters twice (the ASCII test, then the
  // narrowing), which on an array another thread writes could otherwise see
  // two different rows.
  if (row_copy_.size() != row_bytes) row_copy_.resize(row_bytes);
  for (; k < out.size() && pos_ < count_ && static_cast<size_t>(end - p) >= row_bytes; ++k, ++pos_) {
    bool invalid = false;
    std::memcpy(row_copy_.data(), row_at(pos_), row_bytes);
    const size_t n = ucs4_to_utf8(row_copy_.data(), width_, p, &invalid);
    if (invalid) [[unlikely]] {
      // A surrogate, or beyond U+10FFFF: the item as iteration gives it, and its error.
      PyObject* item = item_from_protocol();
      if (item == nullptr || !load_text(item, &out[k])) return -1;
      continue;
    }
    out[k] = std::string_view(p, n);
    p += n;
  }
  return static_cast<ptrdiff_t>(k);
}

ptrdiff_t TextReader::next_spans(std::span<std::string_view> out) {
  size_t k = 0, bytes = 0;
  while (k < out.size() && chunk_ < spans_.chunks.size() && bytes < kBlockBytes) {
    const col::TextChunk& c = spans_.chunks[chunk_];
    c.with_layout([&](auto layout) {
      constexpr col::TextLayout L = decltype(layout)::value;
      for (; pos_ < c.length && k < out.size() && bytes < kBlockBytes; ++pos_, ++k) {
        out[k] = c.template at<L>(pos_);
        bytes += out[k].size();
      }
    });
    if (pos_ == c.length) {
      ++chunk_;
      pos_ = 0;
    }
  }
  return static_cast<ptrdiff_t>(k);
}

// ---------------------------------------------------------------- integers

bool IntReader::open(PyObject* o) {
  if (!check_kind(o)) return false;
  if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) return open_items(o);
  if (const int opened = open_container(o, false); opened != 0) return opened > 0;
  return open_iterator(o);
}

ptrdiff_t IntReader::next(std::span<int64_t> out) {
  if (!between_blocks()) return -1;
  size_t k = 0;
  switch (mode_) {
    case Mode::Items:
      for (; k < out.size() && pos_ < count_; ++k, ++pos_) {
        PyObject* item = item_at(pos_);
        if (PyLong_CheckExact(item)) [[likely]] {
          if (!load_int(item, &out[k])) return -1;
          continue;
        }
        // Its __index__ may run Python code that changes the list being
        // read: the item is held while it converts, and the list read again.
        Py_INCREF(item);
        const bool ok = load_int(item, &out[k]);
        Py_DECREF(item);
        if (!ok) return -1;
        refresh();
      }
      return static_cast<ptrdiff_t>(k);
    case Mode::Iterator:
      for (; k < out.size(); ++k) {
        PyObject* item = next_from_iterator();
        if (item == nullptr) {
          if (PyErr_Occurred()) return -1;
          break;
        }
        if (!load_int(item, &out[k])) return -1;
      }
      return static_cast<ptrdiff_t>(k);
    case Mode::Integers:
      switch (width_) {
        case 1: return is_signed_ ? next_integers<int8_t>(out) : next_integers<uint8_t>(out);
        case 2: return is_signed_ ? next_integers<int16_t>(out) : next_integers<uint16_t>(out);
        case 4: return is_signed_ ? next_integers<int32_t>(out) : next_integers<uint32_t>(out);
        default: return is_signed_ ? next_integers<int64_t>(out) : next_integers<uint64_t>(out);
      }
    case Mode::Ucs4:
    case Mode::Spans: break;
  }
  return 0;
}

template <class T>
ptrdiff_t IntReader::next_integers(std::span<int64_t> out) {
  size_t k = 0;
  for (; k < out.size() && pos_ < count_; ++k, ++pos_) {
    T v;
    std::memcpy(&v, row_at(pos_), sizeof v);
    if constexpr (std::is_same_v<T, uint64_t>) {
      if (v > static_cast<uint64_t>(INT64_MAX)) [[unlikely]] {
        // Beyond 64 signed bits: the item as iteration gives it, and its error.
        PyObject* item = item_from_protocol();
        if (item == nullptr || !load_int(item, &out[k])) return -1;
        continue;
      }
    }
    out[k] = static_cast<int64_t>(v);
  }
  return static_cast<ptrdiff_t>(k);
}

// ---------------------------------------------------------------- results

ResultList::ResultList(size_t expected, bool raw_ints) : list_(PyList_New(static_cast<Py_ssize_t>(expected))) {
  if (list_ == nullptr) return;
  PyObject_GC_UnTrack(list_);
  if (raw_ints) {
    raw_ = true;
    capacity_ = expected;
    Py_SET_SIZE(list_, 0);  // the slots stay allocated; the list holds no object yet
  }
}

bool ResultList::grow_raw() {
  const size_t more = std::max(2 * capacity_, kBlockRows);
  PyObject* bigger = PyList_New(static_cast<Py_ssize_t>(more));
  if (bigger == nullptr) return false;
  PyObject_GC_UnTrack(bigger);
  Py_SET_SIZE(bigger, 0);
  if (filled_ > 0)
    std::memcpy(reinterpret_cast<PyListObject*>(bigger)->ob_item, raw_slots(), filled_ * sizeof(PyObject*));
  Py_SETREF(list_, bigger);  // of size 0: frees its slots only
  capacity_ = more;
  return true;
}

bool ResultList::make_ints() {
  PyObject** slots = raw_slots();
  raw_ = false;
  // A block of ints at a time, with a check for signals after each: this pass
  // alone takes a second at 3*10^7 rows. Slots from `made` on still hold raw
  // values, outside the list's size, so a stop at any point frees only ints.
  size_t made = 0;
  while (made < filled_) {
    const size_t end = std::min(filled_, made + kBlockRows);
    for (; made < end; ++made) {
      PyObject* item = int_to_py(static_cast<int64_t>(reinterpret_cast<uintptr_t>(slots[made])));
      if (item == nullptr) break;
      slots[made] = item;
    }
    Py_SET_SIZE(list_, static_cast<Py_ssize_t>(made));
    if (made < end || (made < filled_ && PyErr_CheckSignals() < 0)) {
      filled_ = made;
      return false;
    }
  }
  // The list now holds the rows made; slots past them are free for put().
  return true;
}

bool ResultList::append(PyObject* item) {
  const int status = PyList_Append(list_, item);
  Py_DECREF(item);
  if (status < 0) return false;
  ++filled_;
  return true;
}

PyObject* ResultList::take() {
  if (raw_ && !make_ints()) return nullptr;
  // A signal that came during the last block stops the call here, not once
  // it has returned.
  if (PyErr_CheckSignals() < 0) return nullptr;
  // Fewer rows than slots (the list read changed size): the empty slots are
  // dropped without walking them; the spare room goes when the list next
  // changes size, or with it.
  if (static_cast<Py_ssize_t>(filled_) < PyList_GET_SIZE(list_)) Py_SET_SIZE(list_, static_cast<Py_ssize_t>(filled_));
  if (!PyObject_GC_IsTracked(list_)) PyObject_GC_Track(list_);
  return std::exchange(list_, nullptr);
}

// ---------------------------------------------------------------- from_array

bool Arg<const Components&>::load(PyObject* o) {
  IntReader items;
  if (!items.open(o)) return false;
  std::vector<int64_t> block = block_for(items);
  for (;;) {
    const ptrdiff_t n = items.next(block);
    if (n <= 0) return n == 0;
    for (ptrdiff_t i = 0; i < n; ++i, ++v.count)
      if (v.count < v.items.size()) v.items[v.count] = block[static_cast<size_t>(i)];
  }
}

}  // namespace varnel::py
