// Applying one routine to every row of a column: the loops that every
// column function shares, around the scalar routine that gives its answer.
//
//   map_times(job, times, ColumnKind::Int, zone, int64_t{0}, [&] {
//     return [&](int64_t ms) { return field_getter<TimeField::Year>(Time{ms, zone}); };
//   });
//
// gives the year of every row as `VarnelTime.from_unix_ms(ms, zone).year()`
// would: a null row stays null, a time outside the supported range fails
// with "Invalid timestamp (ms): ..." as from_unix_ms fails, and a failing row
// either fails the call (the first by row number) or becomes null.
//
// The routine is made once per unit of rows by a factory, so that it may keep
// state for the rows of its unit (a calendar date it read last, a scratch
// buffer) without sharing it between threads.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "columns/column_data.h"
#include "columns/column_run.h"
#include "columns/column_span.h"
#include "core/time_error.h"
#include "zone/zone_db.h"

namespace varnel::col {

// From this many rows on, a column function builds the zone's tables for
// columns (tz::InstantIndex, tz::WallIndex) before its first row.
inline constexpr size_t kIndexedColumn = 4096;

// The instant index of `zone` for `rows` rows, or nullptr when the column is
// short (or memory is): a cursor without it asks period_of.
inline const tz::InstantIndex* instant_index(tz::InstantIndex& index, tz::ZoneId zone, size_t rows) {
  return rows >= kIndexedColumn && index.build(zone) ? &index : nullptr;
}

struct Job {
  RunPlan plan;
  OnError on_error = OnError::Raise;
};

// The end of a column function. `column` is set when status is Done.
struct ColumnOutcome {
  RunStatus status = RunStatus::Done;
  size_t row = 0;
  TimeError error{ErrorKind::ArithmeticOverflow};
  std::shared_ptr<ColumnData> column;

  static ColumnOutcome no_memory() {
    ColumnOutcome o;
    o.status = RunStatus::OutOfMemory;
    return o;
  }
};

// A column of `n` rows of a fixed-width kind with every validity bit set, or
// nullptr when the memory cannot be had.
std::shared_ptr<ColumnData> new_value_column(ColumnKind kind, size_t n, tz::ZoneId zone);

// The outcome of a run that filled `column`: its null count, and the
// validity bitmap dropped when nothing is null.
ColumnOutcome finish(std::shared_ptr<ColumnData> column, const RunResult& run);

namespace detail {

// Where each row's answer goes.
template <class T>
struct Slots {
  T* values;
  uint8_t* validity;
  T null_value;
  size_t nulls = 0;

