// Declarative method binding on the CPython C API.
//
// A method is one table entry naming the Python-visible name, the core
// function and its parameter names; everything else (argument binding with
// the exact TypeError wordings, conversion in signature order, the text
// signature docstring, result conversion and raising) is derived from the
// core function's C++ signature:
//
//   method<kTime, "add", arith_add, "amount", "unit">()
//     core: Result<Time> arith_add(const Time& self, int64_t amount, std::string_view unit)
//     Python: VarnelTime.add(amount, unit), docstring "add($self, amount, unit)\n--\n\n"
//
// Parameter C++ types choose the conversion:
//   std::string_view  str              OptText           str or None
//   int64_t           integer          bool              bool (or NumPy bool) or None (False)
//   const Time&       VarnelTime       std::optional<Time>  VarnelTime or None
//   const Duration&   VarnelDuration
// (Sequences are read by python/batch_lists.h, a block at a time.)
//   PyObject*         the object itself (borrowed)
// A first parameter `const Time&` / `const Duration&` (or `PyObject*`) of an
// instance method is the receiver. Core functions return a plain value or a
// Result<...>; a TextColumn result (text/text_column.h) becomes a list of str
// built item by item without intermediate strings.
//
// Parameter names are written as a text signature writes them: "unit" is
// required, "requested_schema=None" may be left out (its converter is then
// given nullptr), and the names after "*" are keyword-only. The column
// functions (python/column_binding.h) and the list batch functions
// (python/batch_lists.h) are declared the same way, on the same binder.
//
// Every entry point the interpreter calls (the wrappers below, the
// constructors, both reprs) runs its body through `guarded`, so no C++
// exception ever reaches the interpreter: a failed allocation anywhere in the
// core or in result conversion is a MemoryError.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/objects.h"
#include "text/text_column.h"

namespace varnel::py {

// ---------------------------------------------------------------- compile-time text

template <size_t N>
struct Lit {
  char s[N]{};
  constexpr Lit(const char (&a)[N]) {
    for (size_t i = 0; i < N; ++i) s[i] = a[i];
  }
  constexpr std::string_view view() const { return {s, N - 1}; }
};

template <size_t N>
struct FixedText {
  std::array<char, N + 1> s{};
  constexpr const char* c_str() const { return s.data(); }
};

// Compile-time text checks as plain loops, not string_view's find and
// compare: GCC's -fsanitize=undefined adds null checks to those that it then
// cannot evaluate at compile time on a template parameter object (a Lit).
constexpr size_t index_of(std::string_view v, char c) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == c) return i;
  return std::string_view::npos;
}
constexpr bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}
constexpr bool opens_with(std::string_view text, std::string_view start) {
  return start.size() <= text.size() && same_text(text.substr(0, start.size()), start);
}

// "name(a, b)\n--\n\n" + body, or "name($self, a, b)\n--\n\n" + body.
template <Lit Name, bool Self, Lit Body, Lit... Params>
struct DocText {
  static constexpr size_t length() {
    size_t n = Name.view().size() + 1 + (Self ? 5 : 0);
    size_t i = 0;
    ((n += Params.view().size() + ((i++ > 0 || Self) ? 2 : 0)), ...);
    return n + 1 + 5 + Body.view().size();
  }
  static constexpr FixedText<length()> make() {
    FixedText<length()> out{};
    size_t k = 0;
    auto put = [&](std::string_view v) {
      for (char c : v) out.s[k++] = c;
    };
    put(Name.view());
    put("(");
    bool first = true;
    if (Self) { put("$self"); first = false; }
    ((put(first ? "" : ", "), put(Params.view()), first = false), ...);
    put(")\n--\n\n");
    put(Body.view());
    out.s[k] = '\0';
    return out;
  }
  static constexpr FixedText<length()> value = make();
};

