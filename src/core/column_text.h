// build_text (declared in column_map.h): text columns written into buffers
// allocated once at their final size.
//
//   fixed width W:  offsets i * W, bytes n * W; a null row holds W zero bytes
//   otherwise:      pass 1 renders every row of a unit and adds up its bytes;
//                   the sums give each unit's first offset; pass 2 renders
//                   again and writes offsets and bytes. int32 offsets when the
//                   bytes fit, int64 (Arrow's large_string) beyond.
#pragma once

#include <atomic>
#include <climits>
#include <vector>

#include "core/column_map.h"

namespace varnel::col {
namespace detail {

// Visits the valid rows of `times` in [begin, end): on_row(row, ms) for a
// time in range, on_null(row) for a null input, on_error(row, error) for one
// that from_unix_ms refuses. Stops when a callback returns false.
template <class OnRow, class OnNull, class OnError>
bool visit_times(const IntInput& times, size_t begin, size_t end, OnRow on_row, OnNull on_null, OnError on_error) {
  for (size_t row = begin; row < end;) {
    size_t k, i;
    const size_t stop = piece_end(times, row, end, &k, &i);
    const IntChunk& c = times.chunks[k];
    for (; row < stop; ++row, ++i) {
      if (!c.valid(i)) {
        if (!on_null(row)) return false;
        continue;
      }
      int64_t ms;
      if (!time_in_range(c, i, &ms)) {
        if (!on_error(row, why_not(c, i))) return false;
        continue;
      }
      if (!on_row(row, ms)) return false;
    }
  }
  return true;
}

// A text column of `n` rows and `bytes` bytes, every validity bit set; nullptr
// when the memory cannot be had.
template <class Offset>
std::shared_ptr<ColumnData> new_text_column(size_t n, size_t bytes) {
  auto column = std::make_shared<ColumnData>();
  column->kind = ColumnKind::Text;
  column->length = n;
  column->large_offsets = sizeof(Offset) == 8;
  if (!column->values.allocate((n + 1) * sizeof(Offset)) || !column->data.allocate(bytes) ||
      !column->validity.allocate((n + 7) / 8))
    return nullptr;
  std::memset(column->validity.as(), 0xFF, column->validity.size());
  return column;
}

template <class Offset, class MakeRender>
ColumnOutcome text_fixed(const Job& job, const IntInput& times, size_t width, const MakeRender& make_render,
                         bool* mismatch) {
  const size_t n = times.length();
  std::shared_ptr<ColumnData> column = new_text_column<Offset>(n, n * width);
  if (!column) return ColumnOutcome::no_memory();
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
    const bool whole = visit_times(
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
    (void)whole;
    return o;
  };
  ColumnOutcome out = finish(std::move(column), run_units(job.plan, kernel));
  *mismatch = wrong_width.load();
  return out;
}

template <class Offset, class MakeRender>
ColumnOutcome text_measured(const Job& job, const IntInput& times, const std::vector<size_t>& unit_start,
                            size_t total, const MakeRender& make_render) {
  const size_t n = times.length();
  std::shared_ptr<ColumnData> column = new_text_column<Offset>(n, total);
  if (!column) return ColumnOutcome::no_memory();
  Offset* offsets = column->values.as<Offset>();
  char* bytes = column->data.as<char>();
  uint8_t* validity = column->validity.as<uint8_t>();
  offsets[n] = static_cast<Offset>(total);

  Kernel kernel = [&](size_t begin, size_t end) -> UnitOutcome {
    auto render = make_render();
    UnitOutcome o;
    size_t at = unit_start[begin / job.plan.unit_rows];
    const auto null_row = [&](size_t row) {
      offsets[row] = static_cast<Offset>(at);
      clear_bit(validity, row);
      ++o.nulls;
      return true;
    };
    visit_times(
        times, begin, end,
        [&](size_t row, int64_t ms) {
          offsets[row] = static_cast<Offset>(at);
          auto text = render(ms);
          if (!text) return null_row(row);  // errors="null": the first pass found the same
          const std::string_view v = text->view();
          std::memcpy(bytes + at, v.data(), v.size());
          at += v.size();
          return true;
        },
        null_row, [&](size_t row, const TimeError&) { return null_row(row); });
    return o;
  };
  return finish(std::move(column), run_units(job.plan, kernel));
}

}  // namespace detail

template <class MakeRender>
ColumnOutcome build_text(const Job& job, const IntInput& times, size_t fixed_width, const MakeRender& make_render) {
  const size_t n = times.length();
  if (fixed_width != 0) {
    bool mismatch = false;
    ColumnOutcome out = n * fixed_width <= INT32_MAX
                            ? detail::text_fixed<int32_t>(job, times, fixed_width, make_render, &mismatch)
                            : detail::text_fixed<int64_t>(job, times, fixed_width, make_render, &mismatch);
    // A rendering of another width would be a fault of the caller's promise:
    // measure instead of writing a wrong column.
    if (!mismatch) return out;
  }

  // Pass 1: the bytes of each unit, stopping at the first failing row.
  const size_t units = (n + job.plan.unit_rows - 1) / job.plan.unit_rows;
  std::vector<size_t> unit_bytes(units, 0);
  Kernel measure = [&](size_t begin, size_t end) -> UnitOutcome {
    auto render = make_render();
    UnitOutcome o;
    size_t sum = 0;
    detail::visit_times(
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
  return total <= INT32_MAX ? detail::text_measured<int32_t>(job, times, unit_start, total, make_render)
                            : detail::text_measured<int64_t>(job, times, unit_start, total, make_render);
}

}  // namespace varnel::col
