// varneltime.columns: the column functions. Each one converts and checks its
// arguments (zone, unit, pattern, locale, field, errors=, threads=) before
// any row is read, turns its containers into spans, releases the interpreter
// lock for the work when there is enough of it, and wraps the result in a
// Column; a failing row is raised as the scalar method's ValueError message
// followed by " (row N)".
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <atomic>
#include <string>

#include "core/column_map.h"
#include "core/column_run.h"
#include "format/format_columns.h"
#include "format/locale_packs.h"
#include "ops/ops_columns.h"
#include "format/convert_pattern.h"
#include "parse/parse_columns.h"
#include "python/binding.h"
#include "python/column_type.h"
#include "python/columns_helpers.h"
#include "python/columns_input.h"
#include "docstrings.h"

namespace varnel::py {
namespace {

using col::ColumnOutcome;
using col::IntInput;
using col::Job;
using col::TextInput;

// Rows per unit of work, and below which a call runs on the calling thread
// without releasing the lock (the lock's hand-over costs more than the rows).
constexpr size_t kUnitRows = 4096;
constexpr size_t kInlineRows = 16384;
// Each thread gets at least this many rows.
constexpr size_t kRowsPerThread = 16384;

PyObject* columns_module = nullptr;

// A column function's body through the one exception guard. A signal that
// came after the last poll (while the call freed its inputs, 15 ms for a list
// of 10^7 texts, or built its result) stops the call here, not once it has
// returned.
template <class F>
PyObject* column_call(F&& body) {
  PyObject* result = guarded(std::forward<F>(body));
  if (result != nullptr && PyErr_CheckSignals() < 0) Py_CLEAR(result);
  return result;
}

// ---------------------------------------------------------------- arguments

struct Options {
  col::OnError on_error = col::OnError::Raise;
  unsigned threads = 1;
};

bool load_options(PyObject* errors, PyObject* threads, Options& out) {
  if (errors != nullptr) {
    std::string_view e;
    if (!PyUnicode_Check(errors)) {
      set_cast_error(errors, "str");
      prefix_argument_error("errors");
      return false;
    }
    if (!load_text(errors, &e)) return false;
    if (e == "raise") {
      out.on_error = col::OnError::Raise;
    } else if (e == "null") {
      out.on_error = col::OnError::Null;
    } else {
      PyErr_Format(PyExc_ValueError, "errors must be 'raise' or 'null', not %R", errors);
      return false;
    }
  }
  if (threads == nullptr || threads == Py_None) {
    out.threads = col::available_cpus();
    return true;
  }
  if (PyBool_Check(threads) || !PyLong_Check(threads)) {
    PyErr_Format(PyExc_TypeError, "threads must be a positive int or None, not '%s'", Py_TYPE(threads)->tp_name);
    return false;
  }
  const long long n = PyLong_AsLongLong(threads);
  if (n == -1 && PyErr_Occurred()) return false;
  if (n < 1) {
    PyErr_Format(PyExc_ValueError, "threads must be a positive int or None, not %lld", n);
    return false;
  }
  out.threads = n > 1024 ? 1024 : static_cast<unsigned>(n);
  return true;
}

bool load_str(PyObject* o, const char* name, std::string_view* out) {
  if (load_text(o, out)) return true;
  prefix_argument_error(name);
  return false;
}

bool load_opt_str(PyObject* o, const char* name, OptText* out) {
  if (o == Py_None) return true;
  std::string_view s;
  if (!load_str(o, name, &s)) return false;
  *out = s;
  return true;
}

// A core error raised as ValueError; false for the caller to return.
template <class T>
bool check(const Result<T>& r) {
  if (r) return true;
  raise_time_error(r.error());
  return false;
}

// No fault, or one to raise.
bool check(const std::optional<TimeError>& fault) {
  if (!fault) return true;
  raise_time_error(*fault);
  return false;
}

bool load_zone(PyObject* o, tz::ZoneId* out) {
  OptText text;
  if (!load_opt_str(o, "timezone", &text)) return false;
  auto zone = parse_zone(text);
  if (!check(zone)) return false;
  *out = *zone;
  return true;
}

// The zone of a function over times: the one given, else the zone the input
// carries (`own`: a time Column's, an Arrow timestamp's, a zone-aware pandas
// Series'), else UTC. Read after the input, as the input names its own zone.
bool load_zone_or_own(PyObject* o, const std::string& own, tz::ZoneId* out) {
  if (o != Py_None || own.empty()) return load_zone(o, out);
  auto zone = parse_zone(std::string_view(own));
  if (!zone) {
    const std::string msg = error_message(zone.error()) +
                            " (the zone of argument 'times'; pass timezone= to read the times in a zone of the tz database)";
    PyErr_SetString(PyExc_ValueError, msg.c_str());
    return false;
  }
  *out = *zone;
  return true;
}

bool load_unit(PyObject* o, TimeUnit* out) {
  std::string_view text;
  if (!load_str(o, "unit", &text)) return false;
  auto unit = parse_unit(text);
  if (!check(unit)) return false;
  *out = *unit;
  return true;
}

bool same_length(size_t a, size_t b, const char* first, const char* second) {
  if (a == b) return true;
  PyErr_Format(PyExc_ValueError, "'%s' and '%s' differ in length (%zu and %zu)", first, second, a, b);
  return false;
}

// ---------------------------------------------------------------- running

// The interpreter lock released for the life of the object, and taken back
// for a moment to check for signals.
class Unlocked {
 public:
  Unlocked() : state_(PyEval_SaveThread()) {}
  Unlocked(const Unlocked&) = delete;
  ~Unlocked() { PyEval_RestoreThread(state_); }

