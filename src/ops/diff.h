// How far one value lies after another, in a unit, on the UTC time line.
// Months, quarters and years have their average Gregorian lengths
// (30.436875, 91.310625 and 365.2425 days); a day is always 24 hours:
//   2024-03-01T00:00Z after 2024-02-01T00:00Z is 29 days, 0.9528... months.
#pragma once

#include <string_view>

#include "core/time_value.h"
#include "core/unit.h"

namespace varnel {

// (t - other) in `unit`, truncated toward zero unless `as_float`; always a
// double, so a small negative difference truncates to -0.0.
double diff_in_unit(const Time& t, const Time& other, TimeUnit unit, bool as_float);

// The same with the unit named by a caller.
Result<double> diff(const Time& t, const Time& other, std::string_view unit, bool as_float);

}  // namespace varnel
