// The list batch functions (parse_batch, parse_format_batch, format_batch)
// and from_array's components: the items of any sequence read a block at a
// time, and the result list filled as the rows are done.
//
//   VarnelTime.parse_batch(inputs, timezone)
//     inputs -> TextReader: blocks of up to kBlockRows texts, as UTF-8 views
//            -> the core's row routine (BatchParser), through map_batch
//            -> each answer an int, put straight into the result list
//
// Nothing proportional to the input is made besides the result: no copy of
// the items, no vector of texts or counts. How each container is read:
//
//   list, tuple                      its items, in place
//   NumPy 1-D 'U' array              its buffer, a block at a time as UTF-8
//   NumPy 1-D 'O' array,             its items, in place
//     pandas Series of objects
//   NumPy 1-D integer array,         its buffer
//     pandas Series of NumPy ints
//   pandas Series of strings,        its Arrow export (varneltime.columns'
//     polars String Series             reader), when it holds no null
//   anything else                    the iterator, a block of items held
//
// Each is exactly what iterating the sequence hands out: where a fast reading
// would not say the same (a null, a code point that is no character, an
// unsigned count beyond 64 bits), the item is taken through the sequence
// protocol and converted as iteration would give it, so the error is the
// interpreter's own. Every pass over the rows checks for signals once a block
// (reading and computing between blocks, the ints of the result after each
// block of them, and once more before the list is handed back): Ctrl-C stops a
// call of any length within a block's work, plus the time to free what it had
// made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "columns/batch_map.h"
#include "columns/column_span.h"
#include "parse/constructors.h"
#include "python/binding.h"

namespace varnel::py {

class InputHold;

// Items per block (and so between two checks for signals), and the bytes of
// text a block reads at most.
inline constexpr size_t kBlockRows = 2048;
inline constexpr size_t kBlockBytes = size_t{1} << 20;

// The common part of the two readers: how the sequence is held and walked.
class SequenceReader {
 public:
  SequenceReader();
  SequenceReader(const SequenceReader&) = delete;
  SequenceReader& operator=(const SequenceReader&) = delete;
  ~SequenceReader();

  // Rows to expect: exact for every container but a plain iterator, whose
  // length hint (which may lie) this is.
  size_t size_hint() const;
  bool exact_size() const { return mode_ != Mode::Iterator; }

 protected:
  enum class Mode : uint8_t { Items, Iterator, Ucs4, Spans, Integers };

  // A str is refused, and so is an object that is not a sequence.
  static bool check_kind(PyObject* o);
  bool open_items(PyObject* o);
  bool open_iterator(PyObject* o);
  // A NumPy array, pandas or polars Series read without iterating: 1 when
  // opened, 0 when it is to be iterated, -1 with an exception set.
  int open_container(PyObject* o, bool texts);
  int open_ndarray(PyObject* array, bool texts);
  int open_spans(PyObject* o);
  // Before each block but the first: the last block's held items are let go
  // and pending signals handled. False when a handler raised.
  bool between_blocks();
  // Lists can change between blocks (a signal handler) or under an item's
  // __index__: their items and length are read again.
  void refresh() {
    if (list_) {
      base_ = reinterpret_cast<const char*>(reinterpret_cast<PyListObject*>(obj_)->ob_item);
      count_ = static_cast<size_t>(PyList_GET_SIZE(obj_));
    }
  }
  const char* row_at(size_t i) const { return base_ + static_cast<ptrdiff_t>(i) * stride_; }
  PyObject* item_at(size_t i) const { return *reinterpret_cast<PyObject* const*>(row_at(i)); }
  // The item at `pos_` as the sequence protocol gives it, held until the next block.
  PyObject* item_from_protocol();
  // The next item of the iterator (a new reference, also kept in `held_`),
  // nullptr at the end or on an error (then PyErr_Occurred()).
  PyObject* next_from_iterator();

  Mode mode_ = Mode::Items;
  PyObject* obj_ = nullptr;   // the sequence, or the array read in its place
  PyObject* iter_ = nullptr;  // Iterator
  bool list_ = false;         // obj_ is a list, which may change between blocks
  bool started_ = false;
  bool ended_ = false;
  const char* base_ = nullptr;  // Items, Ucs4, Integers: the first item
  ptrdiff_t stride_ = 0;        // bytes from item to item
  size_t count_ = 0;            // Items, Ucs4, Integers: how many
  size_t width_ = 0;            // Ucs4: characters; Integers: bytes
  bool is_signed_ = true;       // Integers
  size_t pos_ = 0;              // the next item
  size_t hint_ = 0;             // Iterator: the length hint
  std::vector<PyObject*> held_;  // references kept for the current block
  std::unique_ptr<InputHold> hold_;  // Spans: the Arrow export
  col::TextInput spans_;
  size_t chunk_ = 0;             // Spans: the chunk of `pos_`
  std::vector<char> scratch_;    // Ucs4: a block's UTF-8
  std::vector<char> row_copy_;   // Ucs4: the row being read, copied out of the array first
};

// Texts: each item a str, taken as its UTF-8 text (views valid for one block).
class TextReader : public SequenceReader {
 public:
  using Item = std::string_view;
  bool open(PyObject* o);
  // Fills the front of `out`: how many, 0 at the end, -1 with an exception set.
  ptrdiff_t next(std::span<std::string_view> out);

