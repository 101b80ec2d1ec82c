#include "python/columns_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "python/binding.h"
#include "python/column_type.h"
#include "text/ucs4.h"

namespace varnel::py {

using col::IntChunk;
using col::IntInput;
using col::TextChunk;
using col::TextInput;
using col::TextLayout;
using col::TimeScale;

InputHold::~InputHold() {
  for (ArrowArray& a : arrays_)
    if (a.release != nullptr) a.release(&a);
  for (Py_buffer& v : views_)
    if (v.obj != nullptr) PyBuffer_Release(&v);
  for (PyObject* o : objects_) Py_DECREF(o);
}

namespace {

const char* type_name(PyObject* o) { return Py_TYPE(o)->tp_name; }

// A missing value in a Python container: None, a float NaN (pandas' object
// columns), pandas.NA or pandas.NaT.
bool is_missing(PyObject* o) {
  if (o == Py_None) return true;
  if (PyFloat_CheckExact(o)) return std::isnan(PyFloat_AS_DOUBLE(o));
  const char* name = type_name(o);
  return std::strcmp(name, "NAType") == 0 || std::strcmp(name, "NaTType") == 0 ||
         std::strcmp(name, "pandas._libs.missing.NAType") == 0 ||
         std::strcmp(name, "pandas._libs.tslibs.nattype.NaTType") == 0;
}

// Bits for rows that are present; grown as rows are read.
void set_validity(std::vector<uint8_t>& bits, size_t n, size_t row, bool valid) {
  if (bits.empty()) {
    if (valid) return;
    bits.assign((n + 7) / 8, 0xFF);
  }
  if (!valid) bits[row >> 3] &= static_cast<uint8_t>(~(1u << (row & 7)));
}

// A list read under the lock takes a while (0.3 s at 10^7 texts): signals
// are checked every so many rows, so Ctrl-C stops it too, and its buffers
// are filled as it goes, not zeroed first (80 MB at 10^7 rows, a stretch
// with no check).
constexpr size_t kRowsBetweenChecks = size_t{1} << 16;

// False when a handler raised.
bool between_rows(size_t i) { return i % kRowsBetweenChecks != 0 || i == 0 || PyErr_CheckSignals() == 0; }

// ---------------------------------------------------------------- sequences

bool ints_from_sequence(PyObject* seq, const char* arg, bool times, IntInput& out, InputHold& hold) {
  const size_t n = static_cast<size_t>(PySequence_Fast_GET_SIZE(seq));
  std::vector<int64_t>& values = hold.new_ints();
  std::vector<uint8_t>& bits = hold.new_bits();
  values.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (!between_rows(i)) return false;
    if (i == values.size()) values.resize(std::min(n, i + kRowsBetweenChecks));
    // An item's __index__ (or a signal handler) may run Python code that changes the list: check the size each time.
    if (static_cast<size_t>(PySequence_Fast_GET_SIZE(seq)) != n) {
      PyErr_Format(PyExc_RuntimeError, "argument '%s': the sequence changed size while it was read", arg);
      return false;
    }
    PyObject* item = PySequence_Fast_GET_ITEM(seq, static_cast<Py_ssize_t>(i));
    if (is_missing(item)) {
      values[i] = 0;
      set_validity(bits, n, i, false);
      continue;
    }
    if (times && time_type != nullptr && Py_TYPE(item) == time_type) {
      values[i] = reinterpret_cast<TimeObject*>(item)->value.utc_ms;
      continue;
    }
    if (!PyLong_Check(item) && !PyIndex_Check(item)) {
      PyErr_Format(PyExc_TypeError, "argument '%s': item %zu: '%s' object cannot be cast as 'int'", arg, i,
                   type_name(item));
      return false;
    }
    Py_INCREF(item);
    const bool ok = load_int(item, &values[i]);
    Py_DECREF(item);
    if (!ok) {
      prefix_argument_error(arg);
      return false;
    }
  }
  IntChunk c;
  c.values = values.data();
  c.validity = bits.empty() ? nullptr : bits.data();
  c.length = n;
  out.add(c);
  return true;
}

bool texts_from_sequence(PyObject* seq, const char* arg, TextInput& out, InputHold& hold) {
  const size_t n = static_cast<size_t>(PySequence_Fast_GET_SIZE(seq));
  PyObject** items = PySequence_Fast_ITEMS(seq);
  // A signal handler may change the list at a check: it must keep its size,
  // its items are read again, and the second pass takes each as it is then.
  auto check = [&](size_t i) {
    if (!between_rows(i)) return false;
    if (static_cast<size_t>(PySequence_Fast_GET_SIZE(seq)) != n) {
      PyErr_Format(PyExc_RuntimeError, "argument '%s': the sequence changed size while it was read", arg);
      return false;
    }
    items = PySequence_Fast_ITEMS(seq);
    return true;
  };
  auto not_text = [&](size_t i, PyObject* item) {
    PyErr_Format(PyExc_TypeError, "argument '%s': item %zu: '%s' object cannot be cast as 'str'", arg, i,
                 type_name(item));
    return false;
  };
  // First the sizes, then one copy.
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!check(i)) return false;
    PyObject* item = items[i];
    if (PyUnicode_Check(item)) {
      std::string_view s;
      if (!load_text(item, &s)) return false;
      total += s.size();
    } else if (!is_missing(item)) {
      return not_text(i, item);
    }
  }
  std::string& bytes = hold.new_bytes();
  std::vector<int64_t>& offsets = hold.new_ints();
  std::vector<uint8_t>& bits = hold.new_bits();
  bytes.reserve(total);
  offsets.reserve(n + 1);
  for (size_t i = 0; i < n; ++i) {
    if (!check(i)) return false;
    offsets.push_back(static_cast<int64_t>(bytes.size()));
    PyObject* item = items[i];
    if (!PyUnicode_Check(item)) {
      if (!is_missing(item)) return not_text(i, item);
      set_validity(bits, n, i, false);
      continue;
    }
    std::string_view s;
    if (!load_text(item, &s)) return false;
    if (s.size() > total - bytes.size()) {
      PyErr_Format(PyExc_RuntimeError, "argument '%s': the sequence changed while it was read", arg);
      return false;
    }
    bytes.append(s);
  }
  offsets.push_back(static_cast<int64_t>(bytes.size()));
  TextChunk c;
  c.layout = TextLayout::Offsets64;
  c.offsets = offsets.data();
  c.data = bytes.data();
  c.validity = bits.empty() ? nullptr : bits.data();
  c.length = n;
  out.add(c);
  return true;
}