  // False when a signal handler raised (Ctrl-C: KeyboardInterrupt).
  bool check_signals() {
    PyEval_RestoreThread(state_);
    const bool go_on = PyErr_CheckSignals() == 0;
    state_ = PyEval_SaveThread();
    return go_on;
  }

 private:
  PyThreadState* state_;
};

// Whether this is the interpreter's main thread, the only one whose signal
// handlers run: elsewhere there is nothing to check, and taking the lock back
// every few milliseconds only competes with the threads that hold it (a Dask
// worker's, say). The main thread's id is read once, from `threading`.
bool on_main_thread() {
  static std::atomic<unsigned long> main_id{0};
  unsigned long id = main_id.load(std::memory_order_relaxed);
  if (id == 0) {
    PyObject* threading = PyImport_ImportModule("threading");
    PyObject* main = threading ? PyObject_CallMethod(threading, "main_thread", nullptr) : nullptr;
    PyObject* ident = main ? PyObject_GetAttrString(main, "ident") : nullptr;
    if (ident != nullptr) id = PyLong_AsUnsignedLong(ident);
    Py_XDECREF(ident);
    Py_XDECREF(main);
    Py_XDECREF(threading);
    if (id == 0 || PyErr_Occurred()) {
      PyErr_Clear();
      return true;  // unknown: check, as before
    }
    main_id.store(id, std::memory_order_relaxed);
  }
  return PyThread_get_thread_ident() == id;
}

template <class Work>
PyObject* run_column(const Options& options, const InputHold& hold, const char* arg, size_t rows, Work work) {
  Job job;
  job.on_error = options.on_error;
  job.plan.length = rows;
  job.plan.unit_rows = kUnitRows;
  const size_t most = rows / kRowsPerThread > 1 ? rows / kRowsPerThread : 1;
  job.plan.threads = static_cast<unsigned>(options.threads < most ? options.threads : most);
  ColumnOutcome out;
  if (rows < kInlineRows) {
    out = work(job);
  } else {
    const bool main = on_main_thread();
    Unlocked unlocked;
    if (main) job.plan.poll = [&unlocked] { return unlocked.check_signals(); };
    out = work(job);
  }
  if (!check_not_torn(hold, arg)) return nullptr;
  switch (out.status) {
    case col::RunStatus::Done: return new_column(std::move(out.column));
    case col::RunStatus::RowFailed: {
      const std::string msg = error_message(out.error) + " (row " + std::to_string(out.row) + ")";
      PyObject* text = PyUnicode_DecodeUTF8(msg.data(), static_cast<Py_ssize_t>(msg.size()), "replace");
      if (text != nullptr) {
        PyErr_SetObject(PyExc_ValueError, text);
        Py_DECREF(text);
      }
      return nullptr;
    }
    case col::RunStatus::Cancelled:
      if (!PyErr_Occurred()) PyErr_SetString(PyExc_KeyboardInterrupt, "");
      return nullptr;
    case col::RunStatus::OutOfMemory: return PyErr_NoMemory();
  }
  return nullptr;
}

#define VT_KWLIST(...) \
  static const char* names_[] = {__VA_ARGS__, "errors", "threads", nullptr}; \
  char** names = const_cast<char**>(names_)

// ---------------------------------------------------------------- parsing

PyObject* fn_parse(PyObject*, PyObject* args, PyObject* kwargs) {
  return column_call([&]() -> PyObject* {
    VT_KWLIST("texts", "timezone");
    PyObject *texts, *timezone, *errors = nullptr, *threads = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|$OO:parse", names, &texts, &timezone, &errors, &threads))
      return nullptr;
    Options opt;
    tz::ZoneId zone = tz::utc_zone();
    if (!load_zone(timezone, &zone) || !load_options(errors, threads, opt)) return nullptr;
    TextInput in;
    InputHold hold;
    if (!load_text_column(texts, "texts", in, hold)) return nullptr;
    return run_column(opt, hold, "texts", in.length(), [&](const Job& job) { return col::parse_column(job, in, zone); });
  });
}

PyObject* fn_parse_format(PyObject*, PyObject* args, PyObject* kwargs) {
  return column_call([&]() -> PyObject* {
    VT_KWLIST("texts", "pattern", "timezone");
    PyObject *texts, *pattern_obj, *timezone, *errors = nullptr, *threads = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|$OO:parse_format", names, &texts, &pattern_obj, &timezone,
                                     &errors, &threads))
      return nullptr;
    Options opt;
    std::string_view pattern;
    tz::ZoneId zone = tz::utc_zone();
    if (!load_str(pattern_obj, "pattern", &pattern) || !load_zone(timezone, &zone) ||
        !check(fmt::pattern_fault(pattern)) || !load_options(errors, threads, opt))
      return nullptr;
    TextInput in;
    InputHold hold;
    if (!load_text_column(texts, "texts", in, hold)) return nullptr;
    return run_column(opt, hold, "texts", in.length(),
                      [&](const Job& job) { return col::parse_format_column(job, in, pattern, zone); });
  });
}

