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

namespace varnel::py {
namespace {

// Accessors of the record itself.
int64_t time_unix_ms(const Time& t) { return t.utc_ms; }
int64_t time_unix(const Time& t) { return unix_seconds(t); }
std::string time_zone_name(const Time& t) { return std::string(tz::zone_name(t.zone)); }
bool time_is_valid(const Time& t) { return is_valid(t); }
bool time_is_utc(const Time& t) { return is_utc(t); }
Time time_clone(const Time& t) { return t; }
Result<AsciiText> time_to_iso(const Time& t) { return to_iso(t); }
Result<std::array<int64_t, 7>> time_to_array(const Time& t) { return to_array(t); }
Result<int64_t> time_utc_offset(const Time& t) { return utc_offset(t); }
Result<bool> time_is_dst(const Time& t) { return is_dst(t); }
Result<Time> time_to_timezone(const Time& t, std::string_view timezone) { return to_timezone(t, timezone); }

auto& method_table() {
  static PyMethodDef table[] = {
      // Static methods.
      static_method<kTime, "now", now, "timezone">(),
      static_method<kTime, "parse", parse, "input", "timezone">(),
      static_method<kTime, "parse_format", parse_format, "input", "pattern", "timezone">(),
      batch_method<kTime, "parse_batch", "Batch parse ISO/naive datetime strings and return unix timestamps (ms).",
                   parse_batch, "inputs", "timezone">(),
      batch_method<kTime, "parse_format_batch",
                   "Batch parse datetime strings with a token-style pattern and return unix timestamps (ms).",
                   parse_format_batch, "inputs", "pattern", "timezone">(),
      batch_method<kTime, "format_batch", "Batch format unix timestamps with locale support.", format_batch,
                   "unix_millis", "pattern", "timezone", "locale">(),
      static_method<kTime, "from_array", from_array, "components", "timezone">(),
      static_method<kTime, "from_unix_ms", from_unix_ms, "unix_ms", "timezone">(),
      static_method<kTime, "from_unix", from_unix, "unix_seconds", "timezone">(),
      static_method<kTime, "from_datetime", from_datetime, "dt", "timezone">(),
      static_method<kTime, "duration", make_duration, "value", "unit">(),
      static_method<kTime, "min", earliest, "first", "second">(),
      static_method<kTime, "max", latest, "first", "second">(),
      // Without arguments.
      method<kTime, "to_iso", time_to_iso>(),
      method<kTime, "unix_ms", time_unix_ms>(),
      method<kTime, "unix", time_unix>(),
      method<kTime, "value_of", time_unix_ms>(),
      method<kTime, "timezone", time_zone_name>(),
      method<kTime, "to_array", time_to_array>(),
      method<kTime, "to_datetime", datetime_parts>(),
      method<kTime, "utc_offset", time_utc_offset>(),
      method<kTime, "is_utc", time_is_utc>(),
      method<kTime, "is_dst", time_is_dst>(),
      method<kTime, "is_valid", time_is_valid>(),
      method<kTime, "days_in_month", days_in_month>(),
      method<kTime, "is_leap_year", in_leap_year>(),
      method<kTime, "year", field_getter<TimeField::Year>>(),
      method<kTime, "month", field_getter<TimeField::Month>>(),
      method<kTime, "date", field_getter<TimeField::Date>>(),
      method<kTime, "day", field_getter<TimeField::Day>>(),
      method<kTime, "hour", field_getter<TimeField::Hour>>(),
      method<kTime, "minute", field_getter<TimeField::Minute>>(),
      method<kTime, "second", field_getter<TimeField::Second>>(),
      method<kTime, "millisecond", field_getter<TimeField::Millisecond>>(),
      method<kTime, "day_of_year", day_of_year>(),
      method<kTime, "quarter", field_getter<TimeField::Quarter>>(),
      method<kTime, "iso_weekday", iso_weekday>(),
      method<kTime, "iso_week", iso_week>(),
      method<kTime, "iso_week_year", iso_week_year>(),
      method<kTime, "week_of_year", week_of_year>(),
      method<kTime, "week", week_of_year>(),
      method<kTime, "weeks_in_year", weeks_in_year>(),
      method<kTime, "iso_weeks_in_year", iso_weeks_in_year>(),
      method<kTime, "days_in_year", days_in_year>(),
      method<kTime, "is_today", is_today>(),
      method<kTime, "is_yesterday", is_yesterday>(),
      method<kTime, "is_tomorrow", is_tomorrow>(),
      method<kTime, "clone_time", time_clone>(),
      // With arguments.
      method<kTime, "format", format_time, "pattern">(),
      method_doc<kTime, "format_locale", "Locale-aware format helper for month/day names and meridiem output.",
                 format_locale, "pattern", "locale">(),
      method<kTime, "to_timezone", time_to_timezone, "timezone">(),
      method<kTime, "add", add, "amount", "unit">(),
      method<kTime, "add_duration", add_duration, "duration">(),
      method<kTime, "subtract", subtract, "amount", "unit">(),
      method<kTime, "subtract_duration", subtract_duration, "duration">(),
      method<kTime, "start_of", start_of, "unit">(),
      method<kTime, "end_of", end_of, "unit">(),
      method<kTime, "diff", diff, "other", "unit", "as_float">(),
      method<kTime, "get", get_field, "field">(),
      method<kTime, "set", set_field, "field", "value">(),
      method<kTime, "set_year", field_setter<TimeField::Year>, "value">(),
      method<kTime, "set_month", field_setter<TimeField::Month>, "value">(),
      method<kTime, "set_date", field_setter<TimeField::Date>, "value">(),
      method<kTime, "set_day", field_setter<TimeField::Day>, "value">(),
      method<kTime, "set_hour", field_setter<TimeField::Hour>, "value">(),
      method<kTime, "set_minute", field_setter<TimeField::Minute>, "value">(),
      method<kTime, "set_second", field_setter<TimeField::Second>, "value">(),
      method<kTime, "set_millisecond", field_setter<TimeField::Millisecond>, "value">(),
      method<kTime, "set_quarter", field_setter<TimeField::Quarter>, "value">(),
      method<kTime, "set_iso_weekday", set_iso_weekday, "value">(),
      method<kTime, "set_day_of_year", set_day_of_year, "value">(),
      method<kTime, "set_iso_week", set_iso_week, "value">(),
      method<kTime, "set_week", set_week, "value">(),
      method<kTime, "is_before", is_before, "other">(),
      method<kTime, "is_after", is_after, "other">(),
      method<kTime, "is_same", is_same, "other">(),
      method<kTime, "is_same_or_before", is_same_or_before, "other">(),
      method<kTime, "is_same_or_after", is_same_or_after, "other">(),
      method<kTime, "is_before_unit", is_before_unit, "other", "unit">(),
      method<kTime, "is_after_unit", is_after_unit, "other", "unit">(),
      method<kTime, "is_same_unit", is_same_unit, "other", "unit">(),
      method<kTime, "is_same_or_before_unit", is_same_or_before_unit, "other", "unit">(),
      method<kTime, "is_same_or_after_unit", is_same_or_after_unit, "other", "unit">(),
      method<kTime, "is_between", is_between, "start", "end", "unit", "inclusivity">(),
      method<kTime, "from_time", phrase_from_time, "other", "without_suffix">(),
      method<kTime, "to_time", phrase_to_time, "other", "without_suffix">(),
      method<kTime, "from_now", phrase_from_now, "without_suffix">(),
      method<kTime, "to_now", phrase_to_now, "without_suffix">(),
      method_doc<kTime, "calendar",
                 "Calendar-style formatting with locale packs.\n\n"
                 "Buckets:\n"
                 "- same day: Today at HH:mm\n"
                 "- +/-1 day: Tomorrow/Yesterday at HH:mm\n"
                 "- +/-6 days: Weekday at HH:mm\n"
                 "- otherwise: YYYY-MM-DD HH:mm",
                 calendar_phrase, "reference", "locale">(),
      method<kTime, "clamp", clamp_between, "start", "end">(),
      // Python protocols.
      method<kTime, "__format__", format_spec, "format_spec">(),
      copy_method(),
      deepcopy_method(),
      {nullptr, nullptr, 0, nullptr},
  };
  return table;
}

PyObject* time_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return call_from_tuple<kTime, "__new__", construct, "input", "timezone">(args, kwargs);
}

// VarnelTime(input, timezone) called directly: the same binding as __new__,
// without packing the arguments into a tuple first.
PyObject* time_vectorcall(PyObject*, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  return fastcall<kTime, "__new__", construct, false, "input", "timezone">(nullptr, args,
                                                                               PyVectorcall_NARGS(nargsf), kwnames);
}

PyObject* time_repr(PyObject* self) {
  return guarded([&] { return text_to_py(repr(reinterpret_cast<TimeObject*>(self)->value)); });
}

void time_dealloc(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  PyObject_Free(self);
  Py_DECREF(tp);
}

}  // namespace

PyObject* new_time(const Time& t) {
  TimeObject* obj = PyObject_New(TimeObject, time_type);
  if (obj != nullptr) obj->value = t;
  return reinterpret_cast<PyObject*>(obj);
}

PyTypeObject* create_time_type() {
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(time_new)},
      {Py_tp_repr, reinterpret_cast<void*>(time_repr)},
      {Py_tp_dealloc, reinterpret_cast<void*>(time_dealloc)},
      {Py_tp_doc, const_cast<char*>("VarnelTime(input, timezone)\n--\n\n")},
      {Py_tp_methods, method_table()},
      {0, nullptr},
  };
  static PyType_Spec type_spec = {"builtins.VarnelTime", sizeof(TimeObject), 0, kValueTypeFlags, slots};
  return make_value_type<kTime>(type_spec, method_table(), time_vectorcall);
}

}  // namespace varnel::py
