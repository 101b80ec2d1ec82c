// build_text (declared in column_map.h): text columns written into buffers
// allocated once at their final size.
//
//   fixed width W:  offsets i * W, bytes n * W; a null row holds W zero bytes
//   otherwise:      the offsets and the bitmap are allocated first (a column
//                   too long for memory fails before any row is read); pass 1
//                   renders every row of a unit and adds up its bytes; the
//                   sums give each unit's first byte; pass 2 renders again and
//                   writes offsets and bytes. int32 offsets when the bytes
//                   fit, int64 (Arrow's large_string) beyond.
//
// The two passes read the input twice, and a NumPy array can be written by
// another thread in between: a May that became a September between them
// needs six more bytes than were measured. So pass 2 writes no row past its
// unit's measured bytes, and a unit that does not come out exactly at its
// measure marks the column as changed underfoot. The call then copies the
// input once (each row read once) and builds the column from the copy: every
// row is then the whole rendering of a value the row held.
#pragma once

#include <atomic>
#include <climits>
#include <vector>

#include "columns/column_map.h"

namespace varnel::col {
namespace detail {

// Visits the rows of `times` in [begin, end), each read once: on_row(row, ms)
// for a time in range, on_null(row) for a null input, on_error(row, error) for
// one that from_unix_ms refuses. Stops when a callback returns false.
template <class OnRow, class OnNull, class OnError>
bool visit_times(const IntInput& times, size_t begin, size_t end, OnRow on_row, OnNull on_null, OnError on_error) {
  for (size_t row = begin; row < end;) {
    size_t k, i;
    const size_t stop = piece_end(times, row, end, &k, &i);
    // A copy, so that the compiler knows the text written cannot change it.
    const IntChunk c = times.chunks[k];
    if (c.data == nullptr) {  // Arrow's null type
      for (; row < stop; ++row)
        if (!on_null(row)) return false;
      continue;
    }
    for (; row < stop; ++row, ++i) {
      const int64_t v = c.raw(i);
      if (!c.valid(i, v)) {
        if (!on_null(row)) return false;
        continue;
      }
      int64_t ms;
      if (!time_in_range(c, v, &ms)) {
        if (!on_error(row, why_not(c, v))) return false;
        continue;
      }
      if (!on_row(row, ms)) return false;
    }
  }
  return true;
}

// The offsets and bitmap of a text column of `n` rows, every validity bit
// set; false when the memory cannot be had. The bytes come later.
template <class Offset>
bool allocate_text_frame(ColumnData& column, size_t n) {
  column.kind = ColumnKind::Text;
  column.length = n;
  column.large_offsets = sizeof(Offset) == 8;
  if (n > SIZE_MAX / sizeof(Offset) - 1 || !column.values.allocate((n + 1) * sizeof(Offset)) ||
      !column.validity.allocate((n + 7) / 8))
    return false;
  std::memset(column.validity.as(), 0xFF, column.validity.size());
  return true;
}

template <class Offset, class MakeRender>
ColumnOutcome text_fixed(const Job& job, const IntInput& times, size_t width, const MakeRender& make_render,
                         bool* mismatch) {
  const size_t n = times.length();
  auto column = std::make_shared<ColumnData>();
  if (n > SIZE_MAX / width || !allocate_text_frame<Offset>(*column, n) || !column->data.allocate(n * width))
    return ColumnOutcome::no_memory();
  Offset* offsets = column->values.as<Offset>();
  char* bytes = column->data.as<char>();
  uint8_t* validity = column->validity.as<uint8_t>();
  offsets[n] = static_cast<Offset>(n * width);
  std::atomic<bool> wrong_width{false};

  Kernel kernel = [&](size_t begin, size_t end) -> UnitOutcome {
    auto render = make_render();
    UnitOutcome o;
    const auto null_row = [&](size_t row) {
      offsets[row] = static_cast<Offset>(row * width);
      std::memset(bytes + row * width, 0, width);
      clear_bit(validity, row);
      ++o.nulls;
      return true;
    };
    visit_times(
        times, begin, end,
        [&](size_t row, int64_t ms) {
          auto text = render(ms);
          if (!text) {
            if (job.on_error == OnError::Raise) return o = UnitOutcome::failure(row, text.error()), false;
            return null_row(row);
          }
          const std::string_view v = text->view();
          if (v.size() != width) {
            wrong_width.store(true);
            return false;
          }
          offsets[row] = static_cast<Offset>(row * width);
          std::memcpy(bytes + row * width, v.data(), width);
          return true;
        },
        null_row,
        [&](size_t row, const TimeError& e) {
          if (job.on_error == OnError::Raise) return o = UnitOutcome::failure(row, e), false;
          return null_row(row);
        });
    return o;
  };
  const RunResult run = run_units(job.plan, kernel);  // before finish() takes `column` over
  ColumnOutcome out = finish(std::move(column), run);
  *mismatch = wrong_width.load();
  return out;
}

// Pass 2 into `column`, whose frame is allocated: the bytes (`total`) are
// allocated here. Sets *changed when a unit's rows no longer take the bytes
// measured for them.
template <class Offset, class MakeRender>
ColumnOutcome text_measured(const Job& job, const IntInput& times, std::shared_ptr<ColumnData> column,
                            const std::vector<size_t>& unit_start, size_t total, const MakeRender& make_render,
                            bool* changed) {
  const size_t n = times.length();
  if (!column->data.allocate(total)) return ColumnOutcome::no_memory();
  Offset* offsets = column->values.as<Offset>();
  char* bytes = column->data.as<char>();
  uint8_t* validity = column->validity.as<uint8_t>();
  offsets[n] = static_cast<Offset>(total);
  std::atomic<bool> moved{false};

  Kernel kernel = [&](size_t begin, size_t end) -> UnitOutcome {
    auto render = make_render();
    UnitOutcome o;
    const size_t unit = begin / job.plan.unit_rows;
    size_t at = unit_start[unit];
    const size_t unit_end = unit + 1 < unit_start.size() ? unit_start[unit + 1] : total;
    const auto null_row = [&](size_t row) {
      offsets[row] = static_cast<Offset>(at);
      clear_bit(validity, row);
      ++o.nulls;
      return true;
    };
    const bool whole = visit_times(
        times, begin, end,
        [&](size_t row, int64_t ms) {
          offsets[row] = static_cast<Offset>(at);
          auto text = render(ms);
          if (!text) return null_row(row);  // errors="null": the first pass found the same
          const std::string_view v = text->view();
          if (v.size() > unit_end - at) return false;  // more than was measured: the row changed
          std::memcpy(bytes + at, v.data(), v.size());
          at += v.size();
          return true;
        },
        null_row, [&](size_t row, const TimeError&) { return null_row(row); });
    if (!whole || at != unit_end) moved.store(true, std::memory_order_relaxed);
    return o;
  };
  const RunResult run = run_units(job.plan, kernel);  // before finish() takes `column` over
  ColumnOutcome out = finish(std::move(column), run);
  *changed = moved.load();
  return out;
}

// A copy of `times` in which every row was read once: its raw values, and a
// bitmap in which the rows that were null (NaT included) are cleared.
struct TimesCopy {
  Buffer values, validity;
  IntInput input;
};

// False when the memory cannot be had or the run stopped (`*run` says why).
inline bool copy_times(const Job& job, const IntInput& times, TimesCopy& copy, RunResult* run) {
  const size_t n = times.length();
  if (!copy.values.allocate(n * sizeof(int64_t)) || !copy.validity.allocate((n + 7) / 8)) {
    run->status = RunStatus::OutOfMemory;
    return false;
  }
  char* values = copy.values.as<char>();
  uint8_t* bits = copy.validity.as<uint8_t>();
  std::memset(bits, 0xFF, copy.validity.size());
  Kernel kernel = [&](size_t begin, size_t end) -> UnitOutcome {
    for (size_t row = begin; row < end;) {
      size_t k, i;
      const size_t stop = piece_end(times, row, end, &k, &i);
      const IntChunk& c = times.chunks[k];
      for (; row < stop; ++row, ++i) {
        const int64_t v = c.data != nullptr ? c.raw(i) : 0;
        std::memcpy(values + row * sizeof v, &v, sizeof v);
        if (c.data == nullptr || !c.valid(i, v)) clear_bit(bits, row);
      }
    }
    return {};
  };
  *run = run_units(job.plan, kernel);
  if (run->status != RunStatus::Done) return false;
  // One chunk per input chunk, for each keeps its unit.
  for (size_t k = 0; k < times.chunks.size(); ++k) {
    const size_t start = times.starts.starts[k];
    IntChunk c;
    c.data = values + start * sizeof(int64_t);
    c.validity = bits;
    c.validity_offset = static_cast<int64_t>(start);
    c.length = times.chunks[k].length;
    c.scale = times.chunks[k].scale;
    copy.input.add(c);
  }
  return true;
}

template <class MakeRender>
ColumnOutcome build_measured(const Job& job, const IntInput& times, const MakeRender& make_render, bool* changed) {
  const size_t n = times.length();
  auto column = std::make_shared<ColumnData>();
  if (!allocate_text_frame<int32_t>(*column, n)) return ColumnOutcome::no_memory();

  // Pass 1: the bytes of each unit, stopping at the first failing row.
  const size_t units = (n + job.plan.unit_rows - 1) / job.plan.unit_rows;
  std::vector<size_t> unit_bytes(units, 0);
  Kernel measure = [&](size_t begin, size_t end) -> UnitOutcome {
    auto render = make_render();
    UnitOutcome o;
    size_t sum = 0;
    visit_times(
        times, begin, end,
        [&](size_t row, int64_t ms) {
          auto text = render(ms);
          if (text) {
            sum += text->view().size();
            return true;
          }
          if (job.on_error == OnError::Raise) return o = UnitOutcome::failure(row, text.error()), false;
          return true;
        },
        [](size_t) { return true; },
        [&](size_t row, const TimeError& e) {
          if (job.on_error == OnError::Raise) return o = UnitOutcome::failure(row, e), false;
          return true;
        });
    unit_bytes[begin / job.plan.unit_rows] = sum;
    return o;
  };
  const RunResult measured = run_units(job.plan, measure);
  if (measured.status != RunStatus::Done) return finish(nullptr, measured);

  std::vector<size_t> unit_start(units, 0);
  size_t total = 0;
  for (size_t u = 0; u < units; ++u) {
    unit_start[u] = total;
    total += unit_bytes[u];
  }
  if (total <= INT32_MAX)
    return text_measured<int32_t>(job, times, std::move(column), unit_start, total, make_render, changed);
  if (!allocate_text_frame<int64_t>(*column, n)) return ColumnOutcome::no_memory();
  return text_measured<int64_t>(job, times, std::move(column), unit_start, total, make_render, changed);
}

}  // namespace detail

template <class MakeRender>
ColumnOutcome build_text(const Job& job, const IntInput& times, size_t fixed_width, const MakeRender& make_render) {
  const size_t n = times.length();
  if (fixed_width != 0) {
    bool mismatch = false;
    ColumnOutcome out = n <= INT32_MAX / fixed_width
                            ? detail::text_fixed<int32_t>(job, times, fixed_width, make_render, &mismatch)
                            : detail::text_fixed<int64_t>(job, times, fixed_width, make_render, &mismatch);
    // A rendering of another width (a year past 9999, say): measure instead
    // of writing a wrong column.
    if (!mismatch) return out;
  }
  bool changed = false;
  ColumnOutcome out = detail::build_measured(job, times, make_render, &changed);
  if (!changed || out.status != RunStatus::Done) return out;
  // The input changed between the passes: once more from a copy of it.
  detail::TimesCopy copy;
  RunResult run;
  if (!detail::copy_times(job, times, copy, &run)) return finish(nullptr, run);
  out = detail::build_measured(job, copy.input, make_render, &changed);
  return out;
}

}  // namespace varnel::col