// ---------------------------------------------------------------- Arrow

// What an Arrow format string holds, for the kinds read here.
struct ArrowKind {
  enum Tag { Int64, Timestamp, String, LargeString, StringView, Null, Other } tag = Other;
  TimeScale scale{};
};

ArrowKind arrow_kind(const char* format) {
  const std::string_view f(format != nullptr ? format : "");
  if (f == "l") return {ArrowKind::Int64};
  if (f == "u") return {ArrowKind::String};
  if (f == "U") return {ArrowKind::LargeString};
  if (f == "vu") return {ArrowKind::StringView};
  if (f == "n") return {ArrowKind::Null};
  if (f.size() >= 4 && f.substr(0, 2) == "ts" && f[3] == ':') {
    switch (f[2]) {
      case 's': return {ArrowKind::Timestamp, {1000, 1}};
      case 'm': return {ArrowKind::Timestamp, {1, 1}};
      case 'u': return {ArrowKind::Timestamp, {1, 1000}};
      case 'n': return {ArrowKind::Timestamp, {1, 1000000}};
      default: break;
    }
  }
  return {};
}

bool add_arrow_chunk(const ArrowKind& kind, const ArrowArray& a, const char* arg, const char* format, bool want_text,
                     bool times, IntInput* ints, TextInput* texts) {
  const size_t n = static_cast<size_t>(a.length);
  const uint8_t* validity = a.null_count != 0 && a.n_buffers > 0 ? static_cast<const uint8_t*>(a.buffers[0]) : nullptr;
  if (kind.tag == ArrowKind::Null) {
    if (want_text) {
      TextChunk c;
      c.length = n;
      texts->add(c);
    } else {
      IntChunk c;
      c.length = n;
      ints->add(c);
    }
    return true;
  }
  const bool is_text = kind.tag == ArrowKind::String || kind.tag == ArrowKind::LargeString ||
                       kind.tag == ArrowKind::StringView;
  const bool is_int = kind.tag == ArrowKind::Int64 || (kind.tag == ArrowKind::Timestamp && times);
  if (want_text ? !is_text : !is_int) {
    PyErr_Format(PyExc_TypeError, "argument '%s': an Arrow column of format '%s' cannot be read as %s", arg, format,
                 want_text ? "text" : times ? "times" : "integers");
    return false;
  }
  if (want_text) {
    TextChunk c;
    c.offset = a.offset;
    c.validity = validity;
    c.length = n;
    if (kind.tag == ArrowKind::StringView) {
      c.layout = TextLayout::Views;
      c.offsets = a.buffers[1];
      c.buffers = reinterpret_cast<const char* const*>(a.buffers + 2);
    } else {
      c.layout = kind.tag == ArrowKind::String ? TextLayout::Offsets32 : TextLayout::Offsets64;
      c.offsets = a.buffers[1];
      c.data = static_cast<const char*>(a.buffers[2]);
      if (c.data == nullptr) c.data = "";
    }
    texts->add(c);
  } else {
    IntChunk c;
    c.values = static_cast<const int64_t*>(a.buffers[1]) + a.offset;
    c.validity = validity;
    c.validity_offset = a.offset;
    c.length = n;
    c.scale = kind.scale;
    ints->add(c);
  }
  return true;
}

