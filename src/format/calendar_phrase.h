// Calendar phrases: a value described relative to a reference day, counted in
// calendar days on the value's own wall clock.
//
//   same day          "Today at 14:30"      fr "Aujourd'hui a 14:30"
//   one day later     "Tomorrow at 09:00"   de "Morgen um 09:00"
//   one day earlier   "Yesterday at 18:45"  es "Ayer a las 18:45"
//   2..6 days either  "Tuesday at 14:30"    pt "terca-feira as 14:30"
//   further           "2024-03-20 09:05"    (the same in every locale)
#pragma once

#include <optional>
#include <string>

#include "core/time_value.h"

namespace varnel {

// `reference` None means the current instant. The locale is checked first,
// then t is read, then the reference (on t's wall clock).
Result<std::string> calendar_phrase(const Time& t, std::optional<Time> reference, OptText locale);

}  // namespace varnel
