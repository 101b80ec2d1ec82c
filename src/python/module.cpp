// Module initialization: creates the two classes and the module functions.
#include <atomic>
#include <exception>

#include "core/unit.h"
#include "format/locale_packs.h"
#include "python/binding.h"
#include "python/columns_helpers.h"
#include "python/datetime_interop.h"
#include "zone/zone_list.h"
#include "docstrings.h"

namespace varnel::py {
namespace {

// 0: never initialized, 1: initializing, 2: done. Imports of one module are
// serialised by the import system, but a second interpreter or a loader of
// its own may call the init function from another thread: the exchange lets
// exactly one call through.
std::atomic<int> init_state{0};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "varneltime", doc::varneltime_module, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Adds `value` under `name` and lists the name in __all__.
bool add_public(PyObject* module, const char* name, PyObject* value) {
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) {
    PyErr_Clear();
    all = PyList_New(0);
    if (all == nullptr || PyObject_SetAttrString(module, "__all__", all) < 0) {
      Py_XDECREF(all);
      return false;
    }
  }
  PyObject* text = PyUnicode_FromString(name);
  const bool ok = text != nullptr && PyList_Append(all, text) == 0 && PyObject_SetAttrString(module, name, value) == 0;
  Py_XDECREF(text);
  Py_DECREF(all);
  return ok;
}

bool add_type(PyObject* module, const char* name, PyTypeObject* type) {
  if (type == nullptr) return false;
  const bool ok = add_public(module, name, reinterpret_cast<PyObject*>(type));
  Py_DECREF(type);  // the module and the type's own users hold it from here
  return ok;
}

bool add_function(PyObject* module, PyMethodDef* def) {
  PyObject* fn = PyCFunction_NewEx(def, module, PyModule_GetNameObject(module));
  if (fn == nullptr) return false;
  const bool ok = add_public(module, def->ml_name, fn);
  Py_DECREF(fn);
  return ok;
}

PyObject* create_module() {
  PyObject* module = PyModule_Create2(&module_def, PYTHON_API_VERSION);
  if (module == nullptr) return nullptr;
#ifdef Py_GIL_DISABLED
  // Safe without the interpreter lock: see docs/decisions/free-threading.md.
  if (PyUnstable_Module_SetGIL(module, Py_MOD_GIL_NOT_USED) < 0) {
    Py_DECREF(module);
    return nullptr;
  }
#endif

  // The C++ runtime keeps its per-thread exception state in thread-local
  // storage that is allocated on first use, and the process aborts if that
  // allocation fails. Make the importing thread's now, while memory is
  // plentiful, so that a std::bad_alloc thrown there when the heap is
  // exhausted can still become a MemoryError.
  // (The call is pure to the compiler; the volatile keeps it.)
  [[maybe_unused]] volatile const int in_flight = std::uncaught_exceptions();

  static PyMethodDef functions[] = {
      module_function<"supported_units", doc::varneltime_supported_units, supported_units>(),
      module_function<"supported_locales", doc::varneltime_supported_locales, supported_locales>(),
      module_function<"supported_timezones", doc::varneltime_supported_timezones, tz::sorted_zone_names>(),
  };
  if (!init_binding_names() || !init_datetime_names()) {
    Py_DECREF(module);
    return nullptr;
  }

  // The classes are published under lower-case names only (their own names
  // are VarnelDuration and VarnelTime); __all__ lists exactly the names the
  // module holds, so `from varneltime import *` works.
  duration_type = create_duration_type();
  if (duration_type) Py_INCREF(duration_type);  // kept for the life of the process
  bool ok = add_type(module, "varnel_duration", duration_type);
  if (ok) {
    time_type = create_time_type();
    if (time_type) Py_INCREF(time_type);
    ok = add_type(module, "varnel_time", time_type);
  }
  for (PyMethodDef& def : functions) ok = ok && add_function(module, &def);
  // varneltime.columns last: it cleans up after itself, and nothing after it can fail.
  ok = ok && add_columns_module(module);
  if (!ok) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}

PyObject* init_module() {
  int expected = 0;
  if (!init_state.compare_exchange_strong(expected, 1)) {
    PyErr_SetString(PyExc_ImportError,
                    "varneltime may only be initialized once per interpreter process");
    return nullptr;
  }
  PyObject* module = create_module();
  init_state.store(module != nullptr ? 2 : 0);  // a failed import may be tried again
  return module;
}

}  // namespace
}  // namespace varnel::py

PyMODINIT_FUNC PyInit_varneltime(void) { return varnel::py::init_module(); }
