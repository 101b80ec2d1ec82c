// The VarnelDuration class: its record, repr and method table.
#include "module/binding.h"

namespace varnel::py {
namespace {

PyObject* duration_repr(PyObject* self) {
  return text_to_py(repr(reinterpret_cast<DurationObject*>(self)->value));
}

void duration_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_Free(self);
  Py_DECREF(tp);
}

}  // namespace

PyObject* new_duration(const Duration& d) {
  DurationObject* obj = PyObject_New(DurationObject, duration_type);
  if (obj != nullptr) obj->value = d;
  return reinterpret_cast<PyObject*>(obj);
}

PyTypeObject* create_duration_type() {
  static PyType_Slot slots[] = {
      {Py_tp_repr, reinterpret_cast<void*>(duration_repr)},
      {Py_tp_dealloc, reinterpret_cast<void*>(duration_dealloc)},
      {Py_tp_doc, const_cast<char*>("VarnelDuration(value, unit)\n--\n\n")},
      {0, nullptr},
  };
  static PyType_Spec spec = {"builtins.VarnelDuration", sizeof(DurationObject), 0, kValueTypeFlags, slots};
  PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
  // Instances come only from the library's own operations until the class has a constructor.
  if (tp != nullptr) tp->tp_new = nullptr;
  return tp;
}

}  // namespace varnel::py
