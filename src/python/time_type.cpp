// The VarnelTime class: its record, constructor, repr and method table.
#include <string>

#include "ops/add.h"
#include "ops/compare.h"
#include "ops/diff.h"
#include "ops/start_end.h"
#include "core/unit.h"
#include "core/duration.h"
#include "ops/relative.h"
#include "ops/fields.h"
#include "ops/weeks.h"
#include "format/calendar_phrase.h"
#include "format/locale_format.h"
#include "parse/pattern_parse.h"
#include "format/render.h"
#include "python/batch_lists.h"
#include "python/binding.h"
#include "python/datetime_interop.h"
#include "parse/constructors.h"
#include "parse/datetime_fields.h"
#include "docstrings.h"

namespace varnel::py {
namespace {

// Accessors of the record itself.
int64_t time_unix_ms(const Time& t) { return t.utc_ms; }
// unix_seconds derives whole seconds from the record's millisecond instant. By contrast, unix_ms
// and value_of both bind time_unix_ms, which returns the stored utc_ms as it is.
int64_t time_unix(const Time& t) { return unix_seconds(t); }
// tz::zone_name returns an empty view for a ZoneId outside the zone tables, so such a record
// yields an empty Python string here rather than reading past the name table. The view points into
// static tables, and the std::string copies those bytes out.
std::string time_zone_name(const Time& t) { return std::string(tz::zone_name(t.zone)); }
bool time_is_valid(const Time& t) { return is_valid(t); }
bool time_is_utc(const Time& t) { return is_utc(t); }
// Returns the record by value, so clone_time's result holds its own copy of self's Time rather
// than a reference to it.
Time time_clone(const Time& t) { return t; }
// These wrappers all take const Time& as their first parameter, the shape method_doc binds self
// to. Their Result return lets the core call report a failure instead of a value.
Result<AsciiText> time_to_iso(const Time& t) { return to_iso(t); }
Result<std::array<int64_t, 7>> time_to_array(const Time& t) { return to_array(t); }
Result<int64_t> time_utc_offset(const Time& t) { return utc_offset(t); }
Result<bool> time_is_dst(const Time& t) { return is_dst(t); }
Result<Time> time_to_timezone(const Time& t, std::string_view timezone) { return to_timezone(t, timezone); }

// Builds the method table of VarnelTime once. The quoted names after each function are the Python
// parameter names, in positional order. Some Python names share one C++ function: value_of and
// unix_ms both bind time_unix_ms, and week and week_of_year both bind week_of_year. A changed
// signature must therefore keep every alias's parameter list consistent.
auto& method_table() {
  // The array is function-local static because CPython keeps the pointer given as tp_methods for
  // the life of the type. The final all-null entry marks the end of the table, and CPython
  // requires it.
  static PyMethodDef table[] = {
      // Static methods.
      static_method_doc<kTime, "now", doc::VarnelTime_now, now, "timezone">(),
      static_method_doc<kTime, "parse", doc::VarnelTime_parse, parse, "input", "timezone">(),
      static_method_doc<kTime, "parse_format", doc::VarnelTime_parse_format, parse_format, "input", "pattern", "timezone">(),
      batch_method<kTime, "parse_batch", doc::VarnelTime_parse_batch,
                   parse_batch, "inputs", "timezone">(),
      batch_method<kTime, "parse_format_batch",
                   doc::VarnelTime_parse_format_batch,
                   parse_format_batch, "inputs", "pattern", "timezone">(),
      batch_method<kTime, "format_batch", doc::VarnelTime_format_batch, format_batch,
                   "unix_millis", "pattern", "timezone", "locale">(),
      static_method_doc<kTime, "from_array", doc::VarnelTime_from_array, from_array, "components", "timezone">(),
      static_method_doc<kTime, "from_unix_ms", doc::VarnelTime_from_unix_ms, from_unix_ms, "unix_ms", "timezone">(),
      static_method_doc<kTime, "from_unix", doc::VarnelTime_from_unix, from_unix, "unix_seconds", "timezone">(),
      static_method_doc<kTime, "from_datetime", doc::VarnelTime_from_datetime, from_datetime, "dt", "timezone">(),
      static_method_doc<kTime, "duration", doc::VarnelTime_duration, make_duration, "value", "unit">(),
      static_method_doc<kTime, "min", doc::VarnelTime_min, earliest, "first", "second">(),
      static_method_doc<kTime, "max", doc::VarnelTime_max, latest, "first", "second">(),
      // Without arguments.
      method_doc<kTime, "to_iso", doc::VarnelTime_to_iso, time_to_iso>(),
      method_doc<kTime, "unix_ms", doc::VarnelTime_unix_ms, time_unix_ms>(),
      method_doc<kTime, "unix", doc::VarnelTime_unix, time_unix>(),
      method_doc<kTime, "value_of", doc::VarnelTime_value_of, time_unix_ms>(),
      method_doc<kTime, "timezone", doc::VarnelTime_timezone, time_zone_name>(),
      method_doc<kTime, "to_array", doc::VarnelTime_to_array, time_to_array>(),
      method_doc<kTime, "to_datetime", doc::VarnelTime_to_datetime, datetime_parts>(),
      method_doc<kTime, "utc_offset", doc::VarnelTime_utc_offset, time_utc_offset>(),
      method_doc<kTime, "is_utc", doc::VarnelTime_is_utc, time_is_utc>(),
      method_doc<kTime, "is_dst", doc::VarnelTime_is_dst, time_is_dst>(),
      method_doc<kTime, "is_valid", doc::VarnelTime_is_valid, time_is_valid>(),
      method_doc<kTime, "days_in_month", doc::VarnelTime_days_in_month, days_in_month>(),
      method_doc<kTime, "is_leap_year", doc::VarnelTime_is_leap_year, in_leap_year>(),
      method_doc<kTime, "year", doc::VarnelTime_year, field_getter<TimeField::Year>>(),
      method_doc<kTime, "month", doc::VarnelTime_month, field_getter<TimeField::Month>>(),
      method_doc<kTime, "date", doc::VarnelTime_date, field_getter<TimeField::Date>>(),
      method_doc<kTime, "day", doc::VarnelTime_day, field_getter<TimeField::Day>>(),
      method_doc<kTime, "hour", doc::VarnelTime_hour, field_getter<TimeField::Hour>>(),
      method_doc<kTime, "minute", doc::VarnelTime_minute, field_getter<TimeField::Minute>>(),
      method_doc<kTime, "second", doc::VarnelTime_second, field_getter<TimeField::Second>>(),
      method_doc<kTime, "millisecond", doc::VarnelTime_millisecond, field_getter<TimeField::Millisecond>>(),
      method_doc<kTime, "day_of_year", doc::VarnelTime_day_of_year, day_of_year>(),
      method_doc<kTime, "quarter", doc::VarnelTime_quarter, field_getter<TimeField::Quarter>>(),
      method_doc<kTime, "iso_weekday", doc::VarnelTime_iso_weekday, iso_weekday>(),
      method_doc<kTime, "iso_week", doc::VarnelTime_iso_week, iso_week>(),
      method_doc<kTime, "iso_week_year", doc::VarnelTime_iso_week_year, iso_week_year>(),
      method_doc<kTime, "week_of_year", doc::VarnelTime_week_of_year, week_of_year>(),
      method_doc<kTime, "week", doc::VarnelTime_week, week_of_year>(),
      method_doc<kTime, "weeks_in_year", doc::VarnelTime_weeks_in_year, weeks_in_year>(),
      method_doc<kTime, "iso_weeks_in_year", doc::VarnelTime_iso_weeks_in_year, iso_weeks_in_year>(),
      method_doc<kTime, "days_in_year", doc::VarnelTime_days_in_year, days_in_year>(),
      method_doc<kTime, "is_today", doc::VarnelTime_is_today, is_today>(),
      method_doc<kTime, "is_yesterday", doc::VarnelTime_is_yesterday, is_yesterday>(),
      method_doc<kTime, "is_tomorrow", doc::VarnelTime_is_tomorrow, is_tomorrow>(),
      method_doc<kTime, "clone_time", doc::VarnelTime_clone_time, time_clone>(),
      // With arguments.
      method_doc<kTime, "format", doc::VarnelTime_format, format_time, "pattern">(),
      method_doc<kTime, "format_locale", doc::VarnelTime_format_locale,
                 format_locale, "pattern", "locale">(),
      method_doc<kTime, "to_timezone", doc::VarnelTime_to_timezone, time_to_timezone, "timezone">(),
      method_doc<kTime, "add", doc::VarnelTime_add, add, "amount", "unit">(),
      method_doc<kTime, "add_duration", doc::VarnelTime_add_duration, add_duration, "duration">(),
      method_doc<kTime, "subtract", doc::VarnelTime_subtract, subtract, "amount", "unit">(),
      method_doc<kTime, "subtract_duration", doc::VarnelTime_subtract_duration, subtract_duration, "duration">(),
      method_doc<kTime, "start_of", doc::VarnelTime_start_of, start_of, "unit">(),
      method_doc<kTime, "end_of", doc::VarnelTime_end_of, end_of, "unit">(),
      method_doc<kTime, "diff", doc::VarnelTime_diff, diff, "other", "unit", "as_float">(),
      method_doc<kTime, "get", doc::VarnelTime_get, get_field, "field">(),
      method_doc<kTime, "set", doc::VarnelTime_set, set_field, "field", "value">(),
      method_doc<kTime, "set_year", doc::VarnelTime_set_year, field_setter<TimeField::Year>, "value">(),
      method_doc<kTime, "set_month", doc::VarnelTime_set_month, field_setter<TimeField::Month>, "value">(),
      method_doc<kTime, "set_date", doc::VarnelTime_set_date, field_setter<TimeField::Date>, "value">(),
      method_doc<kTime, "set_day", doc::VarnelTime_set_day, field_setter<TimeField::Day>, "value">(),
      method_doc<kTime, "set_hour", doc::VarnelTime_set_hour, field_setter<TimeField::Hour>, "value">(),
      method_doc<kTime, "set_minute", doc::VarnelTime_set_minute, field_setter<TimeField::Minute>, "value">(),
      method_doc<kTime, "set_second", doc::VarnelTime_set_second, field_setter<TimeField::Second>, "value">(),
      method_doc<kTime, "set_millisecond", doc::VarnelTime_set_millisecond, field_setter<TimeField::Millisecond>, "value">(),
      method_doc<kTime, "set_quarter", doc::VarnelTime_set_quarter, field_setter<TimeField::Quarter>, "value">(),
      method_doc<kTime, "set_iso_weekday", doc::VarnelTime_set_iso_weekday, set_iso_weekday, "value">(),
      method_doc<kTime, "set_day_of_year", doc::VarnelTime_set_day_of_year, set_day_of_year, "value">(),
      method_doc<kTime, "set_iso_week", doc::VarnelTime_set_iso_week, set_iso_week, "value">(),
      method_doc<kTime, "set_week", doc::VarnelTime_set_week, set_week, "value">(),
      method_doc<kTime, "is_before", doc::VarnelTime_is_before, is_before, "other">(),
      method_doc<kTime, "is_after", doc::VarnelTime_is_after, is_after, "other">(),
      method_doc<kTime, "is_same", doc::VarnelTime_is_same, is_same, "other">(),
      method_doc<kTime, "is_same_or_before", doc::VarnelTime_is_same_or_before, is_same_or_before, "other">(),
      method_doc<kTime, "is_same_or_after", doc::VarnelTime_is_same_or_after, is_same_or_after, "other">(),
      method_doc<kTime, "is_before_unit", doc::VarnelTime_is_before_unit, is_before_unit, "other", "unit">(),
      method_doc<kTime, "is_after_unit", doc::VarnelTime_is_after_unit, is_after_unit, "other", "unit">(),
      method_doc<kTime, "is_same_unit", doc::VarnelTime_is_same_unit, is_same_unit, "other", "unit">(),
      method_doc<kTime, "is_same_or_before_unit", doc::VarnelTime_is_same_or_before_unit, is_same_or_before_unit, "other", "unit">(),
      method_doc<kTime, "is_same_or_after_unit", doc::VarnelTime_is_same_or_after_unit, is_same_or_after_unit, "other", "unit">(),
      method_doc<kTime, "is_between", doc::VarnelTime_is_between, is_between, "start", "end", "unit", "inclusivity">(),
      method_doc<kTime, "from_time", doc::VarnelTime_from_time, phrase_from_time, "other", "without_suffix">(),
      method_doc<kTime, "to_time", doc::VarnelTime_to_time, phrase_to_time, "other", "without_suffix">(),
      method_doc<kTime, "from_now", doc::VarnelTime_from_now, phrase_from_now, "without_suffix">(),
      method_doc<kTime, "to_now", doc::VarnelTime_to_now, phrase_to_now, "without_suffix">(),
      method_doc<kTime, "calendar",
                 doc::VarnelTime_calendar,
                 calendar_phrase, "reference", "locale">(),
      method_doc<kTime, "clamp", doc::VarnelTime_clamp, clamp_between, "start", "end">(),
      // Python protocols.
      method_doc<kTime, "__format__", doc::VarnelTime___format__, format_any, "format_spec">(),
      copy_method(doc::VarnelTime___copy__),
      deepcopy_method(doc::VarnelTime___deepcopy__),
      {nullptr, nullptr, 0, nullptr},
  };
  // Every call returns the same array, so the Py_tp_methods slot and make_value_type see identical
  // entries.
  return table;
}

// This is the tp_new entry, reached when arguments arrive as a tuple and dict. The type argument
// is ignored. Arguments are matched to construct's parameters under the names "input" and
// "timezone", the same names time_vectorcall uses, so both call paths accept the same keywords.
PyObject* time_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return call_from_tuple<kTime, "__new__", construct, "input", "timezone">(args, kwargs);
}

// VarnelTime(input, timezone) called directly: the same binding as __new__,
// without packing the arguments into a tuple first.
PyObject* time_vectorcall(PyObject*, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  // There is no instance yet, so self is passed as nullptr. PyVectorcall_NARGS removes the
  // PY_VECTORCALL_ARGUMENTS_OFFSET flag bit from nargsf to leave the positional count.
  return fastcall<kTime, "__new__", construct, false, "input", "timezone">(nullptr, args,
                                                                               PyVectorcall_NARGS(nargsf), kwnames);
}

PyObject* time_repr(PyObject* self) {
  // The reinterpret_cast is valid only for objects laid out as TimeObject, whose PyObject_HEAD
  // comes first. The repr text of the stored value is handed to text_to_py to build the result
  // string.
  return guarded([&] { return text_to_py(repr(reinterpret_cast<TimeObject*>(self)->value)); });
}

void time_dealloc(PyObject* self) {
  // The type pointer is read before the object is freed, because self's memory must not be touched
  // after PyObject_Free.
  PyTypeObject* tp = Py_TYPE(self);
  // This frees the memory that PyObject_New allocated in new_time.
  PyObject_Free(self);
  // The object's reference to its type is released only after the object itself is gone.
  Py_DECREF(tp);
}

}  // namespace

