// strftime patterns, as Python's datetime reads them: the text after the
// colon of an f-string field that holds a "%" (f"{t:%a %d %b %Y}"). For 2024-03-05 14:30:07.042 in
// Asia/Kolkata, as datetime writes the same wall-clock time:
//   "%a %d %b %Y, %I:%M %p"  ->  "Tue 05 Mar 2024, 02:30 PM"
//   "%H:%M:%S.%f%z"          ->  "14:30:07.042000+0530"
//   "%G-W%V-%u, day %j"      ->  "2024-W10-2, day 065"
//
// The directives are those that datetime renders alike on every platform,
// with English names (the C locale's):
//   %a %A %b %B %d %e %f %F %G %H %I %j %m %M %p %S %T %u %U %V %w %W %y %Y
//   %z %:z %%
// Where datetime's text depends on the platform or cannot exist, it is fixed:
//   * %Y and %G always have at least four digits ("0999", as datetime writes
//     them on macOS and Windows, glibc "999"), and years that datetime cannot
//     hold (0 and below, 10000 and above) are written as in ISO 8601 ("0000",
//     "-0001", "+10000"); %y is the year modulo 100 (-1 -> "99").
//   * %z is "+HHMM", or "+HHMMSS" when the offset has seconds, as local mean
//     time does: New York's -4:56:02 of 1850 is "-045602"; %:z is "+HH:MM" and
//     "+HH:MM:SS" (Python 3.12's).
// Every other directive is refused with its name: %Z (the compiled zone data
// keeps no abbreviations), %c %x %X (the locale's), glibc's %P, %s and %-d, and
// a "%" at the end of the pattern.
#pragma once

#include <string_view>

#include "tokens/convert_pattern.h"

namespace varnel::fmt {

// Reads `pattern` into `out`. On a directive that is not accepted, stops and
// returns the fault.
PatternFault compile_strftime(std::string_view pattern, DirectiveList& out);

}  // namespace varnel::fmt