// ---------------------------------------------------------------- formatting

PyObject* fn_to_iso(PyObject*, PyObject* args, PyObject* kwargs) {
  return column_call([&]() -> PyObject* {
    VT_KWLIST("times", "timezone");
    PyObject *times, *timezone, *errors = nullptr, *threads = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|$OO:to_iso", names, &times, &timezone, &errors, &threads))
      return nullptr;
    Options opt;
    tz::ZoneId zone = tz::utc_zone();
    if (!load_zone(timezone, &zone) || !load_options(errors, threads, opt)) return nullptr;
    IntInput in;
    InputHold hold;
    std::string own;
    if (!load_int_column(times, "times", true, in, hold, &own) || !load_zone_or_own(timezone, own, &zone))
      return nullptr;
    return run_column(opt, hold, "times", in.length(), [&](const Job& job) { return col::to_iso_column(job, in, zone); });
  });
}

PyObject* fn_format(PyObject*, PyObject* args, PyObject* kwargs) {
  return column_call([&]() -> PyObject* {
    VT_KWLIST("times", "pattern", "timezone");
    PyObject *times, *pattern_obj, *timezone, *errors = nullptr, *threads = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|$OO:format", names, &times, &pattern_obj, &timezone, &errors,
                                     &threads))
      return nullptr;
    Options opt;
    std::string_view pattern;
    tz::ZoneId zone = tz::utc_zone();
    if (!load_str(pattern_obj, "pattern", &pattern) || !load_zone(timezone, &zone) ||
        !check(fmt::pattern_fault(pattern)) || !load_options(errors, threads, opt))
      return nullptr;
    IntInput in;
    InputHold hold;
    std::string own;
    if (!load_int_column(times, "times", true, in, hold, &own) || !load_zone_or_own(timezone, own, &zone))
      return nullptr;
    return run_column(opt, hold, "times", in.length(), [&](const Job& job) { return col::format_column(job, in, pattern, zone); });
  });
}

