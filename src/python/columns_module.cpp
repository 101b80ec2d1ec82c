// varneltime.columns: the table of the column functions (each one entry, see
// python/column_binding.h), the unpickler of Column, the conversions to
// other libraries written in Python, and the module itself.
#include <cstring>
#include <string>

#include "format/format_columns.h"
#include "ops/ops_columns.h"
#include "parse/parse_columns.h"
#include "python/column_binding.h"
#include "python/column_type.h"
#include "python/columns_helpers.h"
#include "docstrings.h"

namespace varnel::py {
namespace {

using col::ColumnOutcome;
using col::IntInput;
using col::Job;
using col::TextInput;

// Set only at the end of add_columns_module, once every step has succeeded. Until then
// columns_attr raises ImportError. The strong reference it holds is never released.
PyObject* columns_module = nullptr;

// ---------------------------------------------------------------- kernels as the table calls them

ColumnOutcome parse_format_rows(const Job& job, const TextInput& texts, TokenPattern pattern, tz::ZoneId zone) {
  // Adapts the table's call to the kernel: of the pattern, only its text is passed on.
  return col::parse_format_column(job, texts, pattern.text, zone);
}

// Same adapter for formatting. The kernel receives the pattern's text and the zone unchanged.
ColumnOutcome format_rows(const Job& job, const IntInput& times, TokenPattern pattern, tz::ZoneId zone) {
  return col::format_column(job, times, pattern.text, zone);
}

// One template serves two table entries: Negate is false for "add" and true for "subtract". An
// amount is either one value for every row (amount.one) or a column of per-row values, and each
// case calls its own add_column overload.
template <bool Negate>
ColumnOutcome add_rows(const Job& job, const IntInput& times, const Amounts& amount, TimeUnit unit, tz::ZoneId zone) {
  return amount.one ? col::add_column(job, times, amount.value, unit, zone, Negate)
                    : col::add_column(job, times, amount.column, unit, zone, Negate);
}

// As for add_rows: others is either one instant or a column of instants, and each case calls its
// own diff_column overload. as_float is passed through untouched.
ColumnOutcome diff_rows(const Job& job, const IntInput& times, const Instants& others, TimeUnit unit, bool as_float) {
  return others.one ? col::diff_column(job, times, others.value, unit, as_float)
                    : col::diff_column(job, times, others.column, unit, as_float);
}

// ---------------------------------------------------------------- unpickling

// The bytes of an optional buffer argument into `out`; false with an exception.
bool buffer_arg(PyObject* o, size_t expected, const char* what, col::Buffer& out) {
  // An absent buffer leaves out as it was and is not an error, whatever size was expected.
  if (o == Py_None) return true;
  char* data;
  Py_ssize_t size;
  if (PyBytes_AsStringAndSize(o, &data, &size) < 0) return false;
  // The size must match exactly. For example, validity for a length of 10 must be (10 + 7) / 8 = 2
  // bytes, and 1 or 3 bytes raise ValueError.
  if (static_cast<size_t>(size) != expected) {
    PyErr_Format(PyExc_ValueError, "a pickled column's %s holds %zd bytes, not %zu", what, size, expected);
    return false;
  }
  // PyErr_NoMemory sets MemoryError; the comma expression then returns false.
  if (!out.allocate(expected)) return PyErr_NoMemory(), false;
  std::memcpy(out.as(), data, expected);
  return true;
}

// The "--" line after the signature lets CPython expose the first line as the function's
// __text_signature__.
constexpr char kRebuildDoc[] =
    "_rebuild(kind, timezone, length, values, validity, data)\n--\n\nRebuilds a pickled column.";

// Rebuilds a pickled column, checking every size and offset: pickles may come
// from anywhere.
PyObject* rebuild_column(std::string_view kind, PyObject* zone_obj, int64_t length, PyObject* values,
                         PyObject* validity, PyObject* data) {
  // The column is filled in place and wrapped into a Column only at the end, so every early return
  // just drops it.
  auto c = std::make_shared<col::ColumnData>();
  static const col::ColumnKind kinds[] = {col::ColumnKind::Time, col::ColumnKind::Int, col::ColumnKind::Float,
                                          col::ColumnKind::Bool, col::ColumnKind::Text};
  bool known = false;
  // Each of the five kinds is compared by its name. A string matching none leaves known false.
  for (col::ColumnKind k : kinds)
    if (kind == kind_name(k)) c->kind = k, known = true;
  // The values buffer is required for every kind, and a negative length is refused before it is
  // cast to size_t.
  if (!known || length < 0 || values == Py_None) {
    PyErr_SetString(PyExc_ValueError, "not a pickled column");
    return nullptr;
  }
  const size_t n = static_cast<size_t>(length);
  c->length = n;
  // Only time columns carry a zone, looked up by its name; for other kinds the timezone argument
  // is not read. An unknown name raises the library's own invalid-timezone error.
  if (c->kind == col::ColumnKind::Time) {
    std::string_view name;
    if (!load_text(zone_obj, &name)) return prefix_argument_error("timezone"), nullptr;
    const auto zone = tz::find_zone(name);
    if (!zone) return raise_time_error(TimeError::invalid_timezone(name)), nullptr;
    c->zone = *zone;
  }
  // The offset width of a text column is inferred from the values size. Exactly (n + 1) * 8 bytes
  // means 8-byte offsets; any other size means 4-byte offsets, which buffer_arg then checks. For n
  // = 3, 32 bytes gives large offsets, 16 bytes gives small ones, and 20 bytes fails.
  if (c->kind == col::ColumnKind::Text) {
    if (!PyBytes_Check(values)) return PyErr_SetString(PyExc_TypeError, "not a pickled column"), nullptr;
    c->large_offsets = static_cast<size_t>(PyBytes_GET_SIZE(values)) == (n + 1) * 8;
  }
  // Bytes per entry: text offsets take 4 or 8, bools take 1, and time, int and float take 8. Text
  // has n + 1 entries, because row i spans offsets i and i + 1.
  const size_t width = c->kind == col::ColumnKind::Text ? (c->large_offsets ? 8 : 4)
                       : c->kind == col::ColumnKind::Bool ? 1 : 8;
  const size_t rows = c->kind == col::ColumnKind::Text ? n + 1 : n;
  // This bound keeps (n + 1) * 8, the largest size computed below, from overflowing size_t.
  // Validity is one bit per row, rounded up to whole bytes.
  if (n > (SIZE_MAX / 8) - 1 || !buffer_arg(values, rows * width, "values", c->values) ||
      !buffer_arg(validity, (n + 7) / 8, "validity", c->validity))
    return nullptr;
  if (c->kind == col::ColumnKind::Text) {
    // The data size is taken from the object itself, so any bytes length passes. A non-bytes
    // object gets 0 here and is then refused by PyBytes_AsStringAndSize inside buffer_arg.
    const size_t bytes = data == Py_None ? 0 : static_cast<size_t>(PyBytes_Check(data) ? PyBytes_GET_SIZE(data) : 0);
    if (!buffer_arg(data == Py_None ? Py_None : data, bytes, "data", c->data)) return nullptr;
    // When there are no data bytes (None or b""), the data buffer is still allocated with zero
    // size.
    if (c->data.empty() && !c->data.allocate(0)) return PyErr_NoMemory();
    // Every offset must be at least the one before it. The first must be 0, and none may point
    // past the data. For example, [0, 3, 3, 7] over 7 bytes passes, but [0, 5, 3] and [1, 4] fail.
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
  // The null count is recounted from the validity bits rather than taken from the pickle.
  for (size_t i = 0; i < n; ++i) c->null_count += c->valid(i) ? 0 : 1;
  // When no row is null, the validity buffer is dropped.
  if (c->null_count == 0) c->validity.reset();
  return new_column(std::move(c));
}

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

// Filled by columns_helper on its first successful call, then kept for the life of the process.
PyObject* helper_namespace = nullptr;

// ---------------------------------------------------------------- the module

PyMethodDef functions[] = {
    column_function<"parse", doc::columns_parse, col::parse_column, "texts", "timezone">(),
    column_function<"parse_format", doc::columns_parse_format, parse_format_rows, "texts", "pattern", "timezone">(),
    column_function<"to_iso", doc::columns_to_iso, col::to_iso_column, "times", "timezone">(),
    column_function<"format", doc::columns_format, format_rows, "times", "pattern", "timezone">(),
    column_function<"format_locale", doc::columns_format_locale, col::format_locale_column, "times", "pattern", "timezone",
                    "locale">(),
    column_function<"get", doc::columns_get, col::get_column, "times", "field", "timezone">(),
    column_function<"add", doc::columns_add, add_rows<false>, "times", "amount", "unit", "timezone">(),
    column_function<"subtract", doc::columns_subtract, add_rows<true>, "times", "amount", "unit", "timezone">(),
    column_function<"start_of", doc::columns_start_of, col::start_of_column, "times", "unit", "timezone">(),
    column_function<"end_of", doc::columns_end_of, col::end_of_column, "times", "unit", "timezone">(),
    column_function<"diff", doc::columns_diff, diff_rows, "times", "others", "unit", "as_float">(),
    function<"_rebuild", kRebuildDoc, rebuild_column, "kind", "timezone", "length", "values", "validity", "data">(),
    {nullptr, nullptr, 0, nullptr},
};

// A size of 0 gives the module no per-module state. The functions table ends in an all-null
// sentinel.
PyModuleDef columns_def = {
    PyModuleDef_HEAD_INIT,
    "varneltime.columns",
    doc::columns_module,
    0, functions, nullptr, nullptr, nullptr, nullptr,
};

// Appends name to the parent's existing __all__. If the parent has no __all__, the AttributeError
// from the lookup is left set and false is returned.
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

// Returns a new reference to a module attribute. It raises ImportError until add_columns_module
// has succeeded.
PyObject* columns_attr(const char* name) {
  if (columns_module == nullptr) {
    PyErr_SetString(PyExc_ImportError, "varneltime.columns is not initialized");
    return nullptr;
  }
  return PyObject_GetAttrString(columns_module, name);
}

// The first call runs the helpers' source in a fresh dict holding builtins and __name__, so the
// helpers report varneltime.columns as their module. If that fails, the dict is dropped and the
// next call tries again.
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
    // This defines the helpers. _need turns a failed import into MemoryError when memory caused
    // it, re-raises when the package is installed but broken, and otherwise raises ImportError
    // with an install hint. to_numpy turns int columns with nulls into float64 with NaN, and bool
    // columns with nulls into object arrays with None.
    PyObject* done = PyRun_String(kHelperSource, Py_file_input, ns, ns);
    if (done == nullptr) {
      Py_DECREF(ns);
      return nullptr;
    }
    Py_DECREF(done);
    helper_namespace = ns;  // kept for the life of the process
  }
  // PyDict_GetItemString returns a borrowed reference, so it is increfed before being handed to
  // the caller.
  PyObject* fn = PyDict_GetItemString(helper_namespace, name);
  if (fn == nullptr) {
    PyErr_Format(PyExc_AttributeError, "no column conversion %s", name);
    return nullptr;
  }
  Py_INCREF(fn);
  return fn;
}

// Steps run in order: the module, its __all__, Column, available_threads, sys.modules, then the
// parent's attribute and the parent's __all__. If either parent step fails, the sys.modules entry
// is removed, and any failure drops the module.
bool add_columns_module(PyObject* parent) {
  PyObject* module = PyModule_Create2(&columns_def, PYTHON_API_VERSION);
  if (module == nullptr) return false;
  // The format has one "s" per name, so its letters must match the 13 names. _rebuild stays out of
  // __all__.
  PyObject* all = Py_BuildValue("[sssssssssssss]", "Column", "parse", "parse_format", "to_iso", "format",
                                "format_locale", "get", "add", "subtract", "start_of", "end_of", "diff", "available_threads");
  // PyModule_AddObject steals the reference only on success, so on failure it is released here.
  bool ok = all != nullptr && PyModule_AddObject(module, "__all__", all) == 0;
  if (!ok) Py_XDECREF(all);
  column_type = ok ? create_column_type() : nullptr;
  ok = ok && column_type != nullptr;
  if (ok) {
    // One reference goes to the module through AddObject; the other stays with column_type.
    Py_INCREF(column_type);  // kept for the life of the process
    ok = PyModule_AddObject(module, "Column", reinterpret_cast<PyObject*>(column_type)) == 0;
    if (!ok) Py_DECREF(column_type);
  }
  if (ok) {
    // The CPU count is read once, at import, and published as a plain int.
    PyObject* cpus = PyLong_FromUnsignedLong(col::available_cpus());
    ok = cpus != nullptr && PyModule_AddObject(module, "available_threads", cpus) == 0;
    if (!ok) Py_XDECREF(cpus);
  }
  PyObject* modules = ok ? PyImport_GetModuleDict() : nullptr;
  // Registered in sys.modules so that importing varneltime.columns by its dotted name finds this
  // module object.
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
