// The column functions of varneltime.columns, declared as the value methods
// are (python/binding.h): one entry naming the function, its docstring, its
// core call and its parameters; the kernel's C++ signature picks how each
// argument is read.
//
//   column_function<"get", doc::columns_get, col::get_column, "times", "field", "timezone">()
//     core: ColumnOutcome get_column(const Job&, const IntInput& times, GetField field, tz::ZoneId zone)
//     Python: get(times, field, timezone, *, errors='raise', threads=None)
//
// Kernel parameter types and what they take:
//   const col::TextInput&  a column of texts (any container columns_input.h reads)
//   const col::IntInput&   a column of times (epoch ms, datetime64, Arrow timestamps, VarnelTime items)
//   tz::ZoneId             a zone name; None: the zone the times carry (a time Column's, an
//                          Arrow timestamp's, a zone-aware pandas Series'), else UTC
//   TimeUnit               a unit name             col::GetField      a field name of get()
//   TokenPattern           a pattern of the English tokens, checked before any row is read
//   std::string_view       a str                   const LocalePack&  a locale name or None
//   bool                   a bool or None          Amounts            an int or a column of ints
//   Instants               a VarnelTime, an epoch-ms int, or a column of times
//
// A call reads its arguments in four steps, each in signature order, and
// stops at the first failure:
//   1. each argument as its type says (a zone or a unit name looked up as it
//      is read), a TypeError prefixed "argument '<name>': ";
//   2. the checks that judge an argument as a whole: a pattern's tokens, a
//      field or locale name, the range of one instant;
//   3. errors= and threads=;
//   4. the columns, the costly part, once every other argument is known to be
//      good: the first column, then the zone it carries (for timezone=None),
//      then any further column, which must be as long as the first.
// Then the kernel runs, without the interpreter lock when the rows are many
// (the calling thread polls for Ctrl-C), and a failing row is raised as the
// scalar method's ValueError followed by " (row N)".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "columns/column_map.h"
#include "columns/column_run.h"
#include "format/locale_packs.h"
#include "ops/ops_columns.h"
#include "python/binding.h"
#include "python/columns_input.h"