PyObject* fn_format_locale(PyObject*, PyObject* args, PyObject* kwargs) {
  return column_call([&]() -> PyObject* {
    VT_KWLIST("times", "pattern", "timezone", "locale");
    PyObject *times, *pattern_obj, *timezone, *locale_obj, *errors = nullptr, *threads = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOO|$OO:format_locale", names, &times, &pattern_obj, &timezone,
                                     &locale_obj, &errors, &threads))
      return nullptr;
    Options opt;
    std::string_view pattern;
    OptText locale;
    tz::ZoneId zone = tz::utc_zone();
    if (!load_str(pattern_obj, "pattern", &pattern) || !load_zone(timezone, &zone) ||
        !load_opt_str(locale_obj, "locale", &locale))
      return nullptr;
    auto pack = lookup_locale(locale);
    if (!check(pack) || !load_options(errors, threads, opt)) return nullptr;
    IntInput in;
    InputHold hold;
    std::string own;
    if (!load_int_column(times, "times", true, in, hold, &own) || !load_zone_or_own(timezone, own, &zone))
      return nullptr;
    return run_column(opt, hold, "times", in.length(),
                      [&](const Job& job) { return col::format_locale_column(job, in, pattern, zone, **pack); });
  });
}

// ---------------------------------------------------------------- fields and arithmetic

PyObject* fn_get(PyObject*, PyObject* args, PyObject* kwargs) {
  return column_call([&]() -> PyObject* {
    VT_KWLIST("times", "field", "timezone");
    PyObject *times, *field_obj, *timezone, *errors = nullptr, *threads = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|$OO:get", names, &times, &field_obj, &timezone, &errors,
                                     &threads))
      return nullptr;
    Options opt;
    std::string_view field_text;
    tz::ZoneId zone = tz::utc_zone();
    if (!load_str(field_obj, "field", &field_text) || !load_zone(timezone, &zone)) return nullptr;
    auto field = col::parse_get_field(field_text);
    if (!check(field) || !load_options(errors, threads, opt)) return nullptr;
    IntInput in;
    InputHold hold;
    std::string own;
    if (!load_int_column(times, "times", true, in, hold, &own) || !load_zone_or_own(timezone, own, &zone))
      return nullptr;
    return run_column(opt, hold, "times", in.length(), [&](const Job& job) { return col::get_column(job, in, *field, zone); });
  });
}