// Wraps a core Time in a new Python object. It depends on time_type having been set by module
// initialization first; before that, it would allocate with a null type.
PyObject* new_time(const Time& t) {
  // PyObject_New returns nullptr with a Python exception already set when allocation fails.
  TimeObject* obj = PyObject_New(TimeObject, time_type);
  // The value is stored only on success. A null result passes unchanged to the caller, which must
  // check it.
  if (obj != nullptr) obj->value = t;
  return reinterpret_cast<PyObject*>(obj);
}

PyTypeObject* create_time_type() {
  // Static storage keeps the slot array alive beyond this call, since type_spec points at it and
  // type_spec itself is static.
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(time_new)},
      {Py_tp_repr, reinterpret_cast<void*>(time_repr)},
      {Py_tp_dealloc, reinterpret_cast<void*>(time_dealloc)},
      {Py_tp_doc, const_cast<char*>(doc::VarnelTime)},
      {Py_tp_methods, method_table()},
      {0, nullptr},
  };
  // The dotted name sets __module__ to "builtins" and __name__ to "VarnelTime". The basic size is
  // sizeof(TimeObject) and the item size is 0, so every instance has the same fixed size.
  static PyType_Spec type_spec = {"builtins.VarnelTime", sizeof(TimeObject), 0, kValueTypeFlags, slots};
  // make_value_type receives the method table again along with time_vectorcall. Per the header,
  // module init calls create_duration_type before this function.
  return make_value_type<kTime>(type_spec, method_table(), time_vectorcall);
}

}  // namespace varnel::py