// "VarnelTime.add()", or "parse()" for a module function (Cls kModule).
template <Lit Cls, Lit Name>
struct QualText {
  static constexpr size_t dot = Cls.view().empty() ? 0 : 1;
  static constexpr size_t length() { return Cls.view().size() + dot + Name.view().size() + 2; }
  static constexpr FixedText<length()> make() {
    FixedText<length()> out{};
    size_t k = 0;
    for (char c : Cls.view()) out.s[k++] = c;
    if (dot) out.s[k++] = '.';
    for (char c : Name.view()) out.s[k++] = c;
    out.s[k++] = '(';
    out.s[k++] = ')';
    out.s[k] = '\0';
    return out;
  }
  static constexpr FixedText<length()> value = make();
};

inline constexpr Lit kTime = "VarnelTime";
inline constexpr Lit kDuration = "VarnelDuration";
inline constexpr Lit kColumn = "Column";
inline constexpr Lit kModule = "";

// A parameter's name without its default: "requested_schema=None" -> "requested_schema".
template <Lit P>
struct BareName {
  static constexpr size_t length() {
    const size_t eq = index_of(P.view(), '=');
    return eq == std::string_view::npos ? P.view().size() : eq;
  }
  static constexpr FixedText<length()> make() {
    FixedText<length()> out{};
    for (size_t i = 0; i < length(); ++i) out.s[i] = P.s[i];
    return out;
  }
  static constexpr FixedText<length()> value = make();
};

// The parameters of an entry point as its text signature lists them (see the
// top of this file): their bare names in binding order, how many come first
// and are required, and how many may be given by position.
template <Lit... Params>
struct ParamList {
  static constexpr std::array<std::string_view, sizeof...(Params)> written{Params.view()...};
  static constexpr size_t star() {
    for (size_t i = 0; i < written.size(); ++i)
      if (same_text(written[i], "*")) return i;
    return written.size();
  }
  static constexpr size_t count = sizeof...(Params) - (star() < sizeof...(Params) ? 1 : 0);
  static constexpr size_t positional = star();
  static constexpr size_t required_count() {
    size_t n = 0;
    while (n < positional && index_of(written[n], '=') == std::string_view::npos) ++n;
    return n;
  }
  static constexpr size_t required = required_count();
  static constexpr std::array<const char*, count + 1> make_names() {
    const std::array<const char*, sizeof...(Params)> all{BareName<Params>::value.c_str()...};
    std::array<const char*, count + 1> out{};
    size_t k = 0;
    for (size_t i = 0; i < all.size(); ++i)
      if (i != star()) out[k++] = all[i];
    return out;  // out[count] stays null: never read, it keeps the array non-empty
  }
  static constexpr std::array<const char*, count + 1> names = make_names();
  static constexpr bool defaults_last() {
    for (size_t i = required; i < positional; ++i)
      if (index_of(written[i], '=') == std::string_view::npos) return false;
    return true;
  }
  static_assert(defaults_last(), "a required parameter follows one that may be left out");
};

// ---------------------------------------------------------------- the exception boundary

// Sets the Python exception for the C++ exception being handled: MemoryError
// for a failed allocation (std::bad_alloc, or a std::length_error from a
// container asked for more than it can hold), RuntimeError naming anything
// else. An exception already pending is the first failure and is kept.
// Call only from a catch block.
void raise_cpp_exception() noexcept;

// Runs the body of an entry point that the interpreter calls, so that no C++
// exception crosses into it:
//
//   PyObject* time_repr(PyObject* self) {
//     return guarded([&] { return text_to_py(repr(reinterpret_cast<TimeObject*>(self)->value)); });
//   }
//
// The body returns what the entry point returns: a new reference, or nullptr
// with an exception set (or an int status, -1 on failure). A throw leaves the
// body with its locals destroyed, raises as raise_cpp_exception says and
// returns the failure value; Python objects the body made before the throw
// must be owned by something destroyed on the way out (a PyRef, a
// SequenceHolder), so nothing is left half-built. Costs nothing while nothing
// is thrown, provided the body is inlined: the generated wrappers, which are
// the hot paths, mark their lambdas `__attribute__((always_inline))`, as the
// compiler otherwise tends to keep a large body apart (15 to 30 instructions
// a call).
template <class Body>
[[gnu::always_inline]] inline auto guarded(Body&& body) noexcept -> decltype(body()) {
  using R = decltype(body());
  static_assert(std::is_pointer_v<R> || std::is_integral_v<R>, "an entry point returns an object or a status");
  try {
    return body();
  } catch (...) {
    raise_cpp_exception();
    if constexpr (std::is_pointer_v<R>)
      return nullptr;
    else
      return -1;
  }
}