PyObject* add_or_subtract(PyObject* args, PyObject* kwargs, bool negate) {
  return column_call([&]() -> PyObject* {
    VT_KWLIST("times", "amount", "unit", "timezone");
    PyObject *times, *amount_obj, *unit_obj, *timezone, *errors = nullptr, *threads = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, negate ? "OOOO|$OO:subtract" : "OOOO|$OO:add", names, &times,
                                     &amount_obj, &unit_obj, &timezone, &errors, &threads))
      return nullptr;
    Options opt;
    int64_t amount = 0;
    const bool scalar = is_scalar(amount_obj);
    if (scalar && !load_int(amount_obj, &amount)) return prefix_argument_error("amount"), nullptr;
    TimeUnit unit;
    tz::ZoneId zone = tz::utc_zone();
    if (!load_unit(unit_obj, &unit) || !load_zone(timezone, &zone) || !load_options(errors, threads, opt))
      return nullptr;
    IntInput in, amounts;
    InputHold hold;
    std::string own;
    if (!load_int_column(times, "times", true, in, hold, &own) || !load_zone_or_own(timezone, own, &zone))
      return nullptr;
    if (scalar)
      return run_column(opt, hold, "times", in.length(),
                        [&](const Job& job) { return col::add_column(job, in, amount, unit, zone, negate); });
    if (!load_int_column(amount_obj, "amount", false, amounts, hold) ||
        !same_length(in.length(), amounts.length(), "times", "amount"))
      return nullptr;
    return run_column(opt, hold, "times", in.length(),
                      [&](const Job& job) { return col::add_column(job, in, amounts, unit, zone, negate); });
  });
}

PyObject* fn_add(PyObject*, PyObject* args, PyObject* kwargs) { return add_or_subtract(args, kwargs, false); }
PyObject* fn_subtract(PyObject*, PyObject* args, PyObject* kwargs) { return add_or_subtract(args, kwargs, true); }

PyObject* start_or_end(PyObject* args, PyObject* kwargs, bool end) {
  return column_call([&]() -> PyObject* {
    VT_KWLIST("times", "unit", "timezone");
    PyObject *times, *unit_obj, *timezone, *errors = nullptr, *threads = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, end ? "OOO|$OO:end_of" : "OOO|$OO:start_of", names, &times,
                                     &unit_obj, &timezone, &errors, &threads))
      return nullptr;
    Options opt;
    TimeUnit unit;
    tz::ZoneId zone = tz::utc_zone();
    if (!load_unit(unit_obj, &unit) || !load_zone(timezone, &zone) || !load_options(errors, threads, opt))
      return nullptr;
    IntInput in;
    InputHold hold;
    std::string own;
    if (!load_int_column(times, "times", true, in, hold, &own) || !load_zone_or_own(timezone, own, &zone))
      return nullptr;
    return run_column(opt, hold, "times", in.length(), [&](const Job& job) {
      return end ? col::end_of_column(job, in, unit, zone) : col::start_of_column(job, in, unit, zone);
    });
  });
}

PyObject* fn_start_of(PyObject*, PyObject* args, PyObject* kwargs) { return start_or_end(args, kwargs, false); }
PyObject* fn_end_of(PyObject*, PyObject* args, PyObject* kwargs) { return start_or_end(args, kwargs, true); }

PyObject* fn_diff(PyObject*, PyObject* args, PyObject* kwargs) {
  return column_call([&]() -> PyObject* {
    VT_KWLIST("times", "others", "unit", "as_float");
    PyObject *times, *others_obj, *unit_obj, *as_float_obj, *errors = nullptr, *threads = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOO|$OO:diff", names, &times, &others_obj, &unit_obj,
                                     &as_float_obj, &errors, &threads))
      return nullptr;
    Options opt;
    int64_t other = 0;
    const bool scalar = is_scalar(others_obj);
    if (scalar) {
      if (time_type != nullptr && Py_TYPE(others_obj) == time_type)
        other = reinterpret_cast<TimeObject*>(others_obj)->value.utc_ms;
      else if (!load_int(others_obj, &other))
        return prefix_argument_error("others"), nullptr;
    }
    TimeUnit unit;
    bool as_float = false;
    if (!load_unit(unit_obj, &unit)) return nullptr;
    if (!load_bool(as_float_obj, &as_float)) return prefix_argument_error("as_float"), nullptr;
    if (scalar && !ms_in_range(other)) return raise_time_error(TimeError::invalid_timestamp(other)), nullptr;
    if (!load_options(errors, threads, opt)) return nullptr;
    IntInput in, others;
    InputHold hold;
    if (!load_int_column(times, "times", true, in, hold)) return nullptr;
    if (scalar)
      return run_column(opt, hold, "times", in.length(), [&](const Job& job) { return col::diff_column(job, in, other, unit, as_float); });
    if (!load_int_column(others_obj, "others", true, others, hold) ||
        !same_length(in.length(), others.length(), "times", "others"))
      return nullptr;
    return run_column(opt, hold, "times", in.length(),
                      [&](const Job& job) { return col::diff_column(job, in, others, unit, as_float); });
  });
}