namespace varnel::py {

// ---------------------------------------------------------------- options

// errors= and threads=; nullptr for one left out.
struct Options {
  col::OnError on_error = col::OnError::Raise;
  unsigned threads = 1;
};
bool load_options(PyObject* errors, PyObject* threads, Options& out);

// ---------------------------------------------------------------- what the columns of a call share

struct ColumnsRead {
  InputHold hold;                // keeps every input alive, releases it at the end
  const char* first = nullptr;   // the first column's name, for messages
  size_t rows = 0;               // the first column's length: the result's
  std::string own_zone;          // the zone the first column carries; empty when none
};

// A zone from its argument: a str, or None for UTC. False with the exception set.
bool load_zone(PyObject* o, tz::ZoneId* out);
// The zone the times carry, for timezone=None: false with a ValueError when it
// is not a zone of the tz database.
bool load_own_zone(const std::string& own, tz::ZoneId* out);
// A second column of the first one's length, or a ValueError naming both.
bool same_length(const ColumnsRead& r, size_t length, const char* name);
// One value for every row: an int, or with `times` a VarnelTime (its instant).
bool load_one(PyObject* o, bool times, int64_t* out);
// An instant given as one value lies in the supported range, or a ValueError.
bool instant_in_range(int64_t ms);

// ---------------------------------------------------------------- argument kinds

// A pattern of the English token language (VarnelTime.format's), checked
// before any row is read.
struct TokenPattern {
  std::string_view text;
};

// One value for every row, or a column of them: add's amount (ints) and
// diff's others (times: a VarnelTime or an epoch-ms int counts as one).
template <bool Times>
struct OneOrColumn {
  bool one = false;
  int64_t value = 0;
  col::IntInput column;
};
using Amounts = OneOrColumn<false>;
using Instants = OneOrColumn<true>;

template <class T>
struct ColumnArg;

template <>
struct ColumnArg<const col::TextInput&> {
  PyObject* obj = nullptr;
  col::TextInput in;
  bool load(PyObject* o) { return obj = o, true; }
  bool read(const char* name, ColumnsRead& r) { return load_text_column(obj, name, in, r.hold); }
  size_t length() const { return in.length(); }
  const col::TextInput& get() const { return in; }
};

template <>
struct ColumnArg<const col::IntInput&> {
  PyObject* obj = nullptr;
  col::IntInput in;
  bool load(PyObject* o) { return obj = o, true; }
  bool read(const char* name, ColumnsRead& r) { return load_int_column(obj, name, true, in, r.hold, &r.own_zone); }
  size_t length() const { return in.length(); }
  const col::IntInput& get() const { return in; }
};

template <bool Times>
struct ColumnArg<const OneOrColumn<Times>&> {
  PyObject* obj = nullptr;
  OneOrColumn<Times> v;
  bool load(PyObject* o) {
    obj = o;
    v.one = is_scalar(o);
    return !v.one || load_one(o, Times, &v.value);
  }
  bool check() const { return !Times || !v.one || instant_in_range(v.value); }
  bool read(const char* name, ColumnsRead& r) {
    if (v.one) return true;
    return load_int_column(obj, name, Times, v.column, r.hold) && same_length(r, v.column.length(), name);
  }
  const OneOrColumn<Times>& get() const { return v; }
};

template <>
struct ColumnArg<tz::ZoneId> {
  tz::ZoneId zone = tz::utc_zone();
  bool none = false;
  bool load(PyObject* o) { return none = o == Py_None, load_zone(o, &zone); }
  bool settle(const ColumnsRead& r) { return !none || r.own_zone.empty() || load_own_zone(r.own_zone, &zone); }
  tz::ZoneId get() const { return zone; }
};

template <>
struct ColumnArg<TimeUnit> {
  TimeUnit unit{};
  bool load(PyObject* o);
  TimeUnit get() const { return unit; }
};

template <>
struct ColumnArg<col::GetField> {
  std::string_view text;
  col::GetField field{};
  bool load(PyObject* o) { return load_text(o, &text); }
  bool check();
  col::GetField get() const { return field; }
};

template <>
struct ColumnArg<TokenPattern> {
  TokenPattern pattern;
  bool load(PyObject* o) { return load_text(o, &pattern.text); }
  bool check() const;
  TokenPattern get() const { return pattern; }
};

template <>
struct ColumnArg<std::string_view> : Arg<std::string_view> {};

template <>
struct ColumnArg<bool> : Arg<bool> {};

template <>
struct ColumnArg<const LocalePack&> {
  Arg<OptText> name;
  const LocalePack* pack = nullptr;
  bool load(PyObject* o) { return name.load(o); }
  bool check();
  const LocalePack& get() const { return *pack; }
};

// ---------------------------------------------------------------- running

// The job for `rows` rows: units of work and how many threads share them.
col::Job plan_job(const Options& options, size_t rows);

// Below this many rows a call runs on the calling thread without releasing
// the lock (the lock's hand-over costs more than the rows).
inline constexpr size_t kInlineRows = 16384;

// Runs `work(job, context)` with the interpreter lock released, polling for
// signals from the main thread.
col::ColumnOutcome run_unlocked(col::Job& job, col::ColumnOutcome (*work)(const col::Job&, void*), void* context);

// The outcome as Python sees it: a Column, or the exception (a failing row's
// ValueError, KeyboardInterrupt, MemoryError, a text column changed underfoot).
PyObject* column_result(col::ColumnOutcome& out, const ColumnsRead& r);

namespace detail {

template <class A>
bool check_arg(A& a) {
  if constexpr (requires { a.check(); })
    return a.check();
  else
    return true;
}

template <class A>
bool settle_arg(A& a, const ColumnsRead& r) {
  if constexpr (requires { a.settle(r); })
    return a.settle(r);
  else
    return true;
}

template <class A>
bool read_arg(A& a, const char* name, ColumnsRead& r) {
  if constexpr (requires { a.read(name, r); })
    return a.read(name, r);
  else
    return true;
}

template <auto Kernel, size_t... I>
[[gnu::always_inline]] inline PyObject* read_and_run(PyObject* const* bound, const char* const* names,
                                                     std::index_sequence<I...>) {
  using Args = typename FnSig<decltype(Kernel)>::Args;
  static_assert(std::is_same_v<std::tuple_element_t<0, Args>, const col::Job&>, "a kernel takes the job first");
  std::tuple<ColumnArg<std::tuple_element_t<I + 1, Args>>...> args;
  auto& first = std::get<0>(args);
  static_assert(requires { first.length(); }, "the first argument is a column");
  constexpr size_t n = sizeof...(I);

  size_t failed = n;
  if (!((std::get<I>(args).load(bound[I]) || (failed = I, false)) && ...)) {
    prefix_argument_error(names[failed]);
    return nullptr;
  }
  if (!(check_arg(std::get<I>(args)) && ...)) return nullptr;
  Options options;
  if (!load_options(bound[n], bound[n + 1], options)) return nullptr;
  ColumnsRead r;
  if (!first.read(names[0], r)) return nullptr;
  r.first = names[0];
  r.rows = first.length();
  if (!(settle_arg(std::get<I>(args), r) && ...)) return nullptr;
  if (!((I == 0 || read_arg(std::get<I>(args), names[I], r)) && ...)) return nullptr;

  auto work = [&](const col::Job& job) { return Kernel(job, std::get<I>(args).get()...); };
  col::Job job = plan_job(options, r.rows);
  col::ColumnOutcome out =
      r.rows < kInlineRows
          ? work(job)
          : run_unlocked(job, [](const col::Job& j, void* w) { return (*static_cast<decltype(work)*>(w))(j); }, &work);
  return column_result(out, r);
}

}  // namespace detail

// A column function's body through the one exception guard. A signal that
// came after the last poll (while the call freed its inputs, 15 ms for a list
// of 10^7 texts, or built its result) stops the call here, not once it has
// returned.
template <class Body>
PyObject* column_call(Body&& body) {
  PyObject* result = guarded(std::forward<Body>(body));
  if (result != nullptr && PyErr_CheckSignals() < 0) Py_CLEAR(result);
  return result;
}

template <Lit Name, auto Kernel, Lit... Params>
PyObject* column_fastcall(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  using P = ParamList<Params..., "*", "errors", "threads">;
  constexpr size_t n = P::count;
  return column_call([&]() -> PyObject* {
    PyObject* bound[n];
    if (kwnames == nullptr && static_cast<size_t>(nargs) == n - 2) {
      std::copy(args, args + nargs, bound);
      bound[n - 2] = bound[n - 1] = nullptr;
    } else if (!bind<kModule, Name, P>(args, nargs, kwnames, bound)) {
      return nullptr;
    }
    return detail::read_and_run<Kernel>(bound, P::names.data(), std::make_index_sequence<n - 2>{});
  });
}

// The entry of a column function; its docstring `Doc` opens with the text
// signature the names give, "get(times, field, timezone, *, errors='raise', threads=None)".
template <Lit Name, Lit Doc, auto Kernel, Lit... Params>
PyMethodDef column_function() {
  static_assert(FnSig<decltype(Kernel)>::arity == sizeof...(Params) + 1, "parameter names must match the kernel");
  static_assert(opens_with(Doc.view(),
                           DocText<Name, false, "", Params..., "*", "errors='raise'", "threads=None">::value.c_str()),
                "the docstring's signature names other parameters");
  return {Name.s,
          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(column_fastcall<Name, Kernel, Params...>)),
          METH_FASTCALL | METH_KEYWORDS, Doc.s};
}

}  // namespace varnel::py