 private:
  ptrdiff_t next_ucs4(std::span<std::string_view> out);
  ptrdiff_t next_spans(std::span<std::string_view> out);
};

// Integers: each item an int, or an object with __index__, that fits 64 bits.
class IntReader : public SequenceReader {
 public:
  using Item = int64_t;
  bool open(PyObject* o);
  ptrdiff_t next(std::span<int64_t> out);

 private:
  template <class T>
  ptrdiff_t next_integers(std::span<int64_t> out);
};

// A block for reading `items`: as long as the rows, at most kBlockRows.
template <class Reader>
std::vector<typename Reader::Item> block_for(const Reader& items, size_t most = kBlockRows) {
  return std::vector<typename Reader::Item>(std::clamp<size_t>(items.size_hint(), 1, std::max<size_t>(most, 1)));
}

// Reads every remaining item, for its conversion error only.
template <class Reader>
bool read_rest(Reader& items) {
  auto block = block_for(items);
  for (;;) {
    const ptrdiff_t n = items.next(block);
    if (n <= 0) return n == 0;
  }
}

// The result list: made at the expected length (grown past it by a lying
// length hint, cut back if fewer rows come), and out of the garbage
// collector's sight while half filled, since Python code (a signal handler,
// an item's __index__) may run before it is complete.
//
// Integer answers are first kept as raw values in the list's own slots, its
// size 0 meanwhile so that nothing reads them, and become int objects in one
// pass once the last row is in, however many rows came: a call stopped by
// Ctrl-C before then frees one block of memory instead of millions of objects.
// That pass checks for signals after each block of ints; stopped, it frees the
// ints made so far.
class ResultList {
 public:
  ResultList(size_t expected, bool raw_ints);
  ResultList(const ResultList&) = delete;
  ResultList& operator=(const ResultList&) = delete;
  // A list given up half filled is cut to its filled rows first, so freeing it
  // does not walk (and fault in) millions of empty slots.
  ~ResultList() {
    if (list_ != nullptr && !raw_ && static_cast<Py_ssize_t>(filled_) < PyList_GET_SIZE(list_))
      Py_SET_SIZE(list_, static_cast<Py_ssize_t>(filled_));
    Py_XDECREF(list_);
  }

  bool ok() const { return list_ != nullptr; }
  // Takes a new reference; false (with the exception set) when it is null
  // or cannot be added.
  bool put(PyObject* item) {
    if (item == nullptr) [[unlikely]]
      return false;
    if (static_cast<Py_ssize_t>(filled_) < PyList_GET_SIZE(list_)) [[likely]] {
      PyList_SET_ITEM(list_, static_cast<Py_ssize_t>(filled_++), item);
      return true;
    }
    return append(item);
  }
  // An integer answer (of a list made for them), kept as a raw value.
  bool put_int(int64_t v) {
    if (filled_ == capacity_ && !grow_raw()) [[unlikely]]
      return false;
    raw_slots()[filled_++] = reinterpret_cast<PyObject*>(static_cast<uintptr_t>(v));
    return true;
  }
  // The complete list, or nullptr with an exception set.
  PyObject* take();

 private:
  bool append(PyObject* item);
  // More rows than expected (an iterator, or a list that grew while read):
  // the raw values moved to a list of twice the slots.
  bool grow_raw();
  // The raw values made int objects in place; the list's size follows.
  bool make_ints();
  PyObject** raw_slots() { return reinterpret_cast<PyListObject*>(list_)->ob_item; }

