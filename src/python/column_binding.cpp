/*
 * Turns Python arguments into column options and runs column jobs with the interpreter lock
 * released. The load_* and check helpers convert errors=, threads=, zones, units, fields, patterns
 * and locales; on bad input they set a Python exception and return false. plan_job caps the thread
 * count by the number of rows, and run_unlocked runs the work without the lock, polling for
 * signals only on the main thread. column_result then turns the outcome into a new column or a
 * Python exception.
 */
#include "python/column_binding.h"

#include <atomic>
#include <string>

#include "core/unit.h"
#include "python/column_type.h"
#include "tokens/convert_pattern.h"

namespace varnel::py {

namespace {

// Rows per unit of work; each thread gets at least kRowsPerThread of them.
constexpr size_t kUnitRows = 4096;
constexpr size_t kRowsPerThread = 16384;
// threads= above this is taken as this: more would only add threads that
// wait for units (a column of 10^9 rows has about 250,000 of them).
constexpr unsigned kMostThreads = 1024;

// The interpreter lock released for the life of the object, and taken back
// for a moment to check for signals.
class Unlocked {
 public:
  // PyEval_SaveThread releases the lock and returns this thread's state, so the object must be
  // built with the lock held; the destructor takes the lock back even if the work returns early.
  Unlocked() : state_(PyEval_SaveThread()) {}
  // A copy would restore the same saved state twice.
  Unlocked(const Unlocked&) = delete;
  ~Unlocked() { PyEval_RestoreThread(state_); }

  // False when a signal handler raised (Ctrl-C: KeyboardInterrupt).
  bool check_signals() {
    // PyErr_CheckSignals needs the lock; an exception raised by a handler stays set after the lock
    // is released again, and column_result relies on it.
    PyEval_RestoreThread(state_);
    const bool go_on = PyErr_CheckSignals() == 0;
    state_ = PyEval_SaveThread();
    return go_on;
  }

