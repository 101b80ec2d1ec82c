/*
 * Makes the output column for a fixed-width map and turns the finished run into the call's
 * outcome.
 */
#include "columns/column_map.h"

#include <new>

namespace varnel::col {

std::shared_ptr<ColumnData> new_value_column(ColumnKind kind, size_t n, tz::ZoneId zone) {
  auto column = std::shared_ptr<ColumnData>(new (std::nothrow) ColumnData);
  if (!column) return nullptr;
  column->kind = kind;
  column->zone = zone;
  column->length = n;
  const size_t width = kind == ColumnKind::Bool ? 1 : 8;
  // Rejects lengths whose value buffer size would overflow; with width 8, n may be at most
  // SIZE_MAX / 8 - 1.
  if (n > SIZE_MAX / width - 1) return nullptr;
  if (!column->values.allocate(n * width) || !column->validity.allocate((n + 7) / 8)) return nullptr;
  // Every bit starts set, so kernels only clear the bits of null rows.
  std::memset(column->validity.as(), 0xFF, column->validity.size());
  return column;
}

ColumnOutcome finish(std::shared_ptr<ColumnData> column, const RunResult& run) {
  ColumnOutcome out;
  out.status = run.status;
  out.row = run.row;
  out.error = run.error;
  // A failed, cancelled or out-of-memory run returns no column.
  if (run.status != RunStatus::Done || !column) return out;
  column->null_count = run.nulls;
  // Keeps ColumnData's rule that validity is empty when null_count is 0.
  if (run.nulls == 0) column->validity.reset();
  out.column = std::move(column);
  return out;
}

}  // namespace varnel::col
