#include "python/arrow_import.h"

#include <cinttypes>
#include <cstring>
#include <string_view>

#include "python/binding.h"

namespace varnel::py {

using col::IntChunk;
using col::TextChunk;
using col::TextLayout;
using col::TimeScale;

namespace {

// ---------------------------------------------------------------- formats

// What an Arrow format string holds, for the kinds read here.
struct ArrowKind {
  enum Tag { Int64, Timestamp, String, LargeString, StringView, Null, Other } tag = Other;
  TimeScale scale{};
  std::string_view zone{};  // Timestamp: the zone after the colon, empty when none

  bool is_text() const { return tag == String || tag == LargeString || tag == StringView; }
};

ArrowKind arrow_kind(std::string_view f) {
  if (f == "l") return {ArrowKind::Int64};
  if (f == "u") return {ArrowKind::String};
  if (f == "U") return {ArrowKind::LargeString};
  if (f == "vu") return {ArrowKind::StringView};
  if (f == "n") return {ArrowKind::Null};
  if (f.size() >= 4 && f.substr(0, 2) == "ts" && f[3] == ':') {
    const std::string_view zone = f.substr(4);
    switch (f[2]) {
      case 's': return {ArrowKind::Timestamp, {1000, 1}, zone};
      case 'm': return {ArrowKind::Timestamp, {1, 1}, zone};
      case 'u': return {ArrowKind::Timestamp, {1, 1000}, zone};
      case 'n': return {ArrowKind::Timestamp, {1, 1000000}, zone};
      default: break;
    }
  }
  return {};
}

// The value of "ARROW:extension:name" in a schema's metadata (int32 pair
// count, then per pair an int32 length and bytes for the key and for the
// value), or empty.
std::string extension_name(const char* metadata) {
  if (metadata == nullptr) return {};
  const auto int32_at = [](const char* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  const char* p = metadata;
  const int32_t pairs = int32_at(p);
  p += 4;
  for (int32_t k = 0; k < pairs; ++k) {
    const int32_t key_size = int32_at(p);
    if (key_size < 0) return {};
    const std::string_view key(p + 4, static_cast<size_t>(key_size));
    p += 4 + key_size;
    const int32_t value_size = int32_at(p);
    if (value_size < 0) return {};
    if (key == "ARROW:extension:name") return std::string(p + 4, static_cast<size_t>(value_size));
    p += 4 + value_size;
  }
  return {};
}

// ---------------------------------------------------------------- checks

// The buffers a format has: validity and values; validity, offsets and
// data; validity, views, the variadic data buffers and their sizes; none.
int64_t fixed_buffer_count(ArrowKind::Tag tag) {
  switch (tag) {
    case ArrowKind::Null: return 0;
    case ArrowKind::Int64:
    case ArrowKind::Timestamp: return 2;
    case ArrowKind::String:
    case ArrowKind::LargeString: return 3;
    default: return -1;
  }
}

// Signals are checked this often (in rows) by the passes over offsets and
// views, which run with the interpreter lock held.
constexpr size_t kRowsBetweenSignals = size_t{1} << 20;

// What a check found: nothing, a defect (its text), or a signal handler that
// raised (its exception set).
struct Finding {
  enum { Fine, Defect, Interrupted } what = Fine;
  std::string text;

  static Finding defect(std::string t) { return {Defect, std::move(t)}; }
  static Finding interrupted() { return {Interrupted, {}}; }
  explicit operator bool() const { return what != Fine; }
};

template <class... A>
std::string printed(const char* format, A... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

Finding structure_defect(const ArrowArray& a, const ArrowKind& kind, std::string_view format) {
  const std::string f(format);
  if (a.release == nullptr) return Finding::defect("it was already released (its release callback is NULL)");
  if (a.length < 0) return Finding::defect(printed("a negative length (%" PRId64 ")", a.length));
  if (a.offset < 0) return Finding::defect(printed("a negative offset (%" PRId64 ")", a.offset));
  // No buffer holds 2^60 rows of 8 bytes: past that, offsets and lengths are garbage.
  constexpr int64_t kMostRows = int64_t{1} << 60;
  if (a.offset >= kMostRows || a.length >= kMostRows - a.offset)
    return Finding::defect(printed("offset %" PRId64 " and length %" PRId64 " lie past any buffer", a.offset, a.length));
  if (a.null_count < -1 || a.null_count > a.length)
    return Finding::defect(printed("a null count of %" PRId64 " for %" PRId64 " rows", a.null_count, a.length));
  if (a.n_children != 0)
    return Finding::defect(printed("%" PRId64 " child arrays where format '%s' has none", a.n_children, f.c_str()));
  if (a.dictionary != nullptr) return Finding::defect(printed("a dictionary where format '%s' has none", f.c_str()));
  const int64_t wanted = fixed_buffer_count(kind.tag);
  if (wanted >= 0 ? a.n_buffers != wanted : a.n_buffers < 3)
    return Finding::defect(wanted >= 0 ? printed("%" PRId64 " buffers where format '%s' has %" PRId64, a.n_buffers,
                                                 f.c_str(), wanted)
                                       : printed("%" PRId64 " buffers where format '%s' has at least 3", a.n_buffers,
                                                 f.c_str()));
  if (a.n_buffers > 0 && a.buffers == nullptr) return Finding::defect("no list of buffers");
  if (kind.tag == ArrowKind::Null) return {};
  if (a.null_count > 0 && a.buffers[0] == nullptr)
    return Finding::defect(printed("a null count of %" PRId64 " and no validity bitmap", a.null_count));
  if (a.length == 0) return {};
  const void* second = a.buffers[1];
  switch (kind.tag) {
    case ArrowKind::Int64:
    case ArrowKind::Timestamp:
      if (second == nullptr) return Finding::defect("no values buffer");
      break;
    case ArrowKind::String:
    case ArrowKind::LargeString: {
      const size_t width = kind.tag == ArrowKind::String ? 4 : 8;
      if (second == nullptr) return Finding::defect("no offsets buffer");
      if (reinterpret_cast<uintptr_t>(second) % width != 0)
        return Finding::defect(printed("an offsets buffer not aligned to %zu bytes", width));
      break;
    }
    case ArrowKind::StringView:
      if (second == nullptr) return Finding::defect("no views buffer");
      break;
    default: break;
  }
  return {};
}

// Offsets [offset, offset + length] of a string or large_string array: from a
// non-negative start, never decreasing; a data buffer wherever they name bytes.
template <class Offset>
Finding offsets_defect(const ArrowArray& a) {
  const Offset* o = static_cast<const Offset*>(a.buffers[1]) + a.offset;
  const size_t n = static_cast<size_t>(a.length);
  if (o[0] < 0) return Finding::defect(printed("a negative first offset (%" PRId64 ")", int64_t{o[0]}));
  for (size_t start = 0; start < n; start += kRowsBetweenSignals) {
    const size_t end = std::min(n, start + kRowsBetweenSignals);
    // No early exit inside a block, and an integer to gather in: the
    // compiler makes it a vector loop.
    uint32_t decreases = 0;
    for (size_t i = start; i < end; ++i) decreases |= static_cast<uint32_t>(o[i + 1] < o[i]);
    if (decreases) {
      for (size_t i = start; i < end; ++i)
        if (o[i + 1] < o[i]) return Finding::defect(printed("offsets that decrease at row %zu", i));
    }
    if (end < n && PyErr_CheckSignals() < 0) return Finding::interrupted();
  }
  if (a.buffers[2] == nullptr && o[n] != o[0])
    return Finding::defect(printed("no data buffer for %" PRId64 " bytes of text", int64_t{o[n] - o[0]}));
  return {};
}

// The views of the valid rows of a string_view array, against the variadic
// buffers and sizes copied out of the array (`pointers`, `sizes`).
Finding views_defect(const ArrowArray& a, const std::vector<const char*>& pointers, const std::vector<int64_t>& sizes) {
  for (size_t b = 0; b < sizes.size(); ++b) {
    if (sizes[b] < 0) return Finding::defect(printed("variadic buffer %zu has a negative size", b));
    if (pointers[b] == nullptr && sizes[b] > 0) return Finding::defect(printed("variadic buffer %zu is NULL", b));
  }
  const char* views = static_cast<const char*>(a.buffers[1]);
  const uint8_t* validity = a.null_count != 0 ? static_cast<const uint8_t*>(a.buffers[0]) : nullptr;
  const size_t n = static_cast<size_t>(a.length);
  for (size_t i = 0; i < n; ++i) {
    if (i % kRowsBetweenSignals == kRowsBetweenSignals - 1 && PyErr_CheckSignals() < 0) return Finding::interrupted();
    const int64_t k = a.offset + static_cast<int64_t>(i);
    if (validity != nullptr && !col::bit_is_set(validity, k)) continue;
    char view[16];
    std::memcpy(view, views + 16 * k, 16);
    if (col::view_fits(view, sizes.data(), sizes.size())) continue;
    int32_t size, buffer, start;
    std::memcpy(&size, view, 4);
    std::memcpy(&buffer, view + 8, 4);
    std::memcpy(&start, view + 12, 4);
    if (size < 0) return Finding::defect(printed("a view of negative size (%d) at row %zu", size, i));
    if (buffer < 0 || static_cast<size_t>(buffer) >= sizes.size())
      return Finding::defect(printed("row %zu names variadic buffer %d of %zu", i, buffer, sizes.size()));
    return Finding::defect(printed("row %zu views bytes %d to %" PRId64 " of variadic buffer %d, which holds %" PRId64,
                                   i, start, int64_t{start} + size, buffer, sizes[static_cast<size_t>(buffer)]));
  }
  return {};
}

// ---------------------------------------------------------------- chunks

const char* wanted_as(const ColumnTarget& t) { return t.want_text ? "text" : t.times ? "times" : "integers"; }

bool raise_defect(const ColumnTarget& t, size_t chunk, const Finding& f) {
  if (f.what == Finding::Defect)
    PyErr_Format(PyExc_ValueError, "argument '%s': chunk %zu of the Arrow column: %s", t.arg, chunk, f.text.c_str());
  return false;
}

// Checks array `a` (chunk number `chunk`, format `format`) and adds it to the
// target. `a` stays owned by the hold, which releases it.
bool add_chunk(ColumnTarget& t, const ArrowKind& kind, std::string_view format, const ArrowArray& a, size_t chunk,
               InputHold& hold) {
  const bool fits = kind.tag == ArrowKind::Null ||
                    (t.want_text ? kind.is_text()
                                 : kind.tag == ArrowKind::Int64 || (kind.tag == ArrowKind::Timestamp && t.times));
  if (!fits) {
    PyErr_Format(PyExc_TypeError, "argument '%s': an Arrow column of format '%s' cannot be read as %s", t.arg,
                 std::string(format).c_str(), wanted_as(t));
    return false;
  }
  if (Finding f = structure_defect(a, kind, format)) return raise_defect(t, chunk, f);
  const size_t n = static_cast<size_t>(a.length);
  if (kind.tag == ArrowKind::Null) {
    if (t.want_text) {
      TextChunk c;
      c.length = n;
      t.texts->add(c);
    } else {
      IntChunk c;
      c.length = n;
      t.ints->add(c);
    }
    return true;
  }
  // A bitmap is read only where rows may be null: null_count 0 means none
  // (whatever the bitmap says), -1 that they were not counted.
  const uint8_t* validity = a.null_count != 0 ? static_cast<const uint8_t*>(a.buffers[0]) : nullptr;
  if (!t.want_text) {
    IntChunk c;
    c.data = static_cast<const char*>(a.buffers[1]) + a.offset * 8;
    c.validity = validity;
    c.validity_offset = a.offset;
    c.length = n;
    c.scale = kind.scale;
    if (n > 0) t.ints->add(c);
    return true;
  }
  TextChunk c;
  c.offset = a.offset;
  c.validity = validity;
  c.length = n;
  c.torn = &hold.torn;
  if (n == 0) return true;
  if (kind.tag == ArrowKind::StringView) {
    // The variadic buffers and their sizes, copied once: the checks and the
    // reads then use the same ones.
    const size_t count = static_cast<size_t>(a.n_buffers - 3);
    std::vector<const char*>& pointers = hold.new_pointers();
    std::vector<int64_t>& sizes = hold.new_ints();
    const int64_t* stated = static_cast<const int64_t*>(a.buffers[a.n_buffers - 1]);
    if (count > 0 && stated == nullptr) return raise_defect(t, chunk, Finding::defect("no buffer of variadic sizes"));
    pointers.resize(count);
    sizes.resize(count);
    for (size_t b = 0; b < count; ++b) {
      pointers[b] = static_cast<const char*>(a.buffers[2 + b]);
      std::memcpy(&sizes[b], reinterpret_cast<const char*>(stated) + 8 * b, 8);
    }
    if (Finding f = views_defect(a, pointers, sizes)) return raise_defect(t, chunk, f);
    c.layout = TextLayout::Views;
    c.offsets = a.buffers[1];
    c.buffers = pointers.data();
    c.buffer_sizes = sizes.data();
    c.buffer_count = count;
  } else {
    const bool large = kind.tag == ArrowKind::LargeString;
    Finding f = large ? offsets_defect<int64_t>(a) : offsets_defect<int32_t>(a);
    if (f) return raise_defect(t, chunk, f);
    c.layout = large ? TextLayout::Offsets64 : TextLayout::Offsets32;
    c.offsets = a.buffers[1];
    c.data = static_cast<const char*>(a.buffers[2]);
    if (c.data == nullptr) c.data = "";
    const auto offset_at = [&](int64_t k) {
      return large ? static_cast<const int64_t*>(c.offsets)[k] : int64_t{static_cast<const int32_t*>(c.offsets)[k]};
    };
    c.first = offset_at(a.offset);
    c.last = offset_at(a.offset + a.length);
  }
  t.texts->add(c);
  return true;
}

// The checks of a schema: its format is one read here, plainly.
bool check_schema(const ColumnTarget& t, const ArrowSchema& s, std::string* format) {
  if (s.release == nullptr) {
    PyErr_Format(PyExc_ValueError, "argument '%s': the Arrow schema was already released", t.arg);
    return false;
  }
  if (s.format == nullptr) {
    PyErr_Format(PyExc_ValueError, "argument '%s': the Arrow schema has no format", t.arg);
    return false;
  }
  *format = s.format;
  if (s.dictionary != nullptr) {
    PyErr_Format(PyExc_TypeError, "argument '%s': dictionary-encoded Arrow columns are not read; decode them first",
                 t.arg);
    return false;
  }
  if (const std::string ext = extension_name(s.metadata); !ext.empty()) {
    PyErr_Format(PyExc_TypeError,
                 "argument '%s': an Arrow column of extension type '%s' is not read; convert it to a plain type first",
                 t.arg, ext.c_str());
    return false;
  }
  return true;
}

// The zone a timestamp format names, kept for the call.
void note_zone(ColumnTarget& t, const ArrowKind& kind) {
  if (kind.tag == ArrowKind::Timestamp && !kind.zone.empty()) t.zone = std::string(kind.zone);
}

// Drops a reference whose destructor may run a producer's Python code (a
// capsule's), with the pending exception saved and restored.
void drop_keeping_error(PyObject* o) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  Py_DECREF(o);
  PyErr_Restore(type, value, traceback);
}

template <class T>
T* capsule_struct(PyObject* capsule, const char* name) {
  return static_cast<T*>(PyCapsule_GetPointer(capsule, name));
}

}  // namespace

bool load_arrow_stream(PyObject* obj, ColumnTarget& t, InputHold& hold) {
  PyObject* capsule = PyObject_CallMethod(obj, "__arrow_c_stream__", nullptr);
  if (capsule == nullptr) return !(t.export_failed = true);
  ArrowArrayStream* in = capsule_struct<ArrowArrayStream>(capsule, arrow::kStreamCapsule);
  if (in == nullptr) {
    drop_keeping_error(capsule);
    return false;
  }
  // Moved out of its capsule, whose destructor then finds nothing to release.
  ArrowArrayStream stream = *in;
  in->release = nullptr;
  Py_DECREF(capsule);
  if (stream.release == nullptr || stream.get_schema == nullptr || stream.get_next == nullptr ||
      stream.get_last_error == nullptr) {
    release_arrow(stream);
    PyErr_Format(PyExc_ValueError, "argument '%s': the Arrow stream was already released or lacks a callback", t.arg);
    return false;
  }
  const auto failed = [&](const char* what) {
    const char* why = stream.get_last_error(&stream);
    PyErr_Format(PyExc_ValueError, "argument '%s': %s: %s", t.arg, what, why != nullptr ? why : "no reason given");
    return false;
  };

  ArrowSchema schema{};
  bool ok = stream.get_schema(&stream, &schema) == 0 || failed("the Arrow stream gave no schema");
  std::string format;
  ok = ok && check_schema(t, schema, &format);
  release_arrow(schema);
  const ArrowKind kind = arrow_kind(format);
  if (ok) note_zone(t, kind);
  for (size_t chunk = 0; ok; ++chunk) {
    ArrowArray& a = hold.new_array();
    if (stream.get_next(&stream, &a) != 0) {
      a.release = nullptr;
      ok = failed(("the Arrow stream failed at chunk " + std::to_string(chunk)).c_str());
      break;
    }
    if (a.release == nullptr) break;  // the end of the stream
    ok = add_chunk(t, kind, format, a, chunk, hold) && PyErr_CheckSignals() == 0;
  }
  release_arrow(stream);
  return ok;
}

bool load_arrow_array(PyObject* obj, ColumnTarget& t, InputHold& hold) {
  PyObject* pair = PyObject_CallMethod(obj, "__arrow_c_array__", nullptr);
  if (pair == nullptr) return false;
  if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2) {
    Py_DECREF(pair);
    PyErr_Format(PyExc_TypeError, "argument '%s': __arrow_c_array__ gave no (schema, array) pair", t.arg);
    return false;
  }
  ArrowSchema* s = capsule_struct<ArrowSchema>(PyTuple_GET_ITEM(pair, 0), arrow::kSchemaCapsule);
  ArrowArray* a = s != nullptr ? capsule_struct<ArrowArray>(PyTuple_GET_ITEM(pair, 1), arrow::kArrayCapsule) : nullptr;
  if (a == nullptr) {
    drop_keeping_error(pair);
    return false;
  }
  // Both moved out of their capsules, the schema released here: its release
  // callback must not run with an exception of ours pending.
  ArrowSchema schema = *s;
  s->release = nullptr;
  ArrowArray& array = hold.new_array();
  array = *a;
  a->release = nullptr;
  Py_DECREF(pair);
  std::string format;
  const bool ok = check_schema(t, schema, &format);
  release_arrow(schema);
  if (!ok) return false;
  const ArrowKind kind = arrow_kind(format);
  note_zone(t, kind);
  return add_chunk(t, kind, format, array, 0, hold);
}

}  // namespace varnel::py
