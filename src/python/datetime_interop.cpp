#include "python/datetime_interop.h"

#include <datetime.h>

#include <atomic>
#include <cstring>

namespace varnel::py {
namespace {

// Attribute names, interned by module init and never released. The tzinfo's
// own methods are called by these names rather than through the datetime's
// (dt.utcoffset(), dt.astimezone()), which look them up by a new str on every
// call: the interpreter's type-lookup cache, keyed by the name's address,
// would keep up to thousands of those alive.
struct Names {
  PyObject* utcoffset;
  PyObject* fromutc;
  PyObject* key;        // zoneinfo.ZoneInfo
  PyObject* zone;       // pytz
  PyObject* filename;   // dateutil's tzfile
  PyObject* zone_info;  // the class in the module zoneinfo
};
Names names{};

// The datetime C API and the module zoneinfo are found on first use, so that
// importing varneltime imports neither. Whichever thread gets there first
// stores the pointer: every thread finds the same capsule and the same module
// object, which live as long as the process and are never released here.
std::atomic<PyDateTime_CAPI*> api_slot{nullptr};
std::atomic<PyObject*> zoneinfo_slot{nullptr};

PyDateTime_CAPI* datetime_api() {
  (void)PyDateTimeAPI;  // the header's own slot, which this file does not use
  PyDateTime_CAPI* api = api_slot.load(std::memory_order_acquire);
  if (api != nullptr) [[likely]] return api;
  api = static_cast<PyDateTime_CAPI*>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
  if (api != nullptr) api_slot.store(api, std::memory_order_release);
  return api;
}

PyObject* zoneinfo_module() {
  PyObject* module = zoneinfo_slot.load(std::memory_order_acquire);
  if (module != nullptr) [[likely]] return module;
  module = PyImport_ImportModule("zoneinfo");
  if (module == nullptr) return nullptr;
  PyObject* expected = nullptr;
  // The loser of a race drops its own reference; the module stays in sys.modules anyway.
  if (!zoneinfo_slot.compare_exchange_strong(expected, module, std::memory_order_acq_rel)) {
    Py_DECREF(module);
    module = expected;
  }
  return module;
}

// A str attribute of `obj`, as a new reference; nullptr without an error when
// the attribute is missing or not a str.
PyObject* text_attribute(PyObject* obj, PyObject* name) {
  PyObject* v = PyObject_GetAttr(obj, name);
  if (v == nullptr) {
    if (PyErr_ExceptionMatches(PyExc_AttributeError)) PyErr_Clear();
    return nullptr;
  }
  if (PyUnicode_Check(v)) return v;
  Py_DECREF(v);
  return nullptr;
}

// The IANA name that an aware datetime's tzinfo carries, as a new str
// reference, or nullptr (and no error) when it carries none.
PyObject* tzinfo_name(PyObject* tzinfo, PyDateTime_CAPI* api, int64_t offset_us) {
  if (tzinfo == api->TimeZone_UTC) return PyUnicode_FromString("UTC");
  PyObject* name = text_attribute(tzinfo, names.key);  // zoneinfo, and pendulum's zones made on it
  if (name == nullptr && !PyErr_Occurred()) name = text_attribute(tzinfo, names.zone);  // pytz
  if (name != nullptr || PyErr_Occurred()) return name;
  // dateutil: its UTC by class, its zone files by file name (a name or a path).
  const char* type_name = short_type_name(Py_TYPE(tzinfo));
  if (std::strcmp(type_name, "tzutc") == 0 && offset_us == 0) return PyUnicode_FromString("UTC");
  if (std::strcmp(type_name, "tzfile") == 0) return text_attribute(tzinfo, names.filename);
  return nullptr;
}

// UTF-8 view of a str that the caller holds.
bool view_of(PyObject* text, std::string_view* out) {
  Py_ssize_t size;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) return false;
  *out = std::string_view(data, static_cast<size_t>(size));
  return true;
}

}  // namespace

bool init_datetime_names() {
  const char* texts[] = {"utcoffset", "fromutc", "key", "zone", "_filename", "ZoneInfo"};
  PyObject** slots[] = {&names.utcoffset, &names.fromutc, &names.key, &names.zone, &names.filename,
                        &names.zone_info};
  for (size_t i = 0; i < std::size(texts); ++i) {
    *slots[i] = PyUnicode_InternFromString(texts[i]);
    if (*slots[i] == nullptr) return false;
  }
  return true;
}