// An owned reference, released when it goes out of scope (also by a throw).
struct PyDecref {
  void operator()(PyObject* o) const { Py_DECREF(o); }
};
using PyRef = std::unique_ptr<PyObject, PyDecref>;

// ---------------------------------------------------------------- runtime helpers

// Binds fast-call arguments to the parameters `names` of a ParamList: the
// first `required` must be given, the first `positional` may be given by
// position, the rest (up to `count`) only by keyword. `out` receives borrowed
// references, nullptr for a parameter left out. On failure sets the TypeError
// ("VarnelTime.add() missing 1 required positional argument: 'unit'", the
// interpreter's own wordings) and returns false.
bool bind_args(const char* qualname, const char* const* names, Py_ssize_t required, Py_ssize_t positional,
               Py_ssize_t count, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out);

template <Lit Cls, Lit Name, class P>
bool bind(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  return bind_args(QualText<Cls, Name>::value.c_str(), P::names.data(), P::required, P::positional, P::count, args,
                   nargs, kwnames, out);
}

// Replaces a pending TypeError by "argument '<name>': <message>" with the
// original as __cause__; other exceptions are left as they are.
void prefix_argument_error(const char* name);

// The type's __name__: whatever follows the last dot of tp_name.
const char* short_type_name(PyTypeObject* tp);

// The type's __module__ in `out` ("" when it has none, or it is not a str).
// False with the exception set when it could not be read for another reason
// than its absence (a KeyboardInterrupt in a metaclass property, a MemoryError).
bool type_module(PyTypeObject* tp, std::string* out);

// Sets TypeError "'<type name>' object cannot be cast as '<target>'".
void set_cast_error(PyObject* obj, const char* target);

// Raises a core error as ValueError.
void raise_time_error(const TimeError& e);
// Raises ValueError with a core error's message (UTF-8).
void raise_value_error(std::string_view message);

// Makes the names that the conversions look up; module init calls it once,
// before any method can run.
bool init_binding_names();

bool load_int_slow(PyObject* o, int64_t* out);
bool load_text_slow(PyObject* o, std::string_view* out);
bool load_bool_slow(PyObject* o, bool* out);

// An int: a Python int, or any object with __index__, that fits in 64 bits.
inline bool load_int(PyObject* o, int64_t* out) {
#if PY_VERSION_HEX >= 0x030C0000
  if (PyLong_CheckExact(o) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(o))) {
    *out = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(o));
    return true;
  }
#elif PY_VERSION_HEX >= 0x030B0000
  // At most two digits (below 2^60 in magnitude): the sign times the digits.
  if (PyLong_CheckExact(o)) {
    const Py_ssize_t size = Py_SIZE(o);
    const digit* d = reinterpret_cast<PyLongObject*>(o)->ob_digit;
    if (size >= -1 && size <= 1) {
      *out = size * static_cast<int64_t>(d[0]);
      return true;
    }
    if (size == 2 || size == -2) {
      const int64_t magnitude = static_cast<int64_t>(d[0]) | (static_cast<int64_t>(d[1]) << PyLong_SHIFT);
      *out = size < 0 ? -magnitude : magnitude;
      return true;
    }
  }
#endif
  return load_int_slow(o, out);
}

