#include "python/columns_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "python/arrow_import.h"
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

bool check_not_torn(const InputHold& hold, const char* arg) {
  if (!hold.torn.load()) return true;
  PyErr_Format(PyExc_ValueError,
               "argument '%s': the column's offsets or views were changed by another thread while it was read", arg);
  return false;
}

InputHold::~InputHold() {
  for (ArrowArray& a : arrays_) release_arrow(a);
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

bool changed_size(const char* arg) {
  PyErr_Format(PyExc_RuntimeError, "argument '%s': the sequence changed size while it was read", arg);
  return false;
}

bool ints_from_sequence(PyObject* seq, const char* arg, bool times, IntInput& out, InputHold& hold) {
  const size_t n = static_cast<size_t>(PySequence_Fast_GET_SIZE(seq));
  std::vector<int64_t>& values = hold.new_ints();
  std::vector<uint8_t>& bits = hold.new_bits();
  values.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (!between_rows(i)) return false;
    if (i == values.size()) values.resize(std::min(n, i + kRowsBetweenChecks));
    // An item's __index__ (or a signal handler) may run Python code that
    // changes the list: check the size each time.
    if (static_cast<size_t>(PySequence_Fast_GET_SIZE(seq)) != n) return changed_size(arg);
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
  c.data = reinterpret_cast<const char*>(values.data());
  c.validity = bits.empty() ? nullptr : bits.data();
  c.length = n;
  out.add(c);
  return true;
}

bool texts_from_sequence(PyObject* seq, const char* arg, TextInput& out, InputHold& hold) {
  const size_t n = static_cast<size_t>(PySequence_Fast_GET_SIZE(seq));
  PyObject** items = PySequence_Fast_ITEMS(seq);
  // A signal handler may change the list at a check: it must keep its size,
  // its items are read again, and the second pass takes each as it is then,
  // copying each text only into the room measured for it.
  auto check = [&](size_t i) {
    if (!between_rows(i)) return false;
    if (static_cast<size_t>(PySequence_Fast_GET_SIZE(seq)) != n) return changed_size(arg);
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
  c.last = static_cast<int64_t>(bytes.size());
  out.add(c);
  return true;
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
  // The item size: the digits after the kind letter, at most NumPy's own
  // limit (a hand-made interface may claim anything).
  constexpr size_t kMostItemBytes = INT32_MAX;
  size_t itemsize = 0;
  size_t k = 2;
  for (; k < ts.size() && ts[k] >= '0' && ts[k] <= '9'; ++k) {
    itemsize = itemsize * 10 + static_cast<size_t>(ts[k] - '0');
    if (itemsize > kMostItemBytes) break;
  }
  // Digits and nothing after them but a datetime unit ("<M8[ms]").
  const bool sized = k > 2 && itemsize <= kMostItemBytes && (k == ts.size() || ts[k] == '[');
  if (!sized && ts != "|O") {
    PyErr_Format(PyExc_TypeError, "argument '%s': arrays of type '%s' are not read", arg, info.typestr.c_str());
    return -1;
  }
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
  if (info.data == nullptr && info.length > 0) {
    PyErr_Format(PyExc_TypeError, "argument '%s': an array interface without a data pointer", arg);
    return -1;
  }
  return 1;
}

namespace {

bool little_endian(char order) { return order == '<' || order == '|' || order == '='; }

const char* wanted_as(const ColumnTarget& t) { return t.want_text ? "text" : t.times ? "times" : "integers"; }

// A NumPy 'U' array (four bytes per character) copied once as UTF-8. Each row
// is copied out of the array before it is converted: the conversion reads its
// characters twice (the ASCII test, then the narrowing), which on an array
// another thread writes could otherwise see two different rows.
bool add_ucs4_copy(const ArrayInfo& info, ColumnTarget& t, InputHold& hold) {
  std::string& bytes = hold.new_bytes();
  std::vector<int64_t>& offsets = hold.new_ints();
  offsets.reserve(info.length + 1);
  const size_t chars = info.itemsize / 4;
  std::string raw(4 * chars, '\0'), row(4 * chars, '\0');
  for (size_t i = 0; i < info.length; ++i) {
    if (!between_rows(i)) return false;
    offsets.push_back(static_cast<int64_t>(bytes.size()));
    std::memcpy(raw.data(), info.data + static_cast<ptrdiff_t>(i) * info.stride, raw.size());
    bool invalid = false;  // written as U+FFFD
    bytes.append(row.data(), ucs4_to_utf8(raw.data(), chars, row.data(), &invalid));
  }
  offsets.push_back(static_cast<int64_t>(bytes.size()));
  TextChunk c;
  c.layout = TextLayout::Offsets64;
  c.offsets = offsets.data();
  c.data = bytes.data();
  c.length = info.length;
  c.last = static_cast<int64_t>(bytes.size());
  t.texts->add(c);
  return true;
}

int load_numpy(PyObject* obj, ColumnTarget& t, InputHold& hold) {
  ArrayInfo info;
  const int read = read_array_interface(obj, t.arg, info, hold);
  if (read <= 0) return read;
  const std::string& ts = info.typestr;
  if (ts == "|O") return 0;  // object arrays are read as sequences
  if (ts.size() < 3 || !little_endian(ts[0])) {
    PyErr_Format(PyExc_TypeError, "argument '%s': arrays of type '%s' are not read", t.arg, ts.c_str());
    return -1;
  }
  const char kind = ts[1];
  hold.keep(obj);
  // int64 and datetime64 rows are loaded with memcpy: any stride, aligned or not.
  if (!t.want_text && (kind == 'i' && info.itemsize == 8)) {
    IntChunk c;
    c.data = info.data;
    c.stride = info.stride;
    c.length = info.length;
    t.ints->add(c);
    return 1;
  }
  if (!t.want_text && t.times && kind == 'M' && info.itemsize == 8) {
    const size_t open = ts.find('['), close = ts.find(']');
    TimeScale scale;
    if (open == std::string::npos || close == std::string::npos ||
        !datetime_scale(std::string_view(ts).substr(open + 1, close - open - 1), &scale)) {
      PyErr_Format(PyExc_TypeError, "argument '%s': datetime64 arrays of type '%s' are not read", t.arg, ts.c_str());
      return -1;
    }
    IntChunk c;
    c.data = info.data;
    c.stride = info.stride;
    c.length = info.length;
    c.scale = scale;
    c.nat_is_null = true;
    t.ints->add(c);
    return 1;
  }
  if (t.want_text && kind == 'S') {
    TextChunk c;
    c.layout = TextLayout::Fixed;
    c.data = info.data;
    c.width = info.itemsize;
    c.stride = info.stride;
    c.length = info.length;
    t.texts->add(c);
    return 1;
  }
  if (t.want_text && kind == 'U') return add_ucs4_copy(info, t, hold) ? 1 : -1;
  PyErr_Format(PyExc_TypeError, "argument '%s': arrays of type '%s' cannot be read as %s", t.arg, ts.c_str(),
               wanted_as(t));
  return -1;
}

// ---------------------------------------------------------------- masked arrays

// 1 when obj is a NumPy masked array (numpy.ma.MaskedArray or a subclass), 0
// when not, -1 with an exception set. Such an array exists only once numpy.ma
// has been imported, so nothing is imported to tell.
int is_masked_array(PyObject* obj, PyObject** ma_out) {
  PyObject* name = PyUnicode_FromString("numpy.ma");
  if (name == nullptr) return -1;
  PyObject* ma = PyImport_GetModule(name);
  Py_DECREF(name);
  if (ma == nullptr) return PyErr_Occurred() ? -1 : 0;
  PyObject* cls = PyObject_GetAttrString(ma, "MaskedArray");
  if (cls == nullptr) {
    Py_DECREF(ma);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    return 0;
  }
  const int r = PyObject_IsInstance(obj, cls);
  Py_DECREF(cls);
  if (r == 1) *ma_out = ma;
  else Py_DECREF(ma);
  return r;
}

bool load_any(PyObject* obj, ColumnTarget& t, InputHold& hold, int depth);

// A masked array read as its data with the masked rows null.
bool load_masked(PyObject* obj, PyObject* ma, ColumnTarget& t, InputHold& hold, int depth) {
  PyObject* mask = PyObject_CallMethod(ma, "getmaskarray", "O", obj);
  Py_DECREF(ma);
  if (mask == nullptr) return false;
  hold.keep(mask);
  Py_DECREF(mask);
  ArrayInfo m;
  const int read = read_array_interface(mask, t.arg, m, hold);
  if (read <= 0 || m.typestr != "|b1") {
    if (read == 0 || read == 1)
      PyErr_Format(PyExc_TypeError, "argument '%s': the mask of a masked array could not be read", t.arg);
    return false;
  }
  PyObject* data = PyObject_GetAttrString(obj, "data");
  if (data == nullptr) return false;
  hold.keep(data);
  Py_DECREF(data);
  const size_t before = t.want_text ? t.texts->chunks.size() : t.ints->chunks.size();
  if (!load_any(data, t, hold, depth + 1)) return false;
  const size_t after = t.want_text ? t.texts->chunks.size() : t.ints->chunks.size();
  if (after == before) return true;  // no rows
  // The chunk just read: its own bitmap (a sequence's Nones) and the mask, read once each.
  std::vector<uint8_t>& bits = hold.new_bits();
  bits.assign((m.length + 7) / 8, 0xFF);
  const auto combine = [&](auto& c, auto valid) {
    if (after != before + 1 || c.length != m.length) {
      PyErr_Format(PyExc_TypeError, "argument '%s': the mask of a masked array does not fit its data", t.arg);
      return false;
    }
    for (size_t i = 0; i < m.length; ++i) {
      if (!between_rows(i)) return false;
      if (m.data[static_cast<ptrdiff_t>(i) * m.stride] != 0 || !valid(c, i)) col::clear_bit(bits.data(), i);
    }
    return true;
  };
  if (t.want_text) {
    TextChunk& c = t.texts->chunks.back();
    if (c.offset != 0 || !combine(c, [](const TextChunk& x, size_t i) {
          return x.validity == nullptr || col::bit_is_set(x.validity, static_cast<int64_t>(i));
        }))
      return c.offset == 0 ? false : (PyErr_Format(PyExc_TypeError, "argument '%s': a masked array not read", t.arg), false);
    c.validity = bits.data();
  } else {
    IntChunk& c = t.ints->chunks.back();
    if (!combine(c, [](const IntChunk& x, size_t i) {
          return x.validity == nullptr || col::bit_is_set(x.validity, x.validity_offset + static_cast<int64_t>(i));
        }))
      return false;
    c.validity = bits.data();
    c.validity_offset = 0;
  }
  return true;
}

// ---------------------------------------------------------------- buffers

int load_buffer(PyObject* obj, ColumnTarget& t, InputHold& hold) {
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
  if (view.ndim != 1 || !int64 || view.strides == nullptr) {
    PyErr_Format(PyExc_TypeError, "argument '%s': a buffer of format '%s' is not a one-dimensional int64 column",
                 t.arg, std::string(format).c_str());
    return -1;
  }
  IntChunk c;
  c.data = static_cast<const char*>(view.buf);
  c.stride = view.strides[0];
  c.length = static_cast<size_t>(view.shape[0]);
  t.ints->add(c);
  return 1;
}

// ---------------------------------------------------------------- our own columns

int load_own_column(PyObject* obj, ColumnTarget& t, InputHold& hold) {
  const col::ColumnRef* ref = column_ref_of(obj);
  if (ref == nullptr) return 0;
  const col::ColumnData& c = **ref;
  const bool fits = t.want_text ? c.kind == col::ColumnKind::Text
                                : c.kind == col::ColumnKind::Int || (t.times && c.kind == col::ColumnKind::Time);
  if (!fits) {
    PyErr_Format(PyExc_TypeError, "argument '%s': a %s column cannot be read as %s", t.arg, kind_name(c.kind),
                 wanted_as(t));
    return -1;
  }
  hold.keep(*ref);
  const uint8_t* validity = c.validity.empty() ? nullptr : c.validity.as<uint8_t>();
  if (t.want_text) {
    TextChunk x;
    x.layout = c.large_offsets ? TextLayout::Offsets64 : TextLayout::Offsets32;
    x.offsets = c.values.as();
    x.data = c.data.as<char>();
    x.validity = validity;
    x.length = c.length;
    x.last = c.offset_at(c.length);
    t.texts->add(x);
  } else {
    IntChunk i;
    i.data = c.values.as<char>();
    i.validity = validity;
    i.length = c.length;
    t.ints->add(i);
    if (c.kind == col::ColumnKind::Time) t.zone = std::string(tz::zone_name(c.zone));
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

// The name of a tzinfo: a zoneinfo zone's key, else str(tz) (pytz and
// datetime.timezone.utc give the name). False with an exception set.
bool tzinfo_name(PyObject* tz, std::string* out) {
  PyObject* name = has_attr(tz, "key") ? PyObject_GetAttrString(tz, "key") : PyObject_Str(tz);
  if (name == nullptr) return false;
  std::string_view text;
  const bool ok = PyUnicode_Check(name) && load_text(name, &text);
  if (ok) *out = std::string(text);
  Py_DECREF(name);
  if (!ok && !PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "a tzinfo without a name");
  return ok;
}

// pandas objects without an Arrow export (an Index), or whose export failed
// (no pyarrow): their NumPy form, with a zone-aware time column first brought
// to UTC without its zone (the zone is kept as the column's own).
bool load_pandas_fallback(PyObject* obj, ColumnTarget& t, InputHold& hold, int depth) {
  PyObject* target = obj;
  Py_INCREF(target);
  PyObject* dtype = PyObject_GetAttrString(obj, "dtype");
  PyObject* tz = dtype != nullptr ? PyObject_GetAttrString(dtype, "tz") : nullptr;
  if (tz == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
      Py_XDECREF(dtype);
      Py_DECREF(target);
      return false;
    }
    PyErr_Clear();
  }
  if (tz != nullptr && tz != Py_None) {
    std::string name;
    PyObject* accessor = has_attr(obj, "dt") ? PyObject_GetAttrString(obj, "dt") : (Py_INCREF(obj), obj);
    PyObject* naive = accessor && tzinfo_name(tz, &name) ? PyObject_CallMethod(accessor, "tz_convert", "O", Py_None)
                                                         : nullptr;
    Py_XDECREF(accessor);
    if (naive == nullptr) {
      Py_XDECREF(tz);
      Py_XDECREF(dtype);
      Py_DECREF(target);
      return false;
    }
    if (t.times) t.zone = name;
    Py_DECREF(target);
    target = naive;
  }
  Py_XDECREF(tz);
  Py_XDECREF(dtype);
  PyObject* array = PyObject_CallMethod(target, "to_numpy", nullptr);
  Py_DECREF(target);
  if (array == nullptr) return false;
  const bool ok = load_any(array, t, hold, depth + 1);
  Py_DECREF(array);
  return ok;
}

bool from_sequence(PyObject* seq, ColumnTarget& t, InputHold& hold) {
  return t.want_text ? texts_from_sequence(seq, t.arg, *t.texts, hold)
                     : ints_from_sequence(seq, t.arg, t.times, *t.ints, hold);
}

bool load_any(PyObject* obj, ColumnTarget& t, InputHold& hold, int depth) {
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
    return from_sequence(obj, t, hold);
  }
  if (PyUnicode_Check(obj) || PyBytes_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "argument '%s': a %s cannot be taken as a column", t.arg, type_name(obj));
    return false;
  }
  if (int r = load_own_column(obj, t, hold); r != 0) return r > 0;

  const int pandas_type = depth == 0 ? from_pandas_module(obj) : 0;
  if (pandas_type < 0) return false;
  const bool pandas = pandas_type > 0;
  if (has_attr(obj, "__arrow_c_stream__")) {
    if (load_arrow_stream(obj, t, hold)) return true;
    // pandas whose export itself failed (no pyarrow; object items that Arrow
    // cannot hold): through NumPy. A column its export gave is never read
    // around: its defects are the caller's to see.
    if (!pandas || !t.export_failed || PyErr_ExceptionMatches(PyExc_TypeError) ||
        !PyErr_ExceptionMatches(PyExc_Exception))
      return false;
    PyErr_Clear();
    if (t.ints != nullptr) *t.ints = IntInput{};
    if (t.texts != nullptr) *t.texts = TextInput{};
    t.zone.reset();
    return load_pandas_fallback(obj, t, hold, depth);
  }
  if (has_attr(obj, "__arrow_c_array__")) return load_arrow_array(obj, t, hold);
  if (pandas) return load_pandas_fallback(obj, t, hold, depth);
  PyObject* ma = nullptr;
  if (int r = is_masked_array(obj, &ma); r != 0) return r > 0 && load_masked(obj, ma, t, hold, depth);
  if (int r = load_numpy(obj, t, hold); r != 0) return r > 0;
  if (!t.want_text) {
    if (int r = load_buffer(obj, t, hold); r != 0) return r > 0;
  }
  if (PySequence_Check(obj)) {
    PyObject* seq = PySequence_Fast(obj, "the column cannot be iterated");
    if (seq == nullptr) return false;
    hold.keep(seq);
    Py_DECREF(seq);
    return from_sequence(seq, t, hold);
  }
  PyErr_Format(PyExc_TypeError, "argument '%s': '%s' object cannot be read as a column", t.arg,
               reinterpret_cast<PyTypeObject*>(Py_TYPE(obj))->tp_name);
  return false;
}

}  // namespace

bool load_int_column(PyObject* obj, const char* arg, bool times, IntInput& out, InputHold& hold, std::string* zone) {
  ColumnTarget t{arg, false, times, &out, nullptr, {}, false};
  if (!load_any(obj, t, hold, 0)) return false;
  if (zone != nullptr && t.zone) *zone = *t.zone;
  return true;
}

bool load_text_column(PyObject* obj, const char* arg, TextInput& out, InputHold& hold) {
  ColumnTarget t{arg, true, false, nullptr, &out, {}, false};
  return load_any(obj, t, hold, 0);
}

bool is_scalar(PyObject* obj) {
  // NumPy's integer scalars have __index__ and are no sequences; its arrays are sequences.
  return PyLong_Check(obj) || (time_type != nullptr && Py_TYPE(obj) == time_type) ||
         (!PySequence_Check(obj) && PyIndex_Check(obj));
}

}  // namespace varnel::py
