// varneltime.columns.Column: the buffers of a column result and the doors
// through which NumPy, Arrow, pandas and polars take them.
//
//   numpy.asarray(col)    int64 / float64 / bool through the buffer protocol,
//                         datetime64[ms] through __array_interface__ (nulls NaT)
//   pyarrow.array(col)    __arrow_c_array__: timestamp[ms, tz=<zone>], int64,
//   polars.Series(col)    float64, bool, string or large_string
//
// Every view and every exported Arrow array holds a reference to the column's
// buffers; an Arrow release callback only drops that reference, so it may run
// on any thread without the interpreter lock.
#include "python/column_type.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "core/time_value.h"
#include "python/arrow_c.h"
#include "python/binding.h"
#include "python/columns_helpers.h"
#include "docstrings.h"

namespace varnel::py {

// The type new_column passes to PyObject_New, so it must hold the created type before any column
// is made.
PyTypeObject* column_type = nullptr;

using col::ColumnData;
using col::ColumnKind;
using col::ColumnRef;

// These names appear in repr, the kind property and buffer errors, and are passed to _rebuild when
// pickling, so changing one changes what a pickle carries. A value outside the enum gives "?".
const char* kind_name(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Time: return "time";
    case ColumnKind::Int: return "int";
    case ColumnKind::Float: return "float";
    case ColumnKind::Bool: return "bool";
    case ColumnKind::Text: return "text";
  }
  return "?";
}

namespace {

// A ColumnObject holds a pointer to a ColumnRef, which dereferences once more to the shared
// ColumnData. ref_of returns the ref itself, for the exports that must keep the data alive.
const ColumnData& data_of(PyObject* self) { return **reinterpret_cast<ColumnObject*>(self)->ref; }
const ColumnRef& ref_of(PyObject* self) { return *reinterpret_cast<ColumnObject*>(self)->ref; }

// ---------------------------------------------------------------- items

PyObject* item_at(const ColumnData& c, size_t i) {
  // A null row gives None whatever the kind, before any buffer is read.
  if (!c.valid(i)) Py_RETURN_NONE;
  switch (c.kind) {
    // Each time item carries the column's zone, so items of one column share it.
    case ColumnKind::Time: return new_time(Time{c.values.as<int64_t>()[i], c.zone});
    case ColumnKind::Int: return int_to_py(c.values.as<int64_t>()[i]);
    case ColumnKind::Float: return PyFloat_FromDouble(c.values.as<double>()[i]);
    case ColumnKind::Bool: return PyBool_FromLong(c.values.as<uint8_t>()[i]);
    case ColumnKind::Text: {
      // Row i's text spans offsets i to i+1: with offsets 0, 3, 7, row 1 is bytes 3 to 7, four
      // bytes. With "replace", bytes that are not valid UTF-8 become U+FFFD instead of raising.
      const int64_t from = c.offset_at(i), to = c.offset_at(i + 1);
      return PyUnicode_DecodeUTF8(c.data.as<char>() + from, static_cast<Py_ssize_t>(to - from), "replace");
    }
  }
  Py_RETURN_NONE;
}

// PySeqIter_New asks for items 0, 1, 2 and so on until column_item raises IndexError past the end.
PyObject* column_iter(PyObject* self) { return PySeqIter_New(self); }

Py_ssize_t column_length(PyObject* self) { return static_cast<Py_ssize_t>(data_of(self).length); }

PyObject* column_item(PyObject* self, Py_ssize_t i) {
  const ColumnData& c = data_of(self);
  // Only indices from 0 to length-1 pass; a negative index has already been shifted by the caller
  // (column_subscript, or CPython's sequence protocol).
  if (i < 0 || static_cast<size_t>(i) >= c.length) {
    PyErr_SetString(PyExc_IndexError, "column index out of range");
    return nullptr;
  }
  return item_at(c, static_cast<size_t>(i));
}

// The rows a slice picks, as a new column.
PyObject* column_slice(const ColumnData& c, PyObject* slice) {
  Py_ssize_t start, stop, step;
  if (PySlice_Unpack(slice, &start, &stop, &step) < 0) return nullptr;
  // The indices are clamped to the length and the row count is returned: for a length of 10,
  // [::-3] gives start 9, step -3 and count 4, rows 9, 6, 3 and 0.
  const Py_ssize_t count = PySlice_AdjustIndices(static_cast<Py_ssize_t>(c.length), &start, &stop, step);
  // When the count is 0 the start may lie past the end (for example [10:] of 10 rows), so 0 is
  // passed instead. A falsy result is reported as MemoryError.
  auto out = col::take_rows(c, static_cast<size_t>(count > 0 ? start : 0), step, static_cast<size_t>(count));
  if (!out) return PyErr_NoMemory();
  return new_column(std::move(out));
}

PyObject* column_subscript(PyObject* self, PyObject* key) {
  const ColumnData& c = data_of(self);
  if (PySlice_Check(key)) return guarded([&] { return column_slice(c, key); });
  // With IndexError as the overflow error, an int too large for Py_ssize_t raises IndexError
  // rather than OverflowError. A non-integer raises TypeError, which is reworded below.
  Py_ssize_t i = PyNumber_AsSsize_t(key, PyExc_IndexError);
  if (i == -1 && PyErr_Occurred()) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "column indices must be integers or slices, not %s", Py_TYPE(key)->tp_name);
    }
    return nullptr;
  }
  // A negative index counts from the end: -1 of 5 rows gives 4. An index still negative after the
  // shift, such as -6, fails column_item's range check.
  if (i < 0) i += static_cast<Py_ssize_t>(c.length);
  return column_item(self, i);
}