bool Arg<const DatetimeFields&>::load(PyObject* o) {
  PyDateTime_CAPI* api = datetime_api();
  if (api == nullptr) return false;
  if (!PyObject_TypeCheck(o, api->DateTimeType)) return set_cast_error(o, "datetime"), false;
  v.wall = {PyDateTime_GET_YEAR(o),        PyDateTime_GET_MONTH(o),       PyDateTime_GET_DAY(o),
            PyDateTime_DATE_GET_HOUR(o),   PyDateTime_DATE_GET_MINUTE(o), PyDateTime_DATE_GET_SECOND(o),
            PyDateTime_DATE_GET_MICROSECOND(o)};
  v.fold = PyDateTime_DATE_GET_FOLD(o) != 0;
  PyObject* tzinfo = PyDateTime_DATE_GET_TZINFO(o);  // borrowed; None when naive
  if (tzinfo == Py_None) return true;

  // Aware when the tzinfo gives an offset for it, as dt.utcoffset() asks and
  // checks; a tzinfo may also answer None.
  PyObject* offset = PyObject_CallMethodOneArg(tzinfo, names.utcoffset, o);
  if (offset == nullptr) return false;
  if (offset == Py_None) {
    Py_DECREF(offset);
    return true;
  }
  if (!PyObject_TypeCheck(offset, api->DeltaType)) {
    PyErr_Format(PyExc_TypeError, "tzinfo.utcoffset() must return None or timedelta, not '%s'",
                 Py_TYPE(offset)->tp_name);
    Py_DECREF(offset);
    return false;
  }
  v.aware = true;
  v.utcoffset_us = (static_cast<int64_t>(PyDateTime_DELTA_GET_DAYS(offset)) * 86400 +
                    PyDateTime_DELTA_GET_SECONDS(offset)) * 1000000 +
                   PyDateTime_DELTA_GET_MICROSECONDS(offset);
  constexpr int64_t kDayUs = int64_t{86400} * 1000000;
  Py_DECREF(offset);
  if (v.utcoffset_us <= -kDayUs || v.utcoffset_us >= kDayUs) {
    // The datetime's own utcoffset() refuses it, in the words of this interpreter.
    PyObject* again = PyObject_CallMethodNoArgs(o, names.utcoffset);
    if (again != nullptr) {
      Py_DECREF(again);
      PyErr_SetString(PyExc_ValueError, "offset must be a timedelta strictly between -timedelta(hours=24) and "
                                        "timedelta(hours=24).");
    }
    return false;
  }

  name = tzinfo_name(tzinfo, api, v.utcoffset_us);
  if (name != nullptr) {
    std::string_view s;
    if (!view_of(name, &s)) return false;
    v.zone_name = s;
    return true;
  }
  if (PyErr_Occurred()) return false;
  // No name: keep the tzinfo's repr for the error, should no timezone be given.
  text = PyObject_Repr(tzinfo);
  if (text == nullptr) {
    PyErr_Clear();
    text = PyUnicode_FromString(Py_TYPE(tzinfo)->tp_name);
    if (text == nullptr) return false;
  }
  return view_of(text, &v.tzinfo_text);
}

PyObject* ResultToPy<DatetimeParts>::convert(const DatetimeParts& p) {
  PyDateTime_CAPI* api = datetime_api();
  if (api == nullptr) return nullptr;
  const MicroDateTime& u = p.utc;
  const auto make = [&](PyObject* tzinfo) {
    return api->DateTime_FromDateAndTime(static_cast<int>(u.year), u.month, u.day, u.hour, u.minute, u.second,
                                         u.microsecond, tzinfo, api->DateTimeType);
  };
  if (p.utc_zone) return make(api->TimeZone_UTC);

  // zoneinfo's own reading of the instant, its fields, offset and fold: what
  // dt.astimezone(zone) gives, which hands zone.fromutc() the UTC fields
  // under the new tzinfo.
  PyObject* module = zoneinfo_module();
  PyObject* cls = module ? PyObject_GetAttr(module, names.zone_info) : nullptr;
  PyObject* key = cls ? text_to_py(tz::zone_name(p.zone)) : nullptr;
  PyObject* zone = key ? PyObject_CallOneArg(cls, key) : nullptr;
  PyObject* utc = zone ? make(zone) : nullptr;
  PyObject* local = utc ? PyObject_CallMethodOneArg(zone, names.fromutc, utc) : nullptr;
  Py_XDECREF(utc);
  Py_XDECREF(zone);
  Py_XDECREF(key);
  Py_XDECREF(cls);
  // Only where zoneinfo's data gives an offset that ours does not can the
  // local date leave datetime's years; say so as for every value out of range.
  if (local == nullptr && PyErr_ExceptionMatches(PyExc_OverflowError)) {
    PyErr_Clear();
    raise_time_error(TimeError::datetime_range(p.local, p.zone));
  }
  return local;
}

}  // namespace varnel::py