 private:
  PyThreadState* state_;
};

// Whether this is the interpreter's main thread, the only one whose signal
// handlers run: elsewhere there is nothing to check, and taking the lock back
// every few milliseconds only competes with the threads that hold it (a Dask
// worker's, say). The main thread's id is read once, from `threading`.
bool on_main_thread() {
  // Zero means not yet read. Relaxed order is enough because every thread stores the same value,
  // so a race only reads `threading` twice.
  static std::atomic<unsigned long> main_id{0};
  unsigned long id = main_id.load(std::memory_order_relaxed);
  if (id == 0) {
    PyObject* threading = PyImport_ImportModule("threading");
    PyObject* main = threading ? PyObject_CallMethod(threading, "main_thread", nullptr) : nullptr;
    PyObject* ident = main ? PyObject_GetAttrString(main, "ident") : nullptr;
    if (ident != nullptr) id = PyLong_AsUnsignedLong(ident);
    Py_XDECREF(ident);
    Py_XDECREF(main);
    Py_XDECREF(threading);
    // A failure is not cached, so the next call tries again.
    if (id == 0 || PyErr_Occurred()) {
      PyErr_Clear();
      return true;  // unknown: check, as before
    }
    main_id.store(id, std::memory_order_relaxed);
  }
  return PyThread_get_thread_ident() == id;
}

}  // namespace

// ---------------------------------------------------------------- arguments

bool load_options(PyObject* errors, PyObject* threads, Options& out) {
  // With no errors= given, out.on_error keeps whatever value the caller put there.
  if (errors != nullptr) {
    std::string_view e;
    if (!PyUnicode_Check(errors)) {
      set_cast_error(errors, "str");
      prefix_argument_error("errors");
      return false;
    }
    if (!load_text(errors, &e)) return false;
    if (e == "raise") {
      out.on_error = col::OnError::Raise;
    } else if (e == "null") {
      out.on_error = col::OnError::Null;
    } else {
      PyErr_Format(PyExc_ValueError, "errors must be 'raise' or 'null', not %R", errors);
      return false;
    }
  }
  // None or an absent threads= gives one thread per available CPU, and kMostThreads does not cap
  // it.
  if (threads == nullptr || threads == Py_None) {
    out.threads = col::available_cpus();
    return true;
  }
  // bool is a subclass of int, so True is rejected here before the int check.
  if (PyBool_Check(threads) || !PyLong_Check(threads)) {
    PyErr_Format(PyExc_TypeError, "threads must be a positive int or None, not '%s'", Py_TYPE(threads)->tp_name);
    return false;
  }
  const long long n = PyLong_AsLongLong(threads);
  // A result of -1 with an error set means the value did not fit in long long.
  if (n == -1 && PyErr_Occurred()) return false;
  if (n < 1) {
    PyErr_Format(PyExc_ValueError, "threads must be a positive int or None, not %lld", n);
    return false;
  }
  // For example, threads=5000 becomes 1024.
  out.threads = n > kMostThreads ? kMostThreads : static_cast<unsigned>(n);
  return true;
}

bool load_zone(PyObject* o, tz::ZoneId* out) {
  OptText text;
  // None leaves text unset and hands it to parse_zone as it is.
  if (o != Py_None) {
    std::string_view s;
    if (!load_text(o, &s)) return false;
    text = s;
  }
  auto zone = parse_zone(text);
  if (!zone) return raise_time_error(zone.error()), false;
  *out = *zone;
  return true;
}

bool load_own_zone(const std::string& own, tz::ZoneId* out) {
  auto zone = parse_zone(std::string_view(own));
  if (!zone) {
    // Adds a hint about timezone= to the parser's message, because this zone came from the times
    // themselves.
    const std::string msg = error_message(zone.error()) +
                            " (the zone of argument 'times'; pass timezone= to read the times in a zone of the tz database)";
    PyErr_SetString(PyExc_ValueError, msg.c_str());
    return false;
  }
  *out = *zone;
  return true;
}

bool same_length(const ColumnsRead& r, size_t length, const char* name) {
  if (r.rows == length) return true;
  // r.first names the column already read, for example "'times' and 'ends' differ in length (10
  // and 9)".
  PyErr_Format(PyExc_ValueError, "'%s' and '%s' differ in length (%zu and %zu)", r.first, name, r.rows, length);
  return false;
}

bool load_one(PyObject* o, bool times, int64_t* out) {
  // Only an exact type match takes utc_ms directly; subclasses, and every value while time_type is
  // unset, go through load_int.
  if (times && time_type != nullptr && Py_TYPE(o) == time_type) {
    *out = reinterpret_cast<TimeObject*>(o)->value.utc_ms;
    return true;
  }
  return load_int(o, out);
}

bool instant_in_range(int64_t ms) {
  if (ms_in_range(ms)) return true;
  raise_time_error(TimeError::invalid_timestamp(ms));
  return false;
}

bool ColumnArg<TimeUnit>::load(PyObject* o) {
  std::string_view text;
  if (!load_text(o, &text)) return false;
  auto parsed = parse_unit(text);
  if (!parsed) return raise_time_error(parsed.error()), false;
  unit = *parsed;
  return true;
}

bool ColumnArg<col::GetField>::check() {
  auto parsed = col::parse_get_field(text);
  if (!parsed) return raise_time_error(parsed.error()), false;
  field = *parsed;
  return true;
}

// Sets the exception but changes nothing, so the method can stay const.
bool ColumnArg<TokenPattern>::check() const {
  const std::optional<TimeError> fault = fmt::pattern_fault(pattern.text);
  if (fault) raise_time_error(*fault);
  return !fault;
}

bool ColumnArg<const LocalePack&>::check() {
  auto found = lookup_locale(name.get());
  if (!found) return raise_time_error(found.error()), false;
  pack = *found;
  return true;
}

// ---------------------------------------------------------------- running

col::Job plan_job(const Options& options, size_t rows) {
  col::Job job;
  job.on_error = options.on_error;
  job.plan.length = rows;
  job.plan.unit_rows = kUnitRows;
  // For example, 100,000 rows give 100000 / 16384 = 6, so threads=8 runs on 6 threads; fewer than
  // 32,768 rows always give one thread.
  const size_t most = rows / kRowsPerThread > 1 ? rows / kRowsPerThread : 1;
  job.plan.threads = static_cast<unsigned>(options.threads < most ? options.threads : most);
  return job;
}

col::ColumnOutcome run_unlocked(col::Job& job, col::ColumnOutcome (*work)(const col::Job&, void*), void* context) {
  const bool main = on_main_thread();
  Unlocked unlocked;
  // poll captures unlocked by reference, so it is valid only while work runs.
  if (main) job.plan.poll = [&unlocked] { return unlocked.check_signals(); };
  return work(job, context);
}

PyObject* column_result(col::ColumnOutcome& out, const ColumnsRead& r) {
  // A failed check_not_torn wins over any outcome, and the finished column is dropped.
  if (!check_not_torn(r.hold, r.first)) return nullptr;
  switch (out.status) {
    case col::RunStatus::Done: return new_column(std::move(out.column));
    case col::RunStatus::RowFailed: {
      const std::string msg = error_message(out.error) + " (row " + std::to_string(out.row) + ")";
      // "replace" stops bad UTF-8 in the message from failing the decode; if the decode fails
      // anyway, its exception is left set.
      PyObject* text = PyUnicode_DecodeUTF8(msg.data(), static_cast<Py_ssize_t>(msg.size()), "replace");
      if (text != nullptr) {
        PyErr_SetObject(PyExc_ValueError, text);
        Py_DECREF(text);
      }
      return nullptr;
    }
    case col::RunStatus::Cancelled:
      // An exception already raised by a signal handler, usually KeyboardInterrupt from
      // check_signals, is kept as it is.
      if (!PyErr_Occurred()) PyErr_SetString(PyExc_KeyboardInterrupt, "");
      return nullptr;
    case col::RunStatus::OutOfMemory: return PyErr_NoMemory();
  }
  return nullptr;
}

}  // namespace varnel::py