// A str as its UTF-8 text. An ASCII str is its own UTF-8 text.
inline bool load_text(PyObject* o, std::string_view* out) {
  if (PyUnicode_Check(o) && PyUnicode_IS_COMPACT_ASCII(o)) {
    *out = std::string_view(reinterpret_cast<const char*>(reinterpret_cast<PyASCIIObject*>(o) + 1),
                            static_cast<size_t>(PyUnicode_GET_LENGTH(o)));
    return true;
  }
  return load_text_slow(o, out);
}

// True, False or None (False), or NumPy's boolean scalar.
inline bool load_bool(PyObject* o, bool* out) {
  if (o == Py_True) return *out = true, true;
  if (o == Py_False || o == Py_None) return *out = false, true;
  return load_bool_slow(o, out);
}

// ---------------------------------------------------------------- argument conversion

template <class T>
struct Arg;

template <>
struct Arg<int64_t> {
  int64_t v;
  bool load(PyObject* o) { return load_int(o, &v); }
  int64_t get() const { return v; }
};

template <>
struct Arg<std::string_view> {
  std::string_view v;
  bool load(PyObject* o) { return load_text(o, &v); }
  std::string_view get() const { return v; }
};

template <>
struct Arg<OptText> {
  OptText v;
  bool load(PyObject* o) {
    if (o == Py_None) return true;
    std::string_view s;
    if (!load_text(o, &s)) return false;
    v = s;
    return true;
  }
  OptText get() const { return v; }
};

template <>
struct Arg<bool> {
  bool v;
  bool load(PyObject* o) { return load_bool(o, &v); }
  bool get() const { return v; }
};

template <>
struct Arg<const Time&> {
  const Time* v;
  bool load(PyObject* o) {
    if (Py_TYPE(o) != time_type) return set_cast_error(o, "VarnelTime"), false;
    v = &reinterpret_cast<TimeObject*>(o)->value;
    return true;
  }
  const Time& get() const { return *v; }
};

template <>
struct Arg<std::optional<Time>> {
  std::optional<Time> v;
  bool load(PyObject* o) {
    if (o == Py_None) return true;
    if (Py_TYPE(o) != time_type) return set_cast_error(o, "VarnelTime"), false;
    v = reinterpret_cast<TimeObject*>(o)->value;
    return true;
  }
  std::optional<Time> get() const { return v; }
};

// Any object, borrowed for the call: the core function looks at it itself.
template <>
struct Arg<PyObject*> {
  PyObject* v;
  bool load(PyObject* o) { return v = o, true; }
  PyObject* get() const { return v; }
};

template <>
struct Arg<const Duration&> {
  const Duration* v;
  bool load(PyObject* o) {
    if (Py_TYPE(o) != duration_type) return set_cast_error(o, "VarnelDuration"), false;
    v = &reinterpret_cast<DurationObject*>(o)->value;
    return true;
  }
  const Duration& get() const { return *v; }
};

// ---------------------------------------------------------------- results

// A result type that a binding file of its own converts: it specialises
// ResultToPy<T> with `static PyObject* convert(const T&)`, declared before
// the method table that returns it.
template <class T>
struct ResultToPy;

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

PyObject* text_to_py(std::string_view s);

// A new int. On CPython 3.11 a value of two 30-bit digits (2^30 <= |v| < 2^60,
// such as the millisecond count of any date of these centuries) is built from
// its digits; every other value through PyLong_FromLongLong.
inline PyObject* int_to_py(int64_t v) {
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
  const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (magnitude >> PyLong_SHIFT != 0 && magnitude >> (2 * PyLong_SHIFT) == 0) {
    // What the interpreter's own allocator of ints does, through the public API.
    auto* r = static_cast<PyLongObject*>(PyObject_Malloc(offsetof(PyLongObject, ob_digit) + 2 * sizeof(digit)));
    if (r == nullptr) return PyErr_NoMemory();
    PyObject_InitVar(reinterpret_cast<PyVarObject*>(r), &PyLong_Type, v < 0 ? -2 : 2);
    r->ob_digit[0] = static_cast<digit>(magnitude & PyLong_MASK);
    r->ob_digit[1] = static_cast<digit>(magnitude >> PyLong_SHIFT);
    return reinterpret_cast<PyObject*>(r);
  }
#endif
  return PyLong_FromLongLong(v);
}

