#include "python/binding.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace varnel::py {

PyTypeObject* time_type = nullptr;
PyTypeObject* duration_type = nullptr;

namespace {

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'"
std::string quoted_list(const char* const* names, const Py_ssize_t* idx, Py_ssize_t count) {
  std::string out;
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (i > 0) out += count == 2 ? " and " : (i == count - 1 ? ", and " : ", ");
    out += '\'';
    out += names[idx[i]];
    out += '\'';
  }
  return out;
}

}  // namespace

const char* short_type_name(PyTypeObject* tp) {
  const char* name = tp->tp_name;
  const char* dot = std::strrchr(name, '.');
  return dot ? dot + 1 : name;
}

void raise_cpp_exception() noexcept {
  if (PyErr_Occurred()) return;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::length_error&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_Format(PyExc_RuntimeError, "varneltime internal error: unexpected C++ exception: %s", e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "varneltime internal error: unexpected C++ exception");
  }
}

bool bind_args(const char* qualname, const char* const* names, Py_ssize_t required, Py_ssize_t positional,
               Py_ssize_t count, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  if (nargs > positional) {
    if (required == positional)
      PyErr_Format(PyExc_TypeError, "%s takes %zd positional arguments but %zd %s given", qualname, positional, nargs,
                   nargs == 1 ? "was" : "were");
    else
      PyErr_Format(PyExc_TypeError, "%s takes from %zd to %zd positional arguments but %zd %s given", qualname,
                   required, positional, nargs, nargs == 1 ? "was" : "were");
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
  for (Py_ssize_t i = nargs; i < count; ++i) out[i] = nullptr;
  if (kwnames != nullptr) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kwnames, k);
      Py_ssize_t slot = -1;
      for (Py_ssize_t i = 0; i < count; ++i) {
        if (PyUnicode_CompareWithASCIIString(key, names[i]) == 0) {
          slot = i;
          break;
        }
      }
      if (slot < 0) {
        PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", qualname, key);
        return false;
      }
      if (out[slot] != nullptr) {
        PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", qualname, names[slot]);
        return false;
      }
      out[slot] = args[nargs + k];
    }
  }
  Py_ssize_t missing[16];
  Py_ssize_t n_missing = 0;
  for (Py_ssize_t i = 0; i < required && n_missing < 16; ++i)
    if (out[i] == nullptr) missing[n_missing++] = i;
  if (n_missing > 0) {
    const std::string list = quoted_list(names, missing, n_missing);
    PyErr_Format(PyExc_TypeError, "%s missing %zd required positional %s: %s", qualname, n_missing,
                 n_missing == 1 ? "argument" : "arguments", list.c_str());
    return false;
  }
  return true;
}

void prefix_argument_error(const char* name) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  if (tb != nullptr) PyException_SetTraceback(value, tb);
  Py_XDECREF(type);
  Py_XDECREF(tb);
  PyObject* text = PyObject_Str(value);
  PyObject* msg = text ? PyUnicode_FromFormat("argument '%s': %U", name, text) : nullptr;
  Py_XDECREF(text);
  PyObject* exc = msg ? PyObject_CallOneArg(PyExc_TypeError, msg) : nullptr;
  Py_XDECREF(msg);
  if (exc == nullptr) {
    Py_DECREF(value);
    return;  // the failure to build the new error is pending instead
  }
  PyException_SetCause(exc, value);  // steals `value`
  PyErr_SetObject(PyExc_TypeError, exc);
  Py_DECREF(exc);
}

void set_cast_error(PyObject* obj, const char* target) {
  PyErr_Format(PyExc_TypeError, "'%s' object cannot be cast as '%s'", short_type_name(Py_TYPE(obj)), target);
}

void raise_time_error(const TimeError& e) { raise_value_error(error_message(e)); }

void raise_value_error(std::string_view message) {
  PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
  if (text == nullptr) return;
  PyErr_SetObject(PyExc_ValueError, text);
  Py_DECREF(text);
}

bool load_int_slow(PyObject* o, int64_t* out) {
  if (PyLong_Check(o)) {
    // The overflow-reporting variant reads multi-digit ints without the byte
    // array detour; on overflow the plain call raises the interpreter's error.
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (overflow != 0) return PyLong_AsLongLong(o), false;
    if (v == -1 && PyErr_Occurred()) return false;
    *out = v;
    return true;
  }
  PyObject* index = PyNumber_Index(o);  // TypeError for float, str, None, ...
  if (index == nullptr) return false;
  const long long v = PyLong_AsLongLong(index);
  Py_DECREF(index);
  if (v == -1 && PyErr_Occurred()) return false;
  *out = v;
  return true;
}

bool load_text_slow(PyObject* o, std::string_view* out) {
  if (!PyUnicode_Check(o)) return set_cast_error(o, "str"), false;
  Py_ssize_t size;
  const char* data = PyUnicode_AsUTF8AndSize(o, &size);  // UnicodeEncodeError for lone surrogates
  if (data == nullptr) return false;
  *out = std::string_view(data, static_cast<size_t>(size));
  return true;
}

namespace {

// "__module__", interned: a new name object per call would be kept by the
// interpreter's type-lookup cache, which is keyed by the name object's address.
// Made by module init, before any call can read it, and never released.
PyObject* module_attr = nullptr;

}  // namespace

bool init_binding_names() {
  module_attr = PyUnicode_InternFromString("__module__");
  return module_attr != nullptr;
}