  void put_null(size_t row) {
    values[row] = null_value;
    clear_bit(validity, row);
    ++nulls;
  }
  template <class R>
  void put(size_t row, const R& v) { values[row] = static_cast<T>(v); }
};

template <class T>
Slots<T> slots_of(ColumnData& c, T null_value) {
  return {c.values.as<T>(), c.validity.as<uint8_t>(), null_value};
}

// The end of a piece of rows that lies in one chunk of each input.
template <class Input>
size_t piece_end(const Input& in, size_t row, size_t end, size_t* chunk, size_t* local) {
  *chunk = in.starts.chunk_of(row);
  *local = row - in.starts.starts[*chunk];
  return std::min(end, in.starts.starts[*chunk + 1]);
}

}  // namespace detail

namespace detail {

// A failing row: the unit stops (errors="raise", returns true) or the row is null.
template <class T>
[[gnu::noinline]] bool stop_at(const Job& job, Slots<T>& out, UnitOutcome& o, size_t row, const TimeError& e) {
  if (job.on_error == OnError::Raise) {
    o = UnitOutcome::failure(row, e);
    return true;
  }
  out.put_null(row);
  return false;
}

// A row's answer put in its slot; a failed answer handled by stop_at, whose
// result this returns.
template <class T, class R>
[[gnu::always_inline]] inline bool settle(const Job& job, Slots<T>& out, UnitOutcome& o, size_t row, const R& r) {
  if (r) [[likely]] {
    out.put(row, *r);
    return false;
  }
  return stop_at(job, out, o, row, r.error());
}

// The milliseconds of a valid time row of raw value `v`, checked as
// from_unix_ms checks them: false when it refuses the row (why_not() then
// gives its error, built only on that cold path).
[[gnu::always_inline]] inline bool time_in_range(const IntChunk& c, int64_t v, int64_t* ms) {
  return scale_to_ms(v, c.scale, ms) && ms_in_range(*ms);
}
[[gnu::noinline]] inline TimeError why_not(const IntChunk& c, int64_t v) {
  int64_t ms;
  if (!scale_to_ms(v, c.scale, &ms)) return TimeError::overflow();
  return TimeError::invalid_timestamp(ms);
}

}  // namespace detail

// The frame of the three maps below: a column of `n` rows, and per unit the
// routine from `make_row()`, the slots of the unit's rows and its outcome;
// `rows(row_fn, out, o, begin, end)` fills rows [begin, end) and returns
// false when it stopped at a failing row (o then says which).
template <class T, class MakeRow, class Rows>
ColumnOutcome map_units(const Job& job, size_t n, ColumnKind kind, tz::ZoneId zone, T null_value,
                        const MakeRow& make_row, const Rows& rows) {
  auto column = new_value_column(kind, n, zone);
  if (!column) return ColumnOutcome::no_memory();
  Kernel kernel = [&](size_t begin, size_t end) -> UnitOutcome {
    auto row_fn = make_row();
    detail::Slots<T> out = detail::slots_of(*column, null_value);
    UnitOutcome o;
    if (rows(row_fn, out, o, begin, end)) o.nulls = out.nulls;
    return o;
  };
  // Run first: the kernel reads `column`, which finish() takes over (arguments
  // may be evaluated in any order).
  const RunResult run = run_units(job.plan, kernel);
  return finish(std::move(column), run);
}

// Rows of `times` through the routine `make_row()` gives: (int64_t ms) -> Result<R>.
template <class T, class MakeRow>
ColumnOutcome map_times(const Job& job, const IntInput& times, ColumnKind kind, tz::ZoneId zone, T null_value,
                        const MakeRow& make_row) {
  return map_units(job, times.length(), kind, zone, null_value, make_row,
                   [&](auto& row_fn, detail::Slots<T>& out, UnitOutcome& o, size_t begin, size_t end) {
    // One loop for chunks whose every row is valid and side by side, one for the others.
    const auto piece = [&](const IntChunk& c, size_t& row, size_t& i, size_t stop, auto plain) {
      for (; row < stop; ++row, ++i) {
        const int64_t v = decltype(plain)::value ? c.plain_raw(i) : c.raw(i);
        if constexpr (!decltype(plain)::value) {
          if (!c.valid(i, v)) {
            out.put_null(row);
            continue;
          }
        }
        int64_t ms;
        if (detail::time_in_range(c, v, &ms)) [[likely]] {
          if (detail::settle(job, out, o, row, row_fn(ms))) return false;
        } else if (detail::stop_at(job, out, o, row, detail::why_not(c, v))) {
          return false;
        }
      }
      return true;
    };
    for (size_t row = begin; row < end;) {
      size_t k, i;
      const size_t stop = detail::piece_end(times, row, end, &k, &i);
      const IntChunk& c = times.chunks[k];
      if (c.data == nullptr) {  // Arrow's null type
        for (; row < stop; ++row, ++i) out.put_null(row);
        continue;
      }
      if (!(c.plain() ? piece(c, row, i, stop, std::true_type{}) : piece(c, row, i, stop, std::false_type{})))
        return false;
    }
    return true;
  });
}

// Rows of `times` beside rows of `others` through (int64_t ms, int64_t other)
// -> Result<R>. When `others_are_times`, each other row is a time checked as
// the times are; otherwise its raw integer is passed. A null on either side
// gives a null.
template <class T, class MakeRow>
ColumnOutcome map_times_with(const Job& job, const IntInput& times, const IntInput& others, bool others_are_times,
                             ColumnKind kind, tz::ZoneId zone, T null_value, const MakeRow& make_row) {
  return map_units(job, times.length(), kind, zone, null_value, make_row,
                   [&](auto& row_fn, detail::Slots<T>& out, UnitOutcome& o, size_t begin, size_t end) {
    for (size_t row = begin; row < end;) {
      size_t ka, ia, kb, ib;
      const size_t stop = std::min(detail::piece_end(times, row, end, &ka, &ia),
                                   detail::piece_end(others, row, end, &kb, &ib));
      const IntChunk a = times.chunks[ka], b = others.chunks[kb];
      for (; row < stop; ++row, ++ia, ++ib) {
        const int64_t va = a.data != nullptr ? a.raw(ia) : 0, vb = b.data != nullptr ? b.raw(ib) : 0;
        if (a.data == nullptr || b.data == nullptr || !a.valid(ia, va) || !b.valid(ib, vb)) {
          out.put_null(row);
          continue;
        }
        int64_t ms, other = vb;
        const bool a_ok = detail::time_in_range(a, va, &ms);
        if (a_ok && (!others_are_times || detail::time_in_range(b, vb, &other))) {
          if (detail::settle(job, out, o, row, row_fn(ms, other))) return false;
        } else if (detail::stop_at(job, out, o, row, a_ok ? detail::why_not(b, vb) : detail::why_not(a, va))) {
          return false;
        }
      }
    }
    return true;
  });
}

namespace detail {

// The rows [begin, end) of `texts` a piece at a time, each piece within one
// chunk: piece(chunk, layout, row, i, stop) with the chunk's layout as a
// std::integral_constant (chosen once per piece), which advances `row` (and
// `i`, the row within the chunk) to `stop`, or returns false to stop.
template <class Piece>
bool each_text_piece(const TextInput& texts, size_t begin, size_t end, const Piece& piece) {
  for (size_t row = begin; row < end;) {
    size_t k, i;
    const size_t stop = piece_end(texts, row, end, &k, &i);
    const TextChunk& c = texts.chunks[k];
    if (!c.with_layout([&](auto layout) { return piece(c, layout, row, i, stop); })) return false;
  }
  return true;
}

// The chunk may have null rows.
inline bool may_have_nulls(const TextChunk& c) {
  return c.validity != nullptr || (c.offsets == nullptr && c.data == nullptr);
}

}  // namespace detail

// Rows of `texts` through (std::string_view text) -> Result<R>.
template <class T, class MakeRow>
ColumnOutcome map_texts(const Job& job, const TextInput& texts, ColumnKind kind, tz::ZoneId zone, T null_value,
                        const MakeRow& make_row) {
  return map_units(job, texts.length(), kind, zone, null_value, make_row,
                   [&](auto& row_fn, detail::Slots<T>& out, UnitOutcome& o, size_t begin, size_t end) {
    return detail::each_text_piece(texts, begin, end, [&](const TextChunk& c, auto layout, size_t& row, size_t& i,
                                                          size_t stop) {
      constexpr TextLayout L = decltype(layout)::value;
      // Nulls are looked for only where there can be some.
      const bool any_nulls = detail::may_have_nulls(c);
      for (; row < stop; ++row, ++i) {
        if (any_nulls && !c.valid(i)) {
          out.put_null(row);
          continue;
        }
        if (detail::settle(job, out, o, row, row_fn(c.template at<L>(i)))) return false;
      }
      return true;
    });
  });
}

// A text column from `times`. `make_render()` gives, once per unit, a routine
// (int64_t ms) -> Result<X>, where X has a view() of the text. When `fixed_width` is not zero every rendering is promised to
// be that long, and the column is written in one pass; otherwise a first
// pass measures every row and a second writes it, into buffers allocated
// once at their final size.
template <class MakeRender>
ColumnOutcome build_text(const Job& job, const IntInput& times, size_t fixed_width, const MakeRender& make_render);

}  // namespace varnel::col

#include "columns/column_text.h"