// A str of known ASCII bytes.
inline PyObject* ascii_to_py(const char* s, size_t n) {
  PyObject* out = PyUnicode_New(static_cast<Py_ssize_t>(n), 127);
  if (out != nullptr) std::memcpy(reinterpret_cast<PyASCIIObject*>(out) + 1, s, n);
  return out;
}
PyObject* ints_to_py(const int64_t* v, size_t n);
PyObject* texts_to_py(const std::vector<std::string>& v);
PyObject* text_column_to_py(const TextColumn& c);

template <class T>
PyObject* to_py(const T& v) {
  if constexpr (IsResult<T>::value) {
    if (!v) return raise_time_error(v.error()), nullptr;
    return to_py(*v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return PyBool_FromLong(v);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return int_to_py(v);
  } else if constexpr (std::is_same_v<T, double>) {
    return PyFloat_FromDouble(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return text_to_py(v);
  } else if constexpr (std::is_same_v<T, AsciiText>) {
    return ascii_to_py(v.data, v.size);
  } else if constexpr (std::is_same_v<T, InlineText>) {
    if (v.ascii && !v.on_heap) return ascii_to_py(v.data, v.size);
    return text_to_py(v.view());
  } else if constexpr (std::is_same_v<T, Time>) {
    return new_time(v);
  } else if constexpr (std::is_same_v<T, Duration>) {
    return new_duration(v);
  } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
    return ints_to_py(v.data(), v.size());
  } else if constexpr (std::is_same_v<T, std::array<int64_t, 7>>) {
    return ints_to_py(v.data(), v.size());
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return texts_to_py(v);
  } else if constexpr (std::is_same_v<T, TextColumn>) {
    return text_column_to_py(v);
  } else if constexpr (std::is_same_v<T, PyObject*>) {
    return v;  // a new reference the core function made, or nullptr with its exception
  } else if constexpr (requires { ResultToPy<T>::convert(v); }) {
    return ResultToPy<T>::convert(v);
  } else {
    static_assert(sizeof(T) == 0, "no Python conversion for this result type");
  }
}

// ---------------------------------------------------------------- call wrappers

template <class F>
struct FnSig;
template <class R, class... A>
struct FnSig<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
  static constexpr size_t arity = sizeof...(A);
};

template <class T>
constexpr bool is_receiver_v =
    std::is_same_v<T, const Time&> || std::is_same_v<T, const Duration&> || std::is_same_v<T, PyObject*>;

template <class T>
decltype(auto) receiver(PyObject* self) {
  if constexpr (std::is_same_v<T, const Time&>)
    return (reinterpret_cast<TimeObject*>(self)->value);
  else if constexpr (std::is_same_v<T, const Duration&>)
    return (reinterpret_cast<DurationObject*>(self)->value);
  else
    return self;
}

// Always inlined: from inside fastcall's guarded body the compiler would
// otherwise call it, at about 15 instructions a call.
template <auto Fn, bool HasSelf, size_t... I>
[[gnu::always_inline]] inline PyObject* convert_and_call(PyObject* self, PyObject* const* bound,
                                                         const char* const* names, std::index_sequence<I...>) {
  using Args = typename FnSig<decltype(Fn)>::Args;
  constexpr size_t skip = HasSelf ? 1 : 0;
  std::tuple<Arg<std::tuple_element_t<I + skip, Args>>...> holders;
  // Convert in signature order; the first failure is raised.
  size_t failed = sizeof...(I);
  const bool ok = ((std::get<I>(holders).load(bound[I]) || (failed = I, false)) && ...);
  if (!ok) {
    prefix_argument_error(names[failed]);
    return nullptr;
  }
  if constexpr (HasSelf)
    return to_py(Fn(receiver<std::tuple_element_t<0, Args>>(self), std::get<I>(holders).get()...));
  else
    return to_py(Fn(std::get<I>(holders).get()...));
}

