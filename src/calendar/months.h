// Moving a date by whole months, clamping the day to the target month:
//   2024-01-31 + 1 month = 2024-02-29     2024-01-31 + 2 months = 2024-03-31
//   2023-03-31 - 1 month = 2023-02-28
// Every month-based step of the library (adding months, quarters and years,
// and the month, quarter and year setters) goes through this one function.
#pragma once

#include <cstdint>
#include <optional>

#include "calendar/civil.h"

namespace varnel {

// `date` moved by `months`, its day clamped to the target month's length; no
// value when the month count or the resulting month index (year * 12 +
// month - 1) leaves 32 bits, or the year leaves the supported range.
constexpr std::optional<CivilDate> add_months_to_date(const CivilDate& date, int64_t months) {
  if (months < INT32_MIN || months > INT32_MAX || !year_in_range(date.year)) return std::nullopt;
  // |year * 12| stays below 2^22 in the supported range, so this sum cannot wrap.
  const int64_t index = date.year * 12 + (date.month - 1) + months;
  if (index < INT32_MIN || index > INT32_MAX) return std::nullopt;
  const int64_t year = floor_div(index, 12);
  if (!year_in_range(year)) return std::nullopt;
  const int month = static_cast<int>(index - year * 12) + 1;
  const int last = days_in_month_of(year, month);
  return CivilDate{year, month, date.day < last ? date.day : last};
}

}  // namespace varnel
