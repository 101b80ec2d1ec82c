// The standard library's datetime in and out: from_datetime's `dt` argument
// and to_datetime's result. The date logic is in parse/datetime_fields.h;
// this file only reads and makes the Python objects.
#pragma once

#include "parse/datetime_fields.h"
#include "python/binding.h"

namespace varnel::py {

// Makes the attribute names that the conversions look up; module init calls
// it once, before any method can run.
bool init_datetime_names();

// A datetime.datetime or any subclass (pandas Timestamp, pendulum DateTime),
// read into fields. The texts of the fields (the tzinfo's name and repr) are
// str objects held until the call ends.
template <>
struct Arg<const DatetimeFields&> {
  DatetimeFields v;
  PyObject* name = nullptr;
  PyObject* text = nullptr;
  Arg() = default;
  Arg(const Arg&) = delete;
  ~Arg() {
    Py_XDECREF(name);
    Py_XDECREF(text);
  }
  bool load(PyObject* o);
  const DatetimeFields& get() const { return v; }
};

// An aware datetime.datetime: the UTC instant read through zoneinfo.
template <>
struct ResultToPy<DatetimeParts> {
  static PyObject* convert(const DatetimeParts& p);
};

}  // namespace varnel::py