template <Lit Cls, Lit Name, auto Fn, bool HasSelf, Lit... Params>
PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  using P = ParamList<Params...>;
  constexpr size_t n = P::count;
  return guarded([&]() __attribute__((always_inline)) -> PyObject* {
    // Every argument given by position: nothing to bind.
    if (kwnames == nullptr && static_cast<size_t>(nargs) == n) [[likely]]
      return convert_and_call<Fn, HasSelf>(self, args, P::names.data(), std::make_index_sequence<n>{});
    PyObject* bound[n + 1];
    if (!bind<Cls, Name, P>(args, nargs, kwnames, bound)) return nullptr;
    return convert_and_call<Fn, HasSelf>(self, bound, P::names.data(), std::make_index_sequence<n>{});
  });
}

template <auto Fn>
PyObject* noargs(PyObject* self, PyObject*) {
  using Args = typename FnSig<decltype(Fn)>::Args;
  return guarded([&]() __attribute__((always_inline)) {
    return to_py(Fn(receiver<std::tuple_element_t<0, Args>>(self)));
  });
}

template <auto Fn>
PyObject* module_noargs(PyObject*, PyObject*) {
  return guarded([&] { return to_py(Fn()); });
}

// Instance method: Fn's first parameter is the receiver.
template <Lit Cls, Lit Name, auto Fn, Lit... Params>
PyMethodDef method() {
  using S = FnSig<decltype(Fn)>;
  static_assert(S::arity == sizeof...(Params) + 1, "parameter names must match the core function");
  static_assert(is_receiver_v<std::tuple_element_t<0, typename S::Args>>, "first parameter is the receiver");
  if constexpr (sizeof...(Params) == 0) {
    return {Name.s, noargs<Fn>, METH_NOARGS, DocText<Name, true, "">::value.c_str()};
  } else {
    return {Name.s, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fastcall<Cls, Name, Fn, true, Params...>)),
            METH_FASTCALL | METH_KEYWORDS, DocText<Name, true, "", Params...>::value.c_str()};
  }
}

// True when `doc` opens with the text signature that the parameter names give,
// "add($self, amount, unit)\n--\n\n": a docstring written elsewhere (the
// generated constants of docstrings.h) cannot drift from the binding's names.
template <Lit Name, bool Self, Lit... Params>
constexpr bool opens_with_signature(std::string_view doc) {
  constexpr auto& signature = DocText<Name, Self, "", Params...>::value;
  return opens_with(doc, std::string_view(signature.c_str()));
}

// An instance method whose docstring is `Doc`, its text signature included.
template <Lit Cls, Lit Name, Lit Doc, auto Fn, Lit... Params>
PyMethodDef method_doc() {
  static_assert(opens_with_signature<Name, true, Params...>(Doc.view()), "the docstring's signature names other parameters");
  PyMethodDef d = method<Cls, Name, Fn, Params...>();
  d.ml_doc = Doc.s;
  return d;
}

// Static method: every parameter comes from the call.
template <Lit Cls, Lit Name, auto Fn, Lit... Params>
PyMethodDef static_method() {
  static_assert(FnSig<decltype(Fn)>::arity == sizeof...(Params), "parameter names must match the core function");
  return {Name.s, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fastcall<Cls, Name, Fn, false, Params...>)),
          METH_FASTCALL | METH_KEYWORDS | METH_STATIC, DocText<Name, false, "", Params...>::value.c_str()};
}

template <Lit Cls, Lit Name, Lit Doc, auto Fn, Lit... Params>
PyMethodDef static_method_doc() {
  static_assert(opens_with_signature<Name, false, Params...>(Doc.view()), "the docstring's signature names other parameters");
  PyMethodDef d = static_method<Cls, Name, Fn, Params...>();
  d.ml_doc = Doc.s;
  return d;
}

