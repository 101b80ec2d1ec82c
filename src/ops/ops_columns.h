// Calendar work on whole time columns. Row i is what the VarnelTime method
// of the same name gives for VarnelTime.from_unix_ms(times[i], zone):
//   get_column(times, Year, Europe/Paris)           -> year() of each row
//   add_column(times, 1, Month, America/New_York)   -> add(1, "month") of each row
//   diff_column(times, others, Day, true)           -> diff(other, "day", True)
#pragma once

#include <cstdint>
#include <string_view>

#include "columns/column_map.h"
#include "core/unit.h"
#include "ops/fields.h"

namespace varnel::col {

// What get() reads: the nine fields of VarnelTime.get, and the readings of
// the methods of the same names.
enum class GetField : uint8_t {
  Millisecond, Second, Minute, Hour, Day, Date, Month, Quarter, Year,
  DayOfYear, IsoWeek, IsoWeekYear, IsoWeekday, Week, UtcOffset, IsDst,
};

// A field name as get() takes it: every name of VarnelTime.get (" Month ",
// "M" for minute, ...), then "day_of_year", "iso_week", "iso_week_year",
// "iso_weekday", "week", "week_of_year", "utc_offset" and "is_dst", trimmed
// and compared without ASCII case. Fails with get's invalid-field error.
Result<GetField> parse_get_field(std::string_view text);

// IsDst gives a Bool column, every other field an Int column.
ColumnOutcome get_column(const Job& job, const IntInput& times, GetField field, tz::ZoneId zone);

// add(amount, unit) of every row, or subtract when `negate`: subtracting
// INT64_MIN fails as the method does.
ColumnOutcome add_column(const Job& job, const IntInput& times, int64_t amount, TimeUnit unit, tz::ZoneId zone,
                         bool negate);
ColumnOutcome add_column(const Job& job, const IntInput& times, const IntInput& amounts, TimeUnit unit,
                         tz::ZoneId zone, bool negate);

ColumnOutcome start_of_column(const Job& job, const IntInput& times, TimeUnit unit, tz::ZoneId zone);
ColumnOutcome end_of_column(const Job& job, const IntInput& times, TimeUnit unit, tz::ZoneId zone);

// diff(other, unit, as_float) of every row: a Float column.
ColumnOutcome diff_column(const Job& job, const IntInput& times, int64_t other, TimeUnit unit, bool as_float);
ColumnOutcome diff_column(const Job& job, const IntInput& times, const IntInput& others, TimeUnit unit,
                          bool as_float);

}  // namespace varnel::col