PyObject* column_to_list(PyObject* self, PyObject*) {
  const ColumnData& c = data_of(self);
  // The list is created at full length. PyList_SET_ITEM takes over each item's reference, and on
  // failure the decref also handles the slots not yet filled.
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(c.length));
  if (list == nullptr) return nullptr;
  for (size_t i = 0; i < c.length; ++i) {
    PyObject* item = item_at(c, i);
    if (item == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

PyObject* column_is_null(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    // col::null_rows builds a new column from this one, and a falsy result is reported as
    // MemoryError.
    auto out = col::null_rows(data_of(self));
    if (!out) return PyErr_NoMemory();
    return new_column(std::move(out));
  });
}

// ---------------------------------------------------------------- repr

PyObject* column_repr(PyObject* self) {
  return guarded([&]() -> PyObject* {
    const ColumnData& c = data_of(self);
    std::string head = std::string("Column(") + kind_name(c.kind);
    // Only a time column shows its zone.
    if (c.kind == ColumnKind::Time) head += ", timezone='" + std::string(tz::zone_name(c.zone)) + "'";
    head += ", length=" + std::to_string(c.length) + ", nulls=" + std::to_string(c.null_count) + ", [";
    PyObject* out = PyUnicode_FromString(head.c_str());
    // At most six rows are shown; longer columns end in ", ...".
    constexpr size_t kShown = 6;
    for (size_t i = 0; out != nullptr && i < c.length && i < kShown; ++i) {
      PyObject* item = item_at(c, i);
      PyObject* text = nullptr;
      if (item != nullptr) {
        // A valid time row is shown as its RFC 3339 text rather than the VarnelTime repr, falling
        // back to the repr when to_iso gives nothing.
        if (c.kind == ColumnKind::Time && c.valid(i)) {
          auto iso = to_iso(reinterpret_cast<TimeObject*>(item)->value);
          text = iso ? PyUnicode_FromStringAndSize(iso->data, iso->size) : PyObject_Repr(item);
        } else {
          text = PyObject_Repr(item);
        }
        Py_DECREF(item);
      }
      // Each step builds a new string from the text so far and drops the old one. A failure of the
      // item, its text or the join leaves out null, which ends the loop and returns the error set.
      PyObject* joined = text ? PyUnicode_FromFormat("%U%s%U", out, i == 0 ? "" : ", ", text) : nullptr;
      Py_XDECREF(text);
      Py_DECREF(out);
      out = joined;
    }
    if (out == nullptr) return nullptr;
    PyObject* full = PyUnicode_FromFormat("%U%s])", out, c.length > kShown ? ", ..." : "");
    Py_DECREF(out);
    return full;
  });
}