// ---------------------------------------------------------------- unpickling

// The bytes of an optional buffer argument into `out`; false with an exception.
bool buffer_arg(PyObject* o, size_t expected, const char* what, col::Buffer& out) {
  if (o == Py_None) return true;
  char* data;
  Py_ssize_t size;
  if (PyBytes_AsStringAndSize(o, &data, &size) < 0) return false;
  if (static_cast<size_t>(size) != expected) {
    PyErr_Format(PyExc_ValueError, "a pickled column's %s holds %zd bytes, not %zu", what, size, expected);
    return false;
  }
  if (!out.allocate(expected)) return PyErr_NoMemory(), false;
  std::memcpy(out.as(), data, expected);
  return true;
}

// Rebuilds a pickled column, checking every size and offset: pickles may come
// from anywhere.
PyObject* fn_rebuild(PyObject*, PyObject* args) {
  return column_call([&]() -> PyObject* {
    const char* kind_text;
    PyObject *zone_obj, *values, *validity, *data;
    Py_ssize_t length;
    if (!PyArg_ParseTuple(args, "sOnOOO:_rebuild", &kind_text, &zone_obj, &length, &values, &validity, &data))
      return nullptr;
    auto c = std::make_shared<col::ColumnData>();
    const std::string_view kind(kind_text);
    static const col::ColumnKind kinds[] = {col::ColumnKind::Time, col::ColumnKind::Int, col::ColumnKind::Float,
                                            col::ColumnKind::Bool, col::ColumnKind::Text};
    bool known = false;
    for (col::ColumnKind k : kinds)
      if (kind == kind_name(k)) c->kind = k, known = true;
    if (!known || length < 0 || values == Py_None) {
      PyErr_SetString(PyExc_ValueError, "not a pickled column");
      return nullptr;
    }
    const size_t n = static_cast<size_t>(length);
    c->length = n;
    if (c->kind == col::ColumnKind::Time) {
      std::string_view name;
      if (!load_str(zone_obj, "timezone", &name)) return nullptr;
      const auto zone = tz::find_zone(name);
      if (!zone) return raise_time_error(TimeError::invalid_timezone(name)), nullptr;
      c->zone = *zone;
    }
    if (c->kind == col::ColumnKind::Text) {
      if (!PyBytes_Check(values)) return PyErr_SetString(PyExc_TypeError, "not a pickled column"), nullptr;
      c->large_offsets = static_cast<size_t>(PyBytes_GET_SIZE(values)) == (n + 1) * 8;
    }
    const size_t width = c->kind == col::ColumnKind::Text ? (c->large_offsets ? 8 : 4)
                         : c->kind == col::ColumnKind::Bool ? 1 : 8;
    const size_t rows = c->kind == col::ColumnKind::Text ? n + 1 : n;
    if (n > (SIZE_MAX / 8) - 1 || !buffer_arg(values, rows * width, "values", c->values) ||
        !buffer_arg(validity, (n + 7) / 8, "validity", c->validity))
      return nullptr;
    if (c->kind == col::ColumnKind::Text) {
      const size_t bytes = data == Py_None ? 0 : static_cast<size_t>(PyBytes_Check(data) ? PyBytes_GET_SIZE(data) : 0);
      if (!buffer_arg(data == Py_None ? Py_None : data, bytes, "data", c->data)) return nullptr;
      if (c->data.empty() && !c->data.allocate(0)) return PyErr_NoMemory();
      int64_t previous = 0;
      for (size_t i = 0; i <= n; ++i) {
        const int64_t at = c->offset_at(i);
        if (at < previous || (i == 0 && at != 0) || static_cast<size_t>(at) > bytes) {
          PyErr_SetString(PyExc_ValueError, "a pickled text column has offsets out of order or out of range");
          return nullptr;
        }
        previous = at;
      }
    }
    for (size_t i = 0; i < n; ++i) c->null_count += c->valid(i) ? 0 : 1;
    if (c->null_count == 0) c->validity.reset();
    return new_column(std::move(c));
  });
}

