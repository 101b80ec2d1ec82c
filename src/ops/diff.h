// How far one value lies after another, in a unit, on the UTC time line.
// Months, quarters and years have their average Gregorian lengths
// (30.436875, 91.310625 and 365.2425 days); a day is always 24 hours.
#pragma once

#include <string_view>

#include "core/unit.h"
#include "core/time_value.h"

namespace varnel {

// (self - other) in `unit`, truncated toward zero unless `as_float`; always a
// double, so a small negative difference truncates to -0.0.
double diff_in_unit(const Time& self, const Time& other, TimeUnit unit, bool as_float);

// Python method diff(other, unit, as_float).
Result<double> arith_diff(const Time& self, const Time& other, std::string_view unit, bool as_float);

}  // namespace varnel
