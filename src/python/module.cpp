// Module initialization: creates the two classes and the module functions.
#include "core/unit.h"
#include "format/locale_packs.h"
#include "python/binding.h"
#include "python/columns_helpers.h"

namespace varnel::py {
namespace {

bool initialized = false;

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "varneltime", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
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

// The class objects are published under lower-case names only; __all__ lists
// exactly the names that remain, so `from varneltime import *` works.
bool rename_class(PyObject* module, const char* class_name, const char* public_name) {
  PyObject* cls = PyObject_GetAttrString(module, class_name);
  if (cls == nullptr) return false;
  bool ok = add_public(module, public_name, cls) && PyObject_DelAttrString(module, class_name) == 0;
  Py_DECREF(cls);
  if (!ok) return false;
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) return false;
  PyObject* text = PyUnicode_FromString(class_name);
  ok = text != nullptr && PySequence_DelItem(all, PySequence_Index(all, text)) == 0;
  Py_XDECREF(text);
  Py_DECREF(all);
  return ok;
}

PyObject* init_module() {
  if (initialized) {
    PyErr_SetString(PyExc_ImportError,
                    "varneltime may only be initialized once per interpreter process");
    return nullptr;
  }
  PyObject* module = PyModule_Create2(&module_def, 1013);
  if (module == nullptr) return nullptr;

  static PyMethodDef functions[] = {
      module_function<"supported_units", supported_units>(),
      module_function<"supported_locales", supported_locales>(),
  };

  duration_type = create_duration_type();
  if (duration_type) Py_INCREF(duration_type);  // kept for the life of the process
  bool ok = add_type(module, "VarnelDuration", duration_type);
  if (ok) {
    time_type = create_time_type();
    if (time_type) Py_INCREF(time_type);
    ok = add_type(module, "VarnelTime", time_type);
  }
  ok = ok && rename_class(module, "VarnelDuration", "varnel_duration") &&
       rename_class(module, "VarnelTime", "varnel_time");
  for (PyMethodDef& def : functions) ok = ok && add_function(module, &def);
  // varneltime.columns last: it cleans up after itself, and nothing after it can fail.
  ok = ok && add_columns_module(module);
  if (!ok) {
    Py_DECREF(module);
    return nullptr;
  }
  initialized = true;
  return module;
}

}  // namespace
}  // namespace varnel::py

PyMODINIT_FUNC PyInit_varneltime(void) { return varnel::py::init_module(); }