#undef VT_KWLIST

// ---------------------------------------------------------------- the conversions written in Python

constexpr const char* kHelperSource = R"PY(
def _short_of_memory(error):
    # An import that failed for memory: a MemoryError in the chain, or the
    # loader's "cannot allocate memory" / "failed to map segment".
    seen = set()
    while error is not None and id(error) not in seen:
        seen.add(id(error))
        text = str(error).lower()
        if isinstance(error, MemoryError) or "cannot allocate memory" in text or "failed to map segment" in text:
            return True
        error = error.__cause__ or error.__context__
    return False


def _need(name, method):
    try:
        return __import__(name)
    except ImportError as e:
        if _short_of_memory(e):
            raise MemoryError(f"Column.{method}() could not load {name}: {e}") from e
        import importlib.util
        try:
            installed = importlib.util.find_spec(name) is not None
        except (ImportError, ValueError):
            installed = False
        if installed:
            raise
        raise ImportError(f"Column.{method}() needs {name}, which is not installed (pip install {name})") from e


def to_numpy(col):
    np = _need("numpy", "to_numpy")
    kind = col.kind
    if kind == "text":
        return np.array(col.to_list(), dtype=object)
    if col.null_count == 0 or kind in ("time", "float"):
        return np.asarray(col)
    nulls = np.asarray(col.is_null())
    if kind == "int":
        out = np.asarray(col).astype(np.float64)
        out[nulls] = np.nan
        return out
    out = np.asarray(col).astype(object)
    out[nulls] = None
    return out


def to_arrow(col):
    return _need("pyarrow", "to_arrow").array(col)


def to_polars(col):
    return _need("polars", "to_polars").Series(col)


def to_pandas(col):
    pd = _need("pandas", "to_pandas")
    np = _need("numpy", "to_pandas")
    kind = col.kind
    if kind == "time":
        return pd.Series(np.asarray(col)).dt.tz_localize("UTC").dt.tz_convert(col.timezone)
    if kind == "text":
        return pd.Series(col.to_list())
    if col.null_count == 0 or kind == "float":
        return pd.Series(np.asarray(col))
    nulls = np.asarray(col.is_null())
    if kind == "int":
        return pd.Series(pd.arrays.IntegerArray(np.asarray(col), nulls))
    return pd.Series(pd.arrays.BooleanArray(np.asarray(col), nulls))
)PY";

PyObject* helper_namespace = nullptr;

// ---------------------------------------------------------------- the module

PyMethodDef functions[] = {
    {"parse", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn_parse)), METH_VARARGS | METH_KEYWORDS,
     doc::columns_parse},
    {"parse_format", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn_parse_format)),
     METH_VARARGS | METH_KEYWORDS,
     doc::columns_parse_format},
    {"to_iso", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn_to_iso)), METH_VARARGS | METH_KEYWORDS,
     doc::columns_to_iso},
    {"format", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn_format)), METH_VARARGS | METH_KEYWORDS,
     doc::columns_format},
    {"format_locale", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn_format_locale)),
     METH_VARARGS | METH_KEYWORDS,
     doc::columns_format_locale},
    {"get", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn_get)), METH_VARARGS | METH_KEYWORDS,
     doc::columns_get},
    {"add", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn_add)), METH_VARARGS | METH_KEYWORDS,
     doc::columns_add},
    {"subtract", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn_subtract)),
     METH_VARARGS | METH_KEYWORDS,
     doc::columns_subtract},
    {"start_of", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn_start_of)),
     METH_VARARGS | METH_KEYWORDS,
     doc::columns_start_of},
    {"end_of", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn_end_of)), METH_VARARGS | METH_KEYWORDS,
     doc::columns_end_of},
    {"diff", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn_diff)), METH_VARARGS | METH_KEYWORDS,
     doc::columns_diff},
    {"_rebuild", fn_rebuild, METH_VARARGS, "Rebuilds a pickled column."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef columns_def = {
    PyModuleDef_HEAD_INIT,
    "varneltime.columns",
    doc::columns_module,
    0, functions, nullptr, nullptr, nullptr, nullptr,
};

bool add_to_all(PyObject* module, const char* name) {
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) return false;
  PyObject* text = PyUnicode_FromString(name);
  const bool ok = text != nullptr && PyList_Append(all, text) == 0;
  Py_XDECREF(text);
  Py_DECREF(all);
  return ok;
}

}  // namespace

