/*
 * Reads and writes named calendar fields of a time value on its zone's wall clock. Names go
 * through a fixed keyword table to a TimeField. Reading dispatches each field to a getter
 * template, so only that field is computed. Writing reads the wall clock once and then either
 * shifts it by (value - current) steps of the field's length or moves the calendar month. In both
 * cases it finally resolves the new wall time to an instant with time_at_wall.
 */
#include "ops/fields.h"

#include <algorithm>
#include <limits>

#include "calendar/months.h"
#include "core/resolve.h"
#include "core/unreachable.h"
#include "text/keyword_table.h"
#include "text/trim.h"

namespace varnel {
namespace {

// Thirty-four spellings over nine fields: the weekday spellings map to Day, and the day-of-month
// spellings map to Date.
constexpr text::KeywordTable<TimeField, 34> kAccepted({
    {"ms", TimeField::Millisecond},   {"millisecond", TimeField::Millisecond},
    {"milliseconds", TimeField::Millisecond},
    {"s", TimeField::Second},         {"sec", TimeField::Second},
    {"second", TimeField::Second},    {"seconds", TimeField::Second},
    {"m", TimeField::Minute},         {"min", TimeField::Minute},
    {"minute", TimeField::Minute},    {"minutes", TimeField::Minute},
    {"h", TimeField::Hour},           {"hour", TimeField::Hour},
    {"hours", TimeField::Hour},
    {"d", TimeField::Day},            {"day", TimeField::Day},
    {"days", TimeField::Day},         {"weekday", TimeField::Day},
    {"week_day", TimeField::Day},     {"dayofweek", TimeField::Day},
    {"day_of_week", TimeField::Day},
    {"date", TimeField::Date},        {"dates", TimeField::Date},
    {"dayofmonth", TimeField::Date},  {"day_of_month", TimeField::Date},
    {"mo", TimeField::Month},         {"month", TimeField::Month},
    {"months", TimeField::Month},
    {"q", TimeField::Quarter},        {"quarter", TimeField::Quarter},
    {"quarters", TimeField::Quarter},
    {"y", TimeField::Year},           {"year", TimeField::Year},
    {"years", TimeField::Year},
});

// Month, quarter and year: a new calendar month, the day of month clamped to
// its length, the time of day kept. The value must fit in 32 bits; a month
// index beyond 32 bits lies far outside the supported years either way.
Result<Time> move_calendar(const Time& t, WallMs wall, TimeField f, int64_t value) {
  // Bounding value to 32 bits first keeps the month arithmetic below far inside int64, since
  // (value - d.year) * 12 cannot overflow.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return TimeError::overflow();
  const CivilDate d = civil_from_days(wall.days());
  const int64_t month0 = d.month - 1;
  int64_t months;  // how far the month index moves
  // From 2024-05-31, Year 2025 gives (2025 - 2024) * 12 = 12 months. Quarter 3 from May (month0 4,
  // quarter index 1) gives (3 - 1 - 1) * 3 = 3 months, reaching August. Month takes the 0-based
  // target, so value 1 from May is -3 months.
  if (f == TimeField::Year)
    months = (value - d.year) * 12;
  else if (f == TimeField::Quarter)
    months = (value - 1 - month0 / 3) * 3;  // same month within the new quarter
  else
    months = value - month0;
  const auto date = add_months_to_date(d, months);
  if (!date) return TimeError::overflow();
  // The new date keeps the old millisecond of the day, and time_at_wall turns it into an instant
  // in t's zone.
  return time_at_wall(t.zone, WallMs{days_from_civil(date->year, date->month, date->day) * kMsPerDay + wall.ms_of_day()});
}

}  // namespace

Result<TimeField> parse_field(std::string_view text) {
  // The trimmed text is looked up, but the error carries the caller's untrimmed text.
  if (const auto field = kAccepted.find(text::trim(text))) return *field;
  return TimeError::with_text(ErrorKind::InvalidField, text);
}

// Each case instantiates the getter for its own field, turning the runtime field into a
// compile-time one.
Result<int64_t> read_field(const Time& t, TimeField f) {
  switch (f) {
    case TimeField::Millisecond: return field_getter<TimeField::Millisecond>(t);
    case TimeField::Second: return field_getter<TimeField::Second>(t);
    case TimeField::Minute: return field_getter<TimeField::Minute>(t);
    case TimeField::Hour: return field_getter<TimeField::Hour>(t);
    case TimeField::Day: return field_getter<TimeField::Day>(t);
    case TimeField::Date: return field_getter<TimeField::Date>(t);
    case TimeField::Month: return field_getter<TimeField::Month>(t);
    case TimeField::Quarter: return field_getter<TimeField::Quarter>(t);
    case TimeField::Year: return field_getter<TimeField::Year>(t);
  }
  unreachable();  // every field is a case above
}

Result<Time> shift_by_steps(const Time& t, WallMs wall, int64_t value, int64_t current, int64_t step_ms) {
  int64_t amount;
  // The difference and its product by step_ms are each checked; setting second 75 at second 20
  // moves 55 steps of 1000 ms, which is 55000 ms.
  if (__builtin_sub_overflow(value, current, &amount) || __builtin_mul_overflow(amount, step_ms, &amount))
    return TimeError::overflow();
  // shifted can fail near the ends of the supported years, which is reported as an overflow.
  const auto moved = shifted(wall, amount);
  if (!moved) return TimeError::overflow();
  return time_at_wall(t.zone, *moved);
}

Result<Time> write_field(const Time& t, TimeField f, int64_t value) {
  // A wall clock outside the supported years fails before any field is touched.
  auto wall = wall_clock(t);
  if (!wall) return wall.error();
  const WallMs w = *wall;
  switch (f) {
    // Every field down to Date uses fixed-length steps, so Day value 0 from a Wednesday (3) moves
    // back 3 days to Sunday, and Date 0 moves to the last day of the previous month.
    case TimeField::Millisecond: return shift_by_steps(t, w, value, field_of_wall<TimeField::Millisecond>(w), 1);
    case TimeField::Second: return shift_by_steps(t, w, value, field_of_wall<TimeField::Second>(w), kMsPerSecond);
    case TimeField::Minute: return shift_by_steps(t, w, value, field_of_wall<TimeField::Minute>(w), 60 * kMsPerSecond);
    case TimeField::Hour: return shift_by_steps(t, w, value, field_of_wall<TimeField::Hour>(w), 3600 * kMsPerSecond);
    case TimeField::Day: return shift_by_steps(t, w, value, field_of_wall<TimeField::Day>(w), kMsPerDay);
    case TimeField::Date: return shift_by_steps(t, w, value, field_of_wall<TimeField::Date>(w), kMsPerDay);
    case TimeField::Month:
    case TimeField::Quarter:
    case TimeField::Year: return move_calendar(t, w, f, value);
  }
  unreachable();  // every field is a case above
}

// The name is parsed before the wall clock is read, so an unknown name fails without a reading.
Result<int64_t> get_field(const Time& t, std::string_view field) {
  auto f = parse_field(field);
  if (!f) return f.error();
  return read_field(t, *f);
}

Result<Time> set_field(const Time& t, std::string_view field, int64_t value) {
  auto f = parse_field(field);
  if (!f) return f.error();
  return write_field(t, *f, value);
}

}  // namespace varnel