// Moves the struct out of its capsule (the capsule's destructor then finds
// nothing to release).
template <class T>
T* capsule_struct(PyObject* capsule, const char* name) {
  return static_cast<T*>(PyCapsule_GetPointer(capsule, name));
}

bool load_arrow_stream(PyObject* obj, const char* arg, bool want_text, bool times, IntInput* ints, TextInput* texts,
                       InputHold& hold) {
  PyObject* capsule = PyObject_CallMethod(obj, "__arrow_c_stream__", nullptr);
  if (capsule == nullptr) return false;
  ArrowArrayStream* in = capsule_struct<ArrowArrayStream>(capsule, arrow::kStreamCapsule);
  if (in == nullptr) {
    Py_DECREF(capsule);
    return false;
  }
  ArrowArrayStream stream = *in;
  in->release = nullptr;
  Py_DECREF(capsule);

  ArrowSchema schema{};
  bool ok = stream.get_schema(&stream, &schema) == 0;
  if (!ok) {
    const char* why = stream.get_last_error(&stream);
    PyErr_Format(PyExc_ValueError, "argument '%s': the Arrow stream gave no schema: %s", arg, why ? why : "");
  }
  const std::string format = ok && schema.format ? schema.format : "";
  const bool dictionary = ok && schema.dictionary != nullptr;
  if (ok && schema.release != nullptr) schema.release(&schema);
  const ArrowKind kind = arrow_kind(format.c_str());
  if (ok && dictionary) {
    PyErr_Format(PyExc_TypeError, "argument '%s': dictionary-encoded Arrow columns are not read; decode them first",
                 arg);
    ok = false;
  }
  while (ok) {
    ArrowArray& a = hold.new_array();
    if (stream.get_next(&stream, &a) != 0) {
      a.release = nullptr;
      const char* why = stream.get_last_error(&stream);
      PyErr_Format(PyExc_ValueError, "argument '%s': the Arrow stream failed: %s", arg, why ? why : "");
      ok = false;
      break;
    }
    if (a.release == nullptr) break;  // the end of the stream
    ok = add_arrow_chunk(kind, a, arg, format.c_str(), want_text, times, ints, texts);
  }
  stream.release(&stream);
  return ok;
}