PyObject* columns_attr(const char* name) {
  if (columns_module == nullptr) {
    PyErr_SetString(PyExc_ImportError, "varneltime.columns is not initialized");
    return nullptr;
  }
  return PyObject_GetAttrString(columns_module, name);
}

PyObject* columns_helper(const char* name) {
  if (helper_namespace == nullptr) {
    PyObject* ns = PyDict_New();
    if (ns == nullptr) return nullptr;
    PyObject* name_text = PyUnicode_FromString("varneltime.columns");
    const bool set = name_text != nullptr && PyDict_SetItemString(ns, "__builtins__", PyEval_GetBuiltins()) == 0 &&
                     PyDict_SetItemString(ns, "__name__", name_text) == 0;
    Py_XDECREF(name_text);
    if (!set) {
      Py_DECREF(ns);
      return nullptr;
    }
    PyObject* done = PyRun_String(kHelperSource, Py_file_input, ns, ns);
    if (done == nullptr) {
      Py_DECREF(ns);
      return nullptr;
    }
    Py_DECREF(done);
    helper_namespace = ns;  // kept for the life of the process
  }
  PyObject* fn = PyDict_GetItemString(helper_namespace, name);
  if (fn == nullptr) {
    PyErr_Format(PyExc_AttributeError, "no column conversion %s", name);
    return nullptr;
  }
  Py_INCREF(fn);
  return fn;
}

bool add_columns_module(PyObject* parent) {
  PyObject* module = PyModule_Create2(&columns_def, 1013);
  if (module == nullptr) return false;
  PyObject* all = Py_BuildValue("[sssssssssssss]", "Column", "parse", "parse_format", "to_iso", "format",
                                "format_locale", "get", "add", "subtract", "start_of", "end_of", "diff", "available_threads");
  bool ok = all != nullptr && PyModule_AddObject(module, "__all__", all) == 0;
  if (!ok) Py_XDECREF(all);
  column_type = ok ? create_column_type() : nullptr;
  ok = ok && column_type != nullptr;
  if (ok) {
    Py_INCREF(column_type);  // kept for the life of the process
    ok = PyModule_AddObject(module, "Column", reinterpret_cast<PyObject*>(column_type)) == 0;
    if (!ok) Py_DECREF(column_type);
  }
  if (ok) {
    PyObject* cpus = PyLong_FromUnsignedLong(col::available_cpus());
    ok = cpus != nullptr && PyModule_AddObject(module, "available_threads", cpus) == 0;
    if (!ok) Py_XDECREF(cpus);
  }
  PyObject* modules = ok ? PyImport_GetModuleDict() : nullptr;
  ok = ok && modules != nullptr && PyDict_SetItemString(modules, "varneltime.columns", module) == 0;
  if (ok && (PyObject_SetAttrString(parent, "columns", module) < 0 || !add_to_all(parent, "columns"))) {
    PyDict_DelItemString(modules, "varneltime.columns");
    ok = false;
  }
  if (!ok) {
    Py_DECREF(module);
    return false;
  }
  columns_module = module;  // the reference is kept: the module lives as long as the process
  return true;
}

}  // namespace varnel::py
