/*
 * Builds the user-facing message of a TimeError only when one is asked for. Each kind starts from
 * a fixed text and appends whatever the error carries: caller text views, a number, or, for
 * NonexistentLocalTime and DatetimeRange, the wall-clock DateTime rendered by local_text plus the
 * zone's database name.
 */
#include "core/time_error.h"

#include "core/unreachable.h"
#include "text/digits.h"

namespace varnel {
namespace {

// "2011-12-30 12:00:00" (plus ".mmm" when the millisecond is not zero); years
// outside 0..9999 carry an explicit sign: "+10000", "-0001".
std::string local_text(const DateTime& t) {
  char buf[48];
  char* p = text::put_iso_year(buf, t.year);
  *p++ = '-'; p = text::put_two_digits(p, static_cast<uint32_t>(t.month));
  *p++ = '-'; p = text::put_two_digits(p, static_cast<uint32_t>(t.day));
  *p++ = ' '; p = text::put_two_digits(p, static_cast<uint32_t>(t.hour));
  *p++ = ':'; p = text::put_two_digits(p, static_cast<uint32_t>(t.minute));
  *p++ = ':'; p = text::put_two_digits(p, static_cast<uint32_t>(t.second));
  // A whole second prints with no fraction, so 12:00:00.000 appears as 12:00:00, while 50 ms gives
  // 12:00:00.050.
  if (t.ms != 0) {
    *p++ = '.';
    p = text::put_padded(p, static_cast<uint64_t>(t.ms), 3);
  }
  return std::string(buf, static_cast<size_t>(p - buf));
}

}  // namespace

std::string error_message(const TimeError& e) {
  std::string m;
  switch (e.kind) {
    case ErrorKind::InvalidTimezone:
      return (m = "Invalid timezone: ").append(e.text);
    case ErrorKind::InvalidLocale:
      return (m = "Invalid locale: ").append(e.text);
    case ErrorKind::InvalidDateInput:
      m = "Invalid date input: ";
      m.append(e.text);
      // A default text2 has null data, so plain input failures get no suffix; a pattern that is
      // empty but non-null still prints " (format: )".
      if (e.text2.data() != nullptr) m.append(" (format: ").append(e.text2).append(")");
      return m;
    case ErrorKind::InvalidTimestamp:
      // number holds the rejected timestamp, in milliseconds.
      return "Invalid timestamp (ms): " + std::to_string(e.number);
    case ErrorKind::InvalidUnit:
      return (m = "Invalid unit: ").append(e.text).append(
          ". Use one of: millisecond, second, minute, hour, day, week, month, quarter, year");
    case ErrorKind::InvalidField:
      return (m = "Invalid field: ").append(e.text).append(
          ". Use one of: millisecond, second, minute, hour, day, date, month, quarter, year");
    case ErrorKind::InvalidInclusivity:
      return (m = "Invalid inclusivity: ").append(e.text).append(". Use one of: (), (], [), []");
    case ErrorKind::InvalidComponents:
      return "Invalid components: expected 1..=7 items, got " + std::to_string(e.number) +
             ". Use [year, month0, date, hour, minute, second, millisecond]";
    case ErrorKind::ArithmeticOverflow:
      return "Date arithmetic overflow";
    case ErrorKind::NonexistentLocalTime:
      // The zone optional is filled only by TimeError::nonexistent and datetime_range, so
      // dereferencing it depends on these two kinds being built through those factories.
      return "Local time " + local_text(e.local) + " does not exist in timezone " +
             std::string(tz::zone_name(*e.zone));
    case ErrorKind::InvalidPattern:
      m = "Invalid format pattern: ";
      // number is 1 when the pattern ends inside the directive and 0 when the directive is
      // unknown; text2 is the directive as written, quoted in either message.
      m.append(e.text).append(e.number != 0 ? " (unfinished directive \"" : " (unknown directive \"");
      return m.append(e.text2).append(e.number != 0 ? "\" at the end)" : "\")");
    case ErrorKind::DatetimeRange:
      return "Out of datetime range (years 1..9999 in UTC and local time): " + local_text(e.local) + " in " +
             std::string(tz::zone_name(*e.zone));
    case ErrorKind::NaiveWithoutZone:
      return "A naive datetime needs a timezone to be read in, got None";
    case ErrorKind::UnnamedTzinfo:
      return (m = "No IANA timezone name in tzinfo ").append(e.text).append("; pass a timezone");
  }
  unreachable();  // every kind is a case above
}

}  // namespace varnel