bool load_arrow_array(PyObject* obj, const char* arg, bool want_text, bool times, IntInput* ints, TextInput* texts,
                      InputHold& hold) {
  PyObject* pair = PyObject_CallMethod(obj, "__arrow_c_array__", nullptr);
  if (pair == nullptr) return false;
  if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2) {
    Py_DECREF(pair);
    PyErr_Format(PyExc_TypeError, "argument '%s': __arrow_c_array__ gave no (schema, array) pair", arg);
    return false;
  }
  ArrowSchema* s = capsule_struct<ArrowSchema>(PyTuple_GET_ITEM(pair, 0), arrow::kSchemaCapsule);
  ArrowArray* a = s != nullptr ? capsule_struct<ArrowArray>(PyTuple_GET_ITEM(pair, 1), arrow::kArrayCapsule) : nullptr;
  if (a == nullptr) {
    Py_DECREF(pair);
    return false;
  }
  const std::string format = s->format ? s->format : "";
  const bool dictionary = s->dictionary != nullptr;
  ArrowArray& array = hold.new_array();
  array = *a;
  a->release = nullptr;
  Py_DECREF(pair);  // the schema capsule releases the schema
  if (dictionary) {
    PyErr_Format(PyExc_TypeError, "argument '%s': dictionary-encoded Arrow columns are not read; decode them first",
                 arg);
    return false;
  }
  return add_arrow_chunk(arrow_kind(format.c_str()), array, arg, format.c_str(), want_text, times, ints, texts);
}

// ---------------------------------------------------------------- NumPy

// "<M8[us]" -> the scale of microseconds; false for units without a fixed length.
bool datetime_scale(std::string_view unit, TimeScale* out) {
  static const struct {
    std::string_view name;
    TimeScale scale;
  } kUnits[] = {{"W", {604800000, 1}}, {"D", {86400000, 1}}, {"h", {3600000, 1}}, {"m", {60000, 1}},
                {"s", {1000, 1}},      {"ms", {1, 1}},       {"us", {1, 1000}},   {"ns", {1, 1000000}},
                {"ps", {1, 1000000000}}};
  for (const auto& u : kUnits)
    if (u.name == unit) return *out = u.scale, true;
  return false;
}

}  // namespace

int read_array_interface(PyObject* obj, const char* arg, ArrayInfo& info, InputHold& hold) {
  PyObject* iface = PyObject_GetAttrString(obj, "__array_interface__");
  if (iface == nullptr) {
    PyErr_Clear();
    return 0;
  }
  hold.keep(iface);
  Py_DECREF(iface);
  if (!PyDict_Check(iface)) return 0;
  PyObject* shape = PyDict_GetItemString(iface, "shape");
  PyObject* typestr = PyDict_GetItemString(iface, "typestr");
  PyObject* data = PyDict_GetItemString(iface, "data");
  PyObject* strides = PyDict_GetItemString(iface, "strides");
  if (shape == nullptr || typestr == nullptr || !PyTuple_Check(shape) || !PyUnicode_Check(typestr)) return 0;
  if (PyTuple_GET_SIZE(shape) != 1) {
    PyErr_Format(PyExc_TypeError, "argument '%s': a column must have one dimension, not %zd", arg,
                 PyTuple_GET_SIZE(shape));
    return -1;
  }
  if (PyDict_GetItemString(iface, "mask") != nullptr && PyDict_GetItemString(iface, "mask") != Py_None) {
    PyErr_Format(PyExc_TypeError, "argument '%s': masked arrays are not read", arg);
    return -1;
  }
  const Py_ssize_t n = PyLong_AsSsize_t(PyTuple_GET_ITEM(shape, 0));
  if (n < 0) return PyErr_Occurred() ? -1 : 0;
  info.length = static_cast<size_t>(n);
  std::string_view ts;
  if (!load_text(typestr, &ts)) return -1;
  info.typestr = std::string(ts);
  // The item size: the digits after the kind letter.
  size_t itemsize = 0;
  for (size_t k = 2; k < ts.size() && ts[k] >= '0' && ts[k] <= '9'; ++k) itemsize = itemsize * 10 + (ts[k] - '0');
  // NumPy counts 'U' items in characters of four bytes.
  if (ts.size() > 1 && ts[1] == 'U') itemsize *= 4;
  // Object arrays ("|O") hold pointers.
  if (ts.size() > 1 && ts[1] == 'O' && itemsize == 0) itemsize = sizeof(PyObject*);
  info.itemsize = itemsize;
  if (data != nullptr && PyTuple_Check(data) && PyTuple_GET_SIZE(data) >= 1) {
    info.data = static_cast<const char*>(PyLong_AsVoidPtr(PyTuple_GET_ITEM(data, 0)));
    if (info.data == nullptr && PyErr_Occurred()) return -1;
  } else {
    // The data is the object's own buffer.
    Py_buffer& view = hold.new_view();
    if (PyObject_GetBuffer(obj, &view, PyBUF_RECORDS_RO) < 0) {
      view.obj = nullptr;
      return -1;
    }
    info.data = static_cast<const char*>(view.buf);
  }
  info.stride = static_cast<ptrdiff_t>(itemsize);
  if (strides != nullptr && strides != Py_None) {
    if (!PyTuple_Check(strides) || PyTuple_GET_SIZE(strides) != 1) return 0;
    info.stride = PyLong_AsSsize_t(PyTuple_GET_ITEM(strides, 0));
    if (info.stride == -1 && PyErr_Occurred()) return -1;
  }
  return 1;
}

