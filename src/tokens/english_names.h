// English month and weekday names, shared by every renderer and parser that
// writes or reads English text. Months are indexed 0 = January, weekdays
// 0 = Sunday (as weekday_from_days counts them). Abbreviations are always the
// first three letters of the full name.
#pragma once

#include <string_view>

namespace varnel::english {

inline constexpr std::string_view kMonthNames[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};

inline constexpr std::string_view kMonthAbbrevs[12] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
};

inline constexpr std::string_view kWeekdayNames[7] = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
};

inline constexpr std::string_view kWeekdayAbbrevs[7] = {
    "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat",
};

}  // namespace varnel::english
