// The VarnelDuration class: its record, constructor, repr and method table.
#include "core/duration.h"
#include "ops/relative.h"
#include "python/binding.h"
#include "docstrings.h"

namespace varnel::py {
namespace {

using U = TimeUnit;

// A function-local static table, built once on first call. The same table goes to the
// Py_tp_methods slot and to make_value_type. Each from_* builds a duration from a value in one
// unit, and each as_* converts the duration to one unit; the unit is picked by the template
// argument.
auto& method_table() {
  static PyMethodDef table[] = {
      // Static constructors.
      static_method_doc<kDuration, "from_milliseconds", doc::VarnelDuration_from_milliseconds, duration_from_ms, "value">(),
      static_method_doc<kDuration, "from_seconds", doc::VarnelDuration_from_seconds, duration_from<U::Second>, "value">(),
      static_method_doc<kDuration, "from_minutes", doc::VarnelDuration_from_minutes, duration_from<U::Minute>, "value">(),
      static_method_doc<kDuration, "from_hours", doc::VarnelDuration_from_hours, duration_from<U::Hour>, "value">(),
      static_method_doc<kDuration, "from_days", doc::VarnelDuration_from_days, duration_from<U::Day>, "value">(),
      static_method_doc<kDuration, "from_weeks", doc::VarnelDuration_from_weeks, duration_from<U::Week>, "value">(),
      static_method_doc<kDuration, "from_months", doc::VarnelDuration_from_months, duration_from<U::Month>, "value">(),
      static_method_doc<kDuration, "from_years", doc::VarnelDuration_from_years, duration_from<U::Year>, "value">(),
      // Without arguments.
      method_doc<kDuration, "as_milliseconds", doc::VarnelDuration_as_milliseconds, duration_as_ms>(),
      method_doc<kDuration, "as_seconds", doc::VarnelDuration_as_seconds, duration_as<U::Second>>(),
      method_doc<kDuration, "as_minutes", doc::VarnelDuration_as_minutes, duration_as<U::Minute>>(),
      method_doc<kDuration, "as_hours", doc::VarnelDuration_as_hours, duration_as<U::Hour>>(),
      method_doc<kDuration, "as_days", doc::VarnelDuration_as_days, duration_as<U::Day>>(),
      method_doc<kDuration, "as_weeks", doc::VarnelDuration_as_weeks, duration_as<U::Week>>(),
      method_doc<kDuration, "as_months", doc::VarnelDuration_as_months, duration_as<U::Month>>(),
      method_doc<kDuration, "as_years", doc::VarnelDuration_as_years, duration_as<U::Year>>(),
      method_doc<kDuration, "negate", doc::VarnelDuration_negate, duration_negate>(),
      method_doc<kDuration, "abs", doc::VarnelDuration_abs, duration_abs>(),
      // With arguments.
      method_doc<kDuration, "humanize", doc::VarnelDuration_humanize, humanize, "with_suffix">(),
      method_doc<kDuration, "add", doc::VarnelDuration_add, duration_add, "other">(),
      method_doc<kDuration, "subtract", doc::VarnelDuration_subtract, duration_subtract, "other">(),
      // Python protocols. format() keeps object's own: str(d) for an empty
      // pattern and a TypeError for any other, a duration having no pattern language.
      copy_method(doc::VarnelDuration___copy__),
      deepcopy_method(doc::VarnelDuration___deepcopy__),
      {nullptr, nullptr, 0, nullptr},
  };
  return table;
}

// The type argument is ignored. The binding reads value and unit from the args tuple and kwargs,
// then calls make_duration.
PyObject* duration_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return call_from_tuple<kDuration, "__new__", make_duration, "value", "unit">(args, kwargs);
}

// VarnelDuration(value, unit) called directly: the same binding as __new__,
// without packing the arguments into a tuple first.
PyObject* duration_vectorcall(PyObject*, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  // PyVectorcall_NARGS strips the offset flag from nargsf, leaving the positional count.
  return fastcall<kDuration, "__new__", make_duration, false, "value", "unit">(nullptr, args,
                                                                              PyVectorcall_NARGS(nargsf), kwnames);
}

// The text comes from the core repr of the stored Duration, converted to str through guarded.
PyObject* duration_repr(PyObject* self) {
  return guarded([&] { return text_to_py(repr(reinterpret_cast<DurationObject*>(self)->value)); });
}

// tp is read before the memory is freed. Instances of a type built from a spec hold a reference to
// it, released only after the object is gone.
void duration_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_Free(self);
  Py_DECREF(tp);
}

}  // namespace

// PyObject_New runs no constructor, so value is assigned here. On failure, nullptr is returned
// with the error already set.
PyObject* new_duration(const Duration& d) {
  DurationObject* obj = PyObject_New(DurationObject, duration_type);
  if (obj != nullptr) obj->value = d;
  return reinterpret_cast<PyObject*>(obj);
}

PyTypeObject* create_duration_type() {
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(duration_new)},
      {Py_tp_repr, reinterpret_cast<void*>(duration_repr)},
      {Py_tp_dealloc, reinterpret_cast<void*>(duration_dealloc)},
      {Py_tp_doc, const_cast<char*>(doc::VarnelDuration)},
      {Py_tp_methods, method_table()},
      {0, nullptr},
  };
  // In the spec name, the part before the last dot becomes __module__, so the class reports
  // builtins.VarnelDuration.
  static PyType_Spec type_spec = {"builtins.VarnelDuration", sizeof(DurationObject), 0, kValueTypeFlags, slots};
  // make_value_type receives the spec, the same method table and duration_vectorcall for direct
  // calls to the class.
  return make_value_type<kDuration>(type_spec, method_table(), duration_vectorcall);
}

}  // namespace varnel::py
