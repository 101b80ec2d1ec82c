// The Python objects of the two value types. Only the binding layer includes this.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/duration.h"
#include "core/time_value.h"

namespace varnel::py {

struct TimeObject {
  PyObject_HEAD
  Time value;
};

struct DurationObject {
  PyObject_HEAD
  Duration value;
};

// Set once by module initialization; the types live until the process ends.
extern PyTypeObject* time_type;
extern PyTypeObject* duration_type;

PyObject* new_time(const Time& t);
PyObject* new_duration(const Duration& d);

// Creates the type objects (called by module init, in this order).
PyTypeObject* create_duration_type();
PyTypeObject* create_time_type();

}  // namespace varnel::py