namespace {

bool little_endian(char order) { return order == '<' || order == '|' || order == '='; }

int load_numpy(PyObject* obj, const char* arg, bool want_text, bool times, IntInput* ints, TextInput* texts,
               InputHold& hold) {
  ArrayInfo info;
  const int read = read_array_interface(obj, arg, info, hold);
  if (read <= 0) return read;
  const std::string& t = info.typestr;
  if (t == "|O") return 0;  // object arrays are read as sequences
  if (t.size() < 3 || !little_endian(t[0])) {
    PyErr_Format(PyExc_TypeError, "argument '%s': arrays of type '%s' are not read", arg, t.c_str());
    return -1;
  }
  const char kind = t[1];
  hold.keep(obj);
  if (!want_text && (kind == 'i' && info.itemsize == 8)) {
    if (info.stride % 8 != 0) {
      PyErr_Format(PyExc_TypeError, "argument '%s': unaligned int64 arrays are not read", arg);
      return -1;
    }
    IntChunk c;
    c.values = reinterpret_cast<const int64_t*>(info.data);
    c.stride = info.stride / 8;
    c.length = info.length;
    ints->add(c);
    return 1;
  }
  if (!want_text && times && kind == 'M' && info.itemsize == 8) {
    const size_t open = t.find('['), close = t.find(']');
    TimeScale scale;
    if (open == std::string::npos || close == std::string::npos ||
        !datetime_scale(std::string_view(t).substr(open + 1, close - open - 1), &scale) || info.stride % 8 != 0) {
      PyErr_Format(PyExc_TypeError, "argument '%s': datetime64 arrays of type '%s' are not read", arg, t.c_str());
      return -1;
    }
    IntChunk c;
    c.values = reinterpret_cast<const int64_t*>(info.data);
    c.stride = info.stride / 8;
    c.length = info.length;
    c.scale = scale;
    c.nat_is_null = true;
    ints->add(c);
    return 1;
  }
  if (want_text && kind == 'S') {
    TextChunk c;
    c.layout = TextLayout::Fixed;
    c.data = info.data;
    c.width = info.itemsize;
    c.stride = info.stride;
    c.length = info.length;
    texts->add(c);
    return 1;
  }
  if (want_text && kind == 'U') {
    // Four bytes per character: copied once as UTF-8.
    std::string& bytes = hold.new_bytes();
    std::vector<int64_t>& offsets = hold.new_ints();
    offsets.reserve(info.length + 1);
    const size_t chars = info.itemsize / 4;
    std::string row(4 * chars, '\0');
    for (size_t i = 0; i < info.length; ++i) {
      if (!between_rows(i)) return -1;
      offsets.push_back(static_cast<int64_t>(bytes.size()));
      bool invalid = false;  // written as U+FFFD
      bytes.append(row.data(), ucs4_to_utf8(info.data + static_cast<ptrdiff_t>(i) * info.stride, chars, row.data(),
                                            &invalid));
    }
    offsets.push_back(static_cast<int64_t>(bytes.size()));
    TextChunk c;
    c.layout = TextLayout::Offsets64;
    c.offsets = offsets.data();
    c.data = bytes.data();
    c.length = info.length;
    texts->add(c);
    return 1;
  }
  PyErr_Format(PyExc_TypeError, "argument '%s': arrays of type '%s' cannot be read as %s", arg, t.c_str(),
               want_text ? "text" : times ? "times" : "integers");
  return -1;
}

// ---------------------------------------------------------------- buffers

int load_buffer(PyObject* obj, const char* arg, IntInput* ints, InputHold& hold) {
  if (!PyObject_CheckBuffer(obj)) return 0;
  Py_buffer& view = hold.new_view();
  if (PyObject_GetBuffer(obj, &view, PyBUF_RECORDS_RO) < 0) {
    view.obj = nullptr;
    return -1;
  }
  const std::string_view format = view.format != nullptr ? view.format : "B";
  if (format == "O") return 0;  // Python objects: read as a sequence
  const bool int64 = view.itemsize == 8 && (format == "q" || format == "<q" || format == "=q" || format == "@q" ||
                                            format == "l" || format == "<l" || format == "=l" || format == "@l");
  if (view.ndim != 1 || !int64 || view.strides == nullptr || view.strides[0] % 8 != 0) {
    PyErr_Format(PyExc_TypeError, "argument '%s': a buffer of format '%s' is not a one-dimensional int64 column",
                 arg, std::string(format).c_str());
    return -1;
  }
  IntChunk c;
  c.values = static_cast<const int64_t*>(view.buf);
  c.stride = view.strides[0] / 8;
  c.length = static_cast<size_t>(view.shape[0]);
  ints->add(c);
  return 1;
}

// ---------------------------------------------------------------- our own columns

int load_own_column(PyObject* obj, const char* arg, bool want_text, bool times, IntInput* ints, TextInput* texts,
                    InputHold& hold) {
  const col::ColumnRef* ref = column_ref_of(obj);
  if (ref == nullptr) return 0;
  const col::ColumnData& c = **ref;
  const bool fits = want_text ? c.kind == col::ColumnKind::Text
                              : c.kind == col::ColumnKind::Int || (times && c.kind == col::ColumnKind::Time);
  if (!fits) {
    PyErr_Format(PyExc_TypeError, "argument '%s': a %s column cannot be read as %s", arg, kind_name(c.kind),
                 want_text ? "text" : times ? "times" : "integers");
    return -1;
  }
  hold.keep(*ref);
  const uint8_t* validity = c.validity.empty() ? nullptr : c.validity.as<uint8_t>();
  if (want_text) {
    TextChunk t;
    t.layout = c.large_offsets ? TextLayout::Offsets64 : TextLayout::Offsets32;
    t.offsets = c.values.as();
    t.data = c.data.as<char>();
    t.validity = validity;
    t.length = c.length;
    texts->add(t);
  } else {
    IntChunk i;
    i.values = c.values.as<int64_t>();
    i.validity = validity;
    i.length = c.length;
    ints->add(i);
  }
  return 1;
}

// ---------------------------------------------------------------- dispatch

bool has_attr(PyObject* obj, const char* name) {
  PyObject* a = PyObject_GetAttrString(obj, name);
  if (a == nullptr) {
    PyErr_Clear();
    return false;
  }
  Py_DECREF(a);
  return true;
}

// 1 when obj's type is pandas', 0 when not, -1 with the exception set when
// its module could not be read.
int from_pandas_module(PyObject* obj) {
  std::string module;
  if (!type_module(Py_TYPE(obj), &module)) return -1;
  return module == "pandas" || module.starts_with("pandas.");
}

bool load_any(PyObject* obj, const char* arg, bool want_text, bool times, IntInput* ints, TextInput* texts,
              InputHold& hold, int depth = 0);

// pandas objects without an Arrow export (an Index), or whose export failed
// (no pyarrow): their NumPy form, with a zone-aware time column first brought
// to UTC without its zone.
bool load_pandas_fallback(PyObject* obj, const char* arg, bool want_text, bool times, IntInput* ints, TextInput* texts,
                          InputHold& hold, int depth) {
  PyObject* target = obj;
  Py_INCREF(target);
  PyObject* dtype = PyObject_GetAttrString(obj, "dtype");
  PyObject* tz = dtype != nullptr ? PyObject_GetAttrString(dtype, "tz") : nullptr;
  PyErr_Clear();
  if (tz != nullptr && tz != Py_None) {
    PyObject* accessor = has_attr(obj, "dt") ? PyObject_GetAttrString(obj, "dt") : (Py_INCREF(obj), obj);
    PyObject* naive = accessor ? PyObject_CallMethod(accessor, "tz_convert", "O", Py_None) : nullptr;
    Py_XDECREF(accessor);
    if (naive == nullptr) {
      Py_XDECREF(tz);
      Py_XDECREF(dtype);
      Py_DECREF(target);
      return false;
    }
    Py_DECREF(target);
    target = naive;
  }
  Py_XDECREF(tz);
  Py_XDECREF(dtype);
  PyObject* array = PyObject_CallMethod(target, "to_numpy", nullptr);
  Py_DECREF(target);
  if (array == nullptr) return false;
  const bool ok = load_any(array, arg, want_text, times, ints, texts, hold, depth + 1);
  Py_DECREF(array);
  return ok;
}

bool load_any(PyObject* obj, const char* arg, bool want_text, bool times, IntInput* ints, TextInput* texts,
              InputHold& hold, int depth) {
  if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj)) {
#ifdef Py_GIL_DISABLED
    // Without the lock another thread may change a list while it is read: read
    // a tuple of its items, taken as tuple(list) takes it.
    if (PyList_CheckExact(obj)) {
      PyObject* items = PySequence_Tuple(obj);
      if (items == nullptr) return false;
      hold.keep(items);
      Py_DECREF(items);
      obj = items;
    }
#endif
    return want_text ? texts_from_sequence(obj, arg, *texts, hold) : ints_from_sequence(obj, arg, times, *ints, hold);
  }
  if (PyUnicode_Check(obj) || PyBytes_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "argument '%s': a %s cannot be taken as a column", arg, type_name(obj));
    return false;
  }
  if (int r = load_own_column(obj, arg, want_text, times, ints, texts, hold); r != 0) return r > 0;

  const int pandas_type = depth == 0 ? from_pandas_module(obj) : 0;
  if (pandas_type < 0) return false;
  const bool pandas = pandas_type > 0;
  if (has_attr(obj, "__arrow_c_stream__")) {
    if (load_arrow_stream(obj, arg, want_text, times, ints, texts, hold)) return true;
    if (!pandas || PyErr_ExceptionMatches(PyExc_TypeError)) return false;
    PyErr_Clear();  // pandas without pyarrow: through NumPy, from no chunk read so far
    if (ints != nullptr) *ints = IntInput{};
    if (texts != nullptr) *texts = TextInput{};
    return load_pandas_fallback(obj, arg, want_text, times, ints, texts, hold, depth);
  }
  if (has_attr(obj, "__arrow_c_array__")) return load_arrow_array(obj, arg, want_text, times, ints, texts, hold);
  if (pandas) return load_pandas_fallback(obj, arg, want_text, times, ints, texts, hold, depth);
  if (int r = load_numpy(obj, arg, want_text, times, ints, texts, hold); r != 0) return r > 0;
  if (!want_text) {
    if (int r = load_buffer(obj, arg, ints, hold); r != 0) return r > 0;
  }
  if (PySequence_Check(obj)) {
    PyObject* seq = PySequence_Fast(obj, "the column cannot be iterated");
    if (seq == nullptr) return false;
    hold.keep(seq);
    Py_DECREF(seq);
    return want_text ? texts_from_sequence(seq, arg, *texts, hold) : ints_from_sequence(seq, arg, times, *ints, hold);
  }
  PyErr_Format(PyExc_TypeError, "argument '%s': '%s' object cannot be read as a column", arg,
               reinterpret_cast<PyTypeObject*>(Py_TYPE(obj))->tp_name);
  return false;
}

}  // namespace

bool load_int_column(PyObject* obj, const char* arg, bool times, IntInput& out, InputHold& hold) {
  return load_any(obj, arg, false, times, &out, nullptr, hold);
}

bool load_text_column(PyObject* obj, const char* arg, TextInput& out, InputHold& hold) {
  return load_any(obj, arg, true, false, nullptr, &out, hold);
}

bool is_scalar(PyObject* obj) {
  // NumPy's integer scalars have __index__ and are no sequences; its arrays are sequences.
  return PyLong_Check(obj) || (time_type != nullptr && Py_TYPE(obj) == time_type) ||
         (!PySequence_Check(obj) && PyIndex_Check(obj));
}

}  // namespace varnel::py