// ---------------------------------------------------------------- properties

PyObject* get_kind(PyObject* self, void*) { return PyUnicode_FromString(kind_name(data_of(self).kind)); }

PyObject* get_timezone(PyObject* self, void*) {
  const ColumnData& c = data_of(self);
  // Only a time column has a zone; any other kind gives None.
  if (c.kind != ColumnKind::Time) Py_RETURN_NONE;
  const std::string_view name = tz::zone_name(c.zone);
  return PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
}

PyObject* get_null_count(PyObject* self, void*) { return PyLong_FromSize_t(data_of(self).null_count); }

PyObject* get_array_interface(PyObject* self, void*) {
  const ColumnData& c = data_of(self);
  const char* typestr = nullptr;
  switch (c.kind) {
    // A time column's int64 epoch milliseconds are read by NumPy as little-endian datetime64[ms],
    // with no copy.
    case ColumnKind::Time: typestr = "<M8[ms]"; break;
    case ColumnKind::Int: typestr = "<i8"; break;
    case ColumnKind::Float: typestr = "<f8"; break;
    case ColumnKind::Bool: typestr = "|b1"; break;
    case ColumnKind::Text:
      PyErr_SetString(PyExc_AttributeError, "a text column has no __array_interface__");
      return nullptr;
  }
  // "N" hands over the new address int without another reference, and "O" adds one to Py_True. The
  // interface reads True in the data tuple as read-only.
  return Py_BuildValue("{s:(n),s:s,s:(N,O),s:i}", "shape", static_cast<Py_ssize_t>(c.length), "typestr", typestr,
                       "data", PyLong_FromVoidPtr(c.values.as()), Py_True, "version", 3);
}

// ---------------------------------------------------------------- buffer protocol

int column_getbuffer(PyObject* self, Py_buffer* view, int flags) {
  // Only int, float and bool columns offer a buffer; a time column goes through
  // __array_interface__ instead, and a text column is read item by item.
  const ColumnData& c = data_of(self);
  const char* format;
  Py_ssize_t itemsize = 8;
  switch (c.kind) {
    case ColumnKind::Int: format = "q"; break;
    case ColumnKind::Float: format = "d"; break;
    case ColumnKind::Bool: format = "?"; itemsize = 1; break;
    default:
      // NumPy then reads __array_interface__ (time) or the items (text).
      PyErr_Format(PyExc_BufferError, "a %s column offers no buffer", kind_name(c.kind));
      // On failure view->obj must be null.
      view->obj = nullptr;
      return -1;
  }
  // A request for a writable buffer is refused, since a column's buffers are shared with every
  // view and export.
  if ((flags & PyBUF_WRITABLE) == PyBUF_WRITABLE) {
    PyErr_SetString(PyExc_BufferError, "columns are read-only");
    view->obj = nullptr;
    return -1;
  }
  static_assert(sizeof(Py_ssize_t) == 8 || sizeof(Py_ssize_t) == 4);
  view->buf = c.values.as();
  // The view holds a reference to the column, so its buffers stay alive until PyBuffer_Release
  // drops that reference.
  view->obj = self;
  Py_INCREF(self);
  view->len = static_cast<Py_ssize_t>(c.length) * itemsize;
  view->readonly = 1;
  view->itemsize = itemsize;
  view->format = (flags & PyBUF_FORMAT) ? const_cast<char*>(format) : nullptr;
  view->ndim = 1;
  // shape and strides live in the view's internal slot: two Py_ssize_t per view.
  Py_ssize_t* dims = static_cast<Py_ssize_t*>(PyMem_Malloc(2 * sizeof(Py_ssize_t)));
  if (dims == nullptr) {
    Py_DECREF(self);
    view->obj = nullptr;
    PyErr_NoMemory();
    return -1;
  }
  // One block holds the shape and the stride: for 1000 float rows, shape 1000, stride 8 and len
  // 8000.
  dims[0] = static_cast<Py_ssize_t>(c.length);
  dims[1] = itemsize;
  // The shape is given only when PyBUF_ND is requested, and the strides only with PyBUF_STRIDES.
  view->shape = (flags & PyBUF_ND) == PyBUF_ND ? dims : nullptr;
  view->strides = (flags & PyBUF_STRIDES) == PyBUF_STRIDES ? dims + 1 : nullptr;
  view->suboffsets = nullptr;
  view->internal = dims;
  return 0;
}