bool type_module(PyTypeObject* tp, std::string* out) {
  out->clear();
  PyObject* mod = PyObject_GetAttr(reinterpret_cast<PyObject*>(tp), module_attr);
  if (mod == nullptr) {
    // A type without __module__ belongs to no module; any other failure is the caller's to see.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    return true;
  }
  bool ok = true;
  if (PyUnicode_Check(mod)) {
    Py_ssize_t size = 0;
    const char* s = PyUnicode_AsUTF8AndSize(mod, &size);
    if (s != nullptr) {
      out->assign(s, static_cast<size_t>(size));
    } else if (PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) {
      PyErr_Clear();  // a lone surrogate: no module of ours
    } else {
      ok = false;
    }
  }
  Py_DECREF(mod);
  return ok;
}

namespace {

// NumPy's boolean scalar: a type named bool or bool_ of the module numpy.
// 1 if it is, 0 if not, -1 with the exception set when the type's __module__
// could not be read.
int is_numpy_bool(PyTypeObject* tp) {
  const char* full = tp->tp_name;
  const char* name = short_type_name(tp);
  if (std::strcmp(name, "bool") != 0 && std::strcmp(name, "bool_") != 0) return 0;
  if (name != full) return static_cast<size_t>(name - full) == 6 && std::strncmp(full, "numpy.", 6) == 0;
  std::string module;
  if (!type_module(tp, &module)) return -1;
  return module == "numpy";
}

}  // namespace

bool load_bool_slow(PyObject* o, bool* out) {
  PyTypeObject* tp = Py_TYPE(o);
  const int numpy_bool = is_numpy_bool(tp);
  if (numpy_bool < 0) return false;
  if (numpy_bool) {
    if (tp->tp_as_number == nullptr || tp->tp_as_number->nb_bool == nullptr) {
      PyErr_Format(PyExc_TypeError, "object of type '%s' does not define a '__bool__' conversion",
                   short_type_name(tp));
      return false;
    }
    const int v = tp->tp_as_number->nb_bool(o);
    if (v < 0) return false;
    *out = v != 0;
    return true;
  }
  set_cast_error(o, "bool");
  return false;
}

PyObject* tuple_call_to_fastcall(PyObject* args, PyObject* kwargs, std::vector<PyObject*>& stack) {
  const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  const Py_ssize_t nkw = PyDict_GET_SIZE(kwargs);
  stack.reserve(static_cast<size_t>(nargs + nkw));
  for (Py_ssize_t i = 0; i < nargs; ++i) stack.push_back(PyTuple_GET_ITEM(args, i));
  PyObject* kwnames = PyTuple_New(nkw);
  if (kwnames == nullptr) return nullptr;
  Py_ssize_t pos = 0, k = 0;
  PyObject *key, *value;
  while (PyDict_Next(kwargs, &pos, &key, &value)) {
    Py_INCREF(key);
    PyTuple_SET_ITEM(kwnames, k++, key);
    stack.push_back(value);
  }
  return kwnames;
}

PyObject* text_to_py(std::string_view s) {
  // Nearly every text the library produces is ASCII: copy it straight in.
  bool ascii = true;
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (!ascii) return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
  PyObject* out = PyUnicode_New(static_cast<Py_ssize_t>(s.size()), 127);
  if (out != nullptr) std::memcpy(PyUnicode_DATA(out), s.data(), s.size());
  return out;
}

PyObject* ints_to_py(const int64_t* v, size_t n) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(n));
  if (list == nullptr) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    PyObject* item = int_to_py(v[i]);
    if (item == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

PyObject* text_column_to_py(const TextColumn& c) {
  // The list is owned until it is complete: a failed item, or a throw out of
  // `write`, releases it and the items made so far.
  PyRef list(PyList_New(static_cast<Py_ssize_t>(c.count)));
  if (list == nullptr) return nullptr;
  // One buffer for every item; a pattern can make it large.
  std::unique_ptr<char[]> buffer(c.count > 0 ? new (std::nothrow) char[c.max_item_bytes + 1] : nullptr);
  if (c.count > 0 && buffer == nullptr) return PyErr_NoMemory();
  for (size_t i = 0; i < c.count; ++i) {
    const size_t n = c.write(i, buffer.get());
    PyObject* item;
    if (c.ascii) {
      item = PyUnicode_New(static_cast<Py_ssize_t>(n), 127);
      if (item != nullptr) std::memcpy(PyUnicode_DATA(item), buffer.get(), n);
    } else {
      item = PyUnicode_DecodeUTF8(buffer.get(), static_cast<Py_ssize_t>(n), "replace");
    }
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

PyObject* texts_to_py(const std::vector<std::string>& v) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(v.size()));
  if (list == nullptr) return nullptr;
  for (size_t i = 0; i < v.size(); ++i) {
    PyObject* item = text_to_py(v[i]);
    if (item == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

bool install_plain_static_methods(PyTypeObject* tp, const PyMethodDef* table, PyMethodDef* copies) {
  for (; table->ml_name != nullptr; ++table, ++copies) {
    if ((table->ml_flags & METH_STATIC) == 0) continue;
    *copies = *table;
    copies->ml_flags &= ~METH_STATIC;
    PyObject* fn = PyCFunction_NewEx(copies, nullptr, nullptr);
    if (fn == nullptr) return false;
    const int status = PyDict_SetItemString(tp->tp_dict, copies->ml_name, fn);
    Py_DECREF(fn);
    if (status < 0) return false;
  }
  PyType_Modified(tp);
  return true;
}

namespace {

// __copy__ (no argument) and __deepcopy__ (the memo): nothing to copy. No
// C++ code runs here, so these two need no wrapper of their own.
PyObject* same_value(PyObject* self, PyObject*) {
  Py_INCREF(self);
  return self;
}

}  // namespace

PyMethodDef copy_method(const char* doc) { return {"__copy__", same_value, METH_NOARGS, doc}; }

PyMethodDef deepcopy_method(const char* doc) {
  return {"__deepcopy__", same_value, METH_O, doc};
}

}  // namespace varnel::py