// Constructor (__new__) binding: the call arrives as a tuple and a dict.
PyObject* tuple_call_to_fastcall(PyObject* args, PyObject* kwargs, std::vector<PyObject*>& stack);

template <Lit Cls, Lit Name, auto Fn, Lit... Params>
PyObject* call_from_tuple(PyObject* args, PyObject* kwargs) {
  if (kwargs == nullptr || PyDict_GET_SIZE(kwargs) == 0)
    return fastcall<Cls, Name, Fn, false, Params...>(nullptr, &PyTuple_GET_ITEM(args, 0), PyTuple_GET_SIZE(args),
                                                     nullptr);
  return guarded([&]() -> PyObject* {
    // Lay the keywords out as a fast call does: values after the positionals, names in a tuple.
    std::vector<PyObject*> stack;
    const PyRef kwnames(tuple_call_to_fastcall(args, kwargs, stack));
    if (kwnames == nullptr) return nullptr;
    return fastcall<Cls, Name, Fn, false, Params...>(nullptr, stack.data(), PyTuple_GET_SIZE(args), kwnames.get());
  });
}

// A module-level function with parameters, whose docstring `Doc` opens with
// the text signature that the names give:
//
//   function<"_rebuild", kRebuildDoc, rebuild_column, "kind", "timezone", "length", ...>()
template <Lit Name, Lit Doc, auto Fn, Lit... Params>
PyMethodDef function() {
  static_assert(FnSig<decltype(Fn)>::arity == ParamList<Params...>::count, "parameter names must match the core function");
  static_assert(opens_with(Doc.view(), DocText<Name, false, "", Params...>::value.c_str()),
                "the docstring's signature names other parameters");
  return {Name.s, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fastcall<kModule, Name, Fn, false, Params...>)),
          METH_FASTCALL | METH_KEYWORDS, Doc.s};
}

// The interpreter wraps each METH_STATIC entry of a method table in a
// staticmethod object in the class dict. It specialises neither the class
// attribute lookup of such an object nor the call of the function inside it
// (the fast call path checks the method flags exactly, and the static flag
// is one more), which costs every `VarnelTime.parse(...)` about 300
// instructions. So once the class exists its dict gets the plain function in
// place of each wrapper, made from a copy of the record without the static
// flag: same name, docstring and text signature, same slot in the dict, and
// callable on the class and on instances alike, with no receiver. The method
// table itself keeps the static flags. The copies live in `copies`, storage as
// long-lived as the class and at least as long as the table.
bool install_plain_static_methods(PyTypeObject* tp, const PyMethodDef* table, PyMethodDef* copies);

// Makes one of the two value classes: from its PyType_Spec, then the plain
// static methods above and the vectorcall entry of the constructor.
template <Lit Cls, size_t N>
PyTypeObject* make_value_type(PyType_Spec& type_spec, const PyMethodDef (&table)[N], vectorcallfunc construct) {
  static PyMethodDef copies[N];
  PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&type_spec));
  if (tp == nullptr) return nullptr;
  if (!install_plain_static_methods(tp, table, copies)) {
    Py_DECREF(tp);
    return nullptr;
  }
  tp->tp_vectorcall = construct;
  return tp;
}

inline constexpr unsigned long kValueTypeFlags = Py_TPFLAGS_DEFAULT
#ifdef Py_TPFLAGS_IMMUTABLETYPE
                                                 | Py_TPFLAGS_IMMUTABLETYPE
#endif
    ;

// copy.copy(v) and copy.deepcopy(v) of an immutable value give v itself.
PyMethodDef copy_method(const char* doc);
PyMethodDef deepcopy_method(const char* doc);

// Module-level function without arguments, whose docstring is `Doc`.
template <Lit Name, Lit Doc, auto Fn>
PyMethodDef module_function() {
  static_assert(opens_with_signature<Name, false>(Doc.view()), "the docstring's signature names other parameters");
  return {Name.s, module_noargs<Fn>, METH_NOARGS, Doc.s};
}

}  // namespace varnel::py