// Only the shape and stride block is freed here; Python's PyBuffer_Release drops the reference to
// the column itself.
void column_releasebuffer(PyObject*, Py_buffer* view) { PyMem_Free(view->internal); }

// ---------------------------------------------------------------- Arrow export

std::string arrow_format(const ColumnData& c) {
  // These are Arrow C data interface format strings: "tsm:<zone>" is a millisecond timestamp with
  // zone, "l" int64, "g" float64 and "b" boolean. "u" and "U" are utf8 with 32-bit or 64-bit
  // offsets, and "n" is the null type.
  switch (c.kind) {
    case ColumnKind::Time: return "tsm:" + std::string(tz::zone_name(c.zone));
    case ColumnKind::Int: return "l";
    case ColumnKind::Float: return "g";
    case ColumnKind::Bool: return "b";
    case ColumnKind::Text: return c.large_offsets ? "U" : "u";
  }
  return "n";
}

// The schema's format pointer points into this string, so it lives until release_schema.
struct SchemaPrivate {
  std::string format;
};

void release_schema(ArrowSchema* s) {
  delete static_cast<SchemaPrivate*>(s->private_data);
  // A null release marks the struct as released, as the Arrow C interface requires.
  s->release = nullptr;
}

// False when memory is short. Also called by a consumer of a stream, from C
// and perhaps without the lock: nothing may be thrown out of it.
bool fill_schema(const ColumnData& c, ArrowSchema* s) noexcept {
  // nothrow new, plus catching the string's allocation failure, keep this function from throwing.
  auto* p = new (std::nothrow) SchemaPrivate;
  if (p == nullptr) return false;
  try {
    p->format = arrow_format(c);
  } catch (...) {
    delete p;
    return false;
  }
  *s = ArrowSchema{};
  s->format = p->format.c_str();
  s->name = "";
  s->flags = ARROW_FLAG_NULLABLE;
  s->release = release_schema;
  s->private_data = p;
  return true;
}

// An exported array keeps the column alive; a Bool column's bits are made
// for it (Arrow packs booleans, NumPy does not).
struct ArrayPrivate {
  // Holding the ref keeps the column's buffers alive until the consumer releases the array, on
  // whichever thread it does so.
  ColumnRef column;
  col::Buffer bits;
  // a->buffers points here, so this array must live as long as the exported array.
  const void* buffers[3];
};

void release_array(ArrowArray* a) {
  delete static_cast<ArrayPrivate*>(a->private_data);
  a->release = nullptr;
}