  PyObject* list_ = nullptr;
  size_t filled_ = 0;
  size_t capacity_ = 0;  // slots made for raw values
  bool raw_ = false;
};

struct IntSink {
  ResultList& list;
  bool put(int64_t v) { return list.put_int(v); }
};

struct TextSink {
  ResultList& list;
  bool ascii;  // every row is ASCII
  bool put(std::string_view v) { return list.put(ascii ? ascii_to_py(v.data(), v.size()) : text_to_py(v)); }
};

// The rows applied to the items in order; the list of answers, or the first
// failing row's ValueError, or the error that stopped the reading.
template <class Reader, class Rows>
PyObject* run_rows(Reader& items, Rows& rows, const char* name) {
  using In = typename Reader::Item;
  size_t most = kBlockRows;
  if constexpr (requires { rows.max_output_bytes(); })
    most = std::min(most, kBlockBytes / (rows.max_output_bytes() + 1));  // a long pattern: fewer rows a block
  std::vector<In> block = block_for(items, most);
  using Out = std::remove_cvref_t<decltype(*rows(std::declval<In>()))>;
  ResultList list(items.exact_size() ? items.size_hint() : std::min(items.size_hint(), kBlockRows),
                  std::is_same_v<Out, int64_t>);
  if (!list.ok()) return nullptr;
  BatchOutcome outcome;
  if constexpr (std::is_same_v<Out, int64_t>) {
    IntSink sink{list};
    outcome = map_batch<In>(items, rows, sink, std::span<In>(block));
  } else {
    TextSink sink{list, rows.ascii_output()};
    outcome = map_batch<In>(items, rows, sink, std::span<In>(block));
  }
  switch (outcome.end) {
    case BatchEnd::Done: return list.take();
    case BatchEnd::RowFailed: raise_value_error(outcome.message); return nullptr;
    case BatchEnd::Stopped: prefix_argument_error(name); return nullptr;
  }
  return nullptr;
}

// A later argument failed and its error is pending; but the items come first
// in the order of conversion, so they are read, and an item that fails is
// the error instead.
template <class Reader>
PyObject* items_first(Reader& items, const char* name) {
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  if (!read_rest(items)) {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    prefix_argument_error(name);
    return nullptr;
  }
  PyErr_Restore(type, value, tb);
  return nullptr;
}

// The rows' input picks the reader: texts or integers.
template <class Rows>
using ReaderFor = std::conditional_t<std::is_invocable_v<Rows&, std::string_view>, TextReader, IntReader>;

template <auto Prepare, size_t... I>
[[gnu::always_inline]] inline PyObject* convert_and_run(PyObject* const* bound, const char* const* names,
                                                        std::index_sequence<I...>) {
  using Args = typename FnSig<decltype(Prepare)>::Args;
  using Rows = std::remove_cvref_t<decltype(*Prepare(std::declval<std::tuple_element_t<I, Args>>()...))>;
  ReaderFor<Rows> items;
  if (!items.open(bound[0])) return prefix_argument_error(names[0]), nullptr;
  std::tuple<Arg<std::tuple_element_t<I, Args>>...> holders;
  size_t failed = sizeof...(I);
  const bool ok = ((std::get<I>(holders).load(bound[I + 1]) || (failed = I, false)) && ...);
  if (!ok) {
    prefix_argument_error(names[failed + 1]);
    return items_first(items, names[0]);
  }
  auto rows = Prepare(std::get<I>(holders).get()...);
  if (!rows) {
    if (!read_rest(items)) return prefix_argument_error(names[0]), nullptr;
    raise_time_error(rows.error());
    return nullptr;
  }
  return run_rows(items, *rows, names[0]);
}

template <Lit Cls, Lit Name, auto Prepare, Lit First, Lit... Params>
PyObject* batch_call(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  using P = ParamList<First, Params...>;
  constexpr size_t n = P::count;
  return guarded([&]() -> PyObject* {
    PyObject* bound[n];
    if (kwnames == nullptr && static_cast<size_t>(nargs) == n) {
      std::copy(args, args + n, bound);
    } else if (!bind<Cls, Name, P>(args, nargs, kwnames, bound)) {
      return nullptr;
    }
    return convert_and_run<Prepare>(bound, P::names.data(), std::make_index_sequence<n - 1>{});
  });
}

// A static method over a sequence: its first parameter `First` is read by the
// reader the rows call for, the others are Prepare's parameters, converted as
// every method converts them; Prepare gives the rows (or the error that comes
// before any row, such as a bad zone).
//
//   batch_method<kTime, "parse_batch", doc::VarnelTime_parse_batch, parse_batch, "inputs", "timezone">()
//     core: Result<BatchParser> parse_batch(OptText timezone)
// `Doc` is the whole docstring, its text signature included.
template <Lit Cls, Lit Name, Lit Doc, auto Prepare, Lit First, Lit... Params>
PyMethodDef batch_method() {
  static_assert(FnSig<decltype(Prepare)>::arity == sizeof...(Params), "parameter names must match the core function");
  static_assert(opens_with_signature<Name, false, First, Params...>(Doc.view()),
                "the docstring's signature names other parameters");
  return {Name.s,
          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(batch_call<Cls, Name, Prepare, First, Params...>)),
          METH_FASTCALL | METH_KEYWORDS | METH_STATIC, Doc.s};
}

// from_array's components: every item converted, in order; the first seven
// kept, and the count.
template <>
struct Arg<const Components&> {
  Components v;
  bool load(PyObject* o);
  const Components& get() const { return v; }
};

}  // namespace varnel::py