bool fill_array(const ColumnRef& ref, ArrowArray* a) {
  const ColumnData& c = *ref;
  auto* p = new (std::nothrow) ArrayPrivate{ref, {}, {}};
  if (p == nullptr) return false;
  // A column without a validity buffer exports a null pointer, which Arrow reads as no nulls.
  p->buffers[0] = c.validity.empty() ? nullptr : c.validity.as();
  p->buffers[1] = c.values.as();
  // A text array's third buffer holds the bytes; an empty column still gets a non-null pointer.
  p->buffers[2] = c.kind == ColumnKind::Text ? (c.data.empty() ? "" : c.data.as()) : nullptr;
  if (c.kind == ColumnKind::Bool) {
    // Packed bits need (length+7)/8 bytes: 10 rows take 2. Row i sets bit i&7 of byte i>>3, least
    // significant bit first, so row 9 sets bit 1 of byte 1.
    if (!p->bits.allocate((c.length + 7) / 8)) {
      delete p;
      return false;
    }
    uint8_t* bits = p->bits.as<uint8_t>();
    std::memset(bits, 0, p->bits.size());
    for (size_t i = 0; i < c.length; ++i)
      if (c.values.as<uint8_t>()[i] != 0) bits[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
    p->buffers[1] = bits;
  }
  *a = ArrowArray{};
  a->length = static_cast<int64_t>(c.length);
  a->null_count = static_cast<int64_t>(c.null_count);
  // Text arrays have validity, offsets and data buffers; the other kinds have validity and values.
  a->n_buffers = c.kind == ColumnKind::Text ? 3 : 2;
  a->buffers = p->buffers;
  a->release = release_array;
  a->private_data = p;
  return true;
}

// If a consumer has already taken and released the struct, release is null and only the struct is
// freed. A wrong capsule name yields null with an exception, which is cleared because a destructor
// must leave none set.
void schema_capsule_free(PyObject* capsule) {
  auto* s = static_cast<ArrowSchema*>(PyCapsule_GetPointer(capsule, arrow::kSchemaCapsule));
  if (s == nullptr) return PyErr_Clear();
  if (s->release != nullptr) s->release(s);
  delete s;
}

void array_capsule_free(PyObject* capsule) {
  auto* a = static_cast<ArrowArray*>(PyCapsule_GetPointer(capsule, arrow::kArrayCapsule));
  if (a == nullptr) return PyErr_Clear();
  if (a->release != nullptr) a->release(a);
  delete a;
}

void stream_capsule_free(PyObject* capsule) {
  auto* s = static_cast<ArrowArrayStream*>(PyCapsule_GetPointer(capsule, arrow::kStreamCapsule));
  if (s == nullptr) return PyErr_Clear();
  if (s->release != nullptr) s->release(s);
  delete s;
}

PyObject* schema_capsule(const ColumnData& c) {
  auto* s = new (std::nothrow) ArrowSchema{};
  if (s == nullptr || !fill_schema(c, s)) {
    delete s;
    return PyErr_NoMemory();
  }
  // If the capsule cannot be made, the schema is released and freed, and Python's error stands.
  PyObject* capsule = PyCapsule_New(s, arrow::kSchemaCapsule, schema_capsule_free);
  if (capsule == nullptr) {
    s->release(s);
    delete s;
  }
  return capsule;
}

PyObject* column_arrow_schema(PyObject* self, PyObject*) { return schema_capsule(data_of(self)); }

// A request for another type (requested_schema) is not honoured: the caller casts.
PyObject* column_arrow_array(PyObject* self, PyObject*) {
  // The schema is made first, and each later failure undoes every step before it.
  PyObject* schema = schema_capsule(data_of(self));
  if (schema == nullptr) return nullptr;
  auto* a = new (std::nothrow) ArrowArray{};
  if (a == nullptr || !fill_array(ref_of(self), a)) {
    delete a;
    Py_DECREF(schema);
    return PyErr_NoMemory();
  }
  PyObject* array = PyCapsule_New(a, arrow::kArrayCapsule, array_capsule_free);
  if (array == nullptr) {
    a->release(a);
    delete a;
    Py_DECREF(schema);
    return nullptr;
  }
  // "(NN)" hands both capsules over to the tuple without adding references.
  return Py_BuildValue("(NN)", schema, array);
}

// A stream of one array.
struct StreamPrivate {
  ColumnRef column;
  // The stream yields one array and then the end marker.
  bool done = false;
};

int stream_get_schema(ArrowArrayStream* s, ArrowSchema* out) {
  return fill_schema(*static_cast<StreamPrivate*>(s->private_data)->column, out) ? 0 : ENOMEM;
}

int stream_get_next(ArrowArrayStream* s, ArrowArray* out) {
  auto* p = static_cast<StreamPrivate*>(s->private_data);
  // A zeroed array has a null release, which the Arrow stream interface reads as the end of the
  // stream.
  if (p->done) {
    *out = ArrowArray{};
    return 0;
  }
  if (!fill_array(p->column, out)) return ENOMEM;
  p->done = true;
  return 0;
}

// The only failure the stream reports is ENOMEM, so the message is fixed.
const char* stream_last_error(ArrowArrayStream*) { return "out of memory"; }

void stream_release(ArrowArrayStream* s) {
  delete static_cast<StreamPrivate*>(s->private_data);
  s->release = nullptr;
}

PyObject* column_arrow_stream(PyObject* self, PyObject*) {
  auto* s = new (std::nothrow) ArrowArrayStream{};
  // The stream holds its own ColumnRef, so it may outlive the Column object.
  auto* p = s != nullptr ? new (std::nothrow) StreamPrivate{ref_of(self)} : nullptr;
  if (p == nullptr) {
    delete s;
    return PyErr_NoMemory();
  }
  s->get_schema = stream_get_schema;
  s->get_next = stream_get_next;
  s->get_last_error = stream_last_error;
  s->release = stream_release;
  s->private_data = p;
  PyObject* capsule = PyCapsule_New(s, arrow::kStreamCapsule, stream_capsule_free);
  if (capsule == nullptr) {
    s->release(s);
    delete s;
  }
  return capsule;
}

// ---------------------------------------------------------------- pickling

PyObject* bytes_of(const col::Buffer& b, size_t n) {
  // An empty buffer is pickled as None.
  if (b.empty()) Py_RETURN_NONE;
  return PyBytes_FromStringAndSize(b.as<char>(), static_cast<Py_ssize_t>(n));
}

PyObject* column_reduce(PyObject* self, PyObject*) {
  const ColumnData& c = data_of(self);
  PyObject* rebuild = columns_attr("_rebuild");
  if (rebuild == nullptr) return nullptr;
  const size_t n = c.length;
  // For the values size, text offsets take n+1 entries of 4 or 8 bytes: three texts with small
  // offsets take 16 bytes. A bool takes 1 byte per row and the other kinds 8.
  const size_t values = c.kind == ColumnKind::Text ? (n + 1) * (c.large_offsets ? 8 : 4)
                                                     : n * (c.kind == ColumnKind::Bool ? 1 : 8);
  const std::string_view zone = c.kind == ColumnKind::Time ? tz::zone_name(c.zone) : std::string_view();
  // _rebuild receives the kind name, the zone or None, the length, the values bytes, the validity
  // bytes ((n+7)/8) and, for text, the data bytes up to the last offset. "N" hands each new object
  // over.
  return Py_BuildValue("(N(sNnNNN))", rebuild, kind_name(c.kind),
                       c.kind == ColumnKind::Time ? PyUnicode_FromStringAndSize(zone.data(), static_cast<Py_ssize_t>(zone.size()))
                                                  : (Py_INCREF(Py_None), Py_None),
                       static_cast<Py_ssize_t>(n), bytes_of(c.values, values), bytes_of(c.validity, (n + 7) / 8),
                       c.kind == ColumnKind::Text ? bytes_of(c.data, static_cast<size_t>(c.offset_at(n)))
                                                  : (Py_INCREF(Py_None), Py_None));
}

// ---------------------------------------------------------------- conversions written in Python

PyObject* call_helper(const char* name, PyObject* self) {
  // These conversions are done by Python helper functions from the columns module, called with the
  // column itself.
  PyObject* fn = columns_helper(name);
  if (fn == nullptr) return nullptr;
  PyObject* out = PyObject_CallOneArg(fn, self);
  Py_DECREF(fn);
  return out;
}

PyObject* column_to_numpy(PyObject* self, PyObject*) { return call_helper("to_numpy", self); }
PyObject* column_to_arrow(PyObject* self, PyObject*) { return call_helper("to_arrow", self); }
PyObject* column_to_pandas(PyObject* self, PyObject*) { return call_helper("to_pandas", self); }
PyObject* column_to_polars(PyObject* self, PyObject*) { return call_helper("to_polars", self); }

// ---------------------------------------------------------------- the type

void column_dealloc(PyObject* self) {
  // Instances of a heap type each hold a reference to it, dropped here. Deleting the ref ends only
  // this object's share; buffers survive while an export holds its own ColumnRef.
  PyTypeObject* tp = Py_TYPE(self);
  delete reinterpret_cast<ColumnObject*>(self)->ref;
  PyObject_Free(self);
  Py_DECREF(tp);
}

// __arrow_c_array__ and __arrow_c_stream__ accept requested_schema through method_doc, and
// __reduce__ makes columns picklable through _rebuild.
PyMethodDef column_methods[] = {
    {"to_list", column_to_list, METH_NOARGS, doc::Column_to_list},
    {"to_numpy", column_to_numpy, METH_NOARGS, doc::Column_to_numpy},
    {"to_arrow", column_to_arrow, METH_NOARGS, doc::Column_to_arrow},
    {"to_pandas", column_to_pandas, METH_NOARGS, doc::Column_to_pandas},
    {"to_polars", column_to_polars, METH_NOARGS, doc::Column_to_polars},
    {"is_null", column_is_null, METH_NOARGS, doc::Column_is_null},
    {"__arrow_c_schema__", column_arrow_schema, METH_NOARGS, doc::Column___arrow_c_schema__},
    method_doc<kColumn, "__arrow_c_array__", doc::Column___arrow_c_array__, column_arrow_array, "requested_schema=None">(),
    method_doc<kColumn, "__arrow_c_stream__", doc::Column___arrow_c_stream__, column_arrow_stream,
               "requested_schema=None">(),
    {"__reduce__", column_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef column_getset[] = {
    {"kind", get_kind, nullptr, doc::Column_kind, nullptr},
    {"timezone", get_timezone, nullptr, doc::Column_timezone, nullptr},
    {"null_count", get_null_count, nullptr, doc::Column_null_count, nullptr},
    {"__array_interface__", get_array_interface, nullptr, doc::Column___array_interface__, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Python code cannot construct a Column; new_column is the only way one is made.
PyObject* column_new(PyTypeObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_TypeError, "columns are made by the functions of varneltime.columns");
  return nullptr;
}

}  // namespace

// PyObject_New takes a reference to the heap type. If the ref cannot be allocated, dealloc never
// runs, so the object is freed and that type reference is dropped here by hand.
PyObject* new_column(ColumnRef c) {
  ColumnObject* obj = PyObject_New(ColumnObject, column_type);
  if (obj == nullptr) return nullptr;
  obj->ref = new (std::nothrow) ColumnRef(std::move(c));
  if (obj->ref == nullptr) {
    PyObject_Free(obj);
    Py_DECREF(column_type);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject*>(obj);
}

PyTypeObject* create_column_type() {
  // Both sequence and mapping slots are filled: the sequence ones serve iteration, and the mapping
  // subscript handles slices and negative indices.
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(column_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(column_dealloc)},
      {Py_tp_repr, reinterpret_cast<void*>(column_repr)},
      {Py_tp_iter, reinterpret_cast<void*>(column_iter)},
      {Py_tp_methods, column_methods},
      {Py_tp_getset, column_getset},
      {Py_tp_doc, const_cast<char*>(doc::Column)},
      {Py_sq_length, reinterpret_cast<void*>(column_length)},
      {Py_sq_item, reinterpret_cast<void*>(column_item)},
      {Py_mp_length, reinterpret_cast<void*>(column_length)},
      {Py_mp_subscript, reinterpret_cast<void*>(column_subscript)},
      {Py_bf_getbuffer, reinterpret_cast<void*>(column_getbuffer)},
      {Py_bf_releasebuffer, reinterpret_cast<void*>(column_releasebuffer)},
      {0, nullptr},
  };
  // The dotted name makes the type's __module__ "varneltime.columns" and its __name__ "Column".
  static PyType_Spec column_type = {"varneltime.columns.Column", sizeof(ColumnObject), 0, kValueTypeFlags, slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&column_type));
}

}  // namespace varnel::py
