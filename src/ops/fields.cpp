#include "ops/fields.h"

#include <algorithm>
#include <limits>

#include "ops/add.h"
#include "text/keyword_table.h"
#include "text/trim.h"

namespace varnel {
namespace {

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
Result<Time> move_calendar(const Time& t, int64_t wall, TimeField f, int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return TimeError::overflow();
  const int64_t days = wall_days(wall);
  const CivilDate d = civil_from_days(days);
  const int64_t month0 = d.month - 1;
  int64_t months;  // how far the month index moves
  if (f == TimeField::Year)
    months = (value - d.year) * 12;
  else if (f == TimeField::Quarter)
    months = (value - 1 - month0 / 3) * 3;  // same month within the new quarter
  else
    months = value - month0;
  auto date = add_months_to_date(d, months);
  if (!date) return date.error();
  const int64_t moved = days_from_civil(date->year, date->month, date->day) * kMsPerDay + wall_ms_of_day(wall);
  auto r = resolve_wall_ms(t.zone, moved);
  if (!r) return r.error();
  return Time{r->earlier, t.zone};
}

}  // namespace

Result<TimeField> parse_field(std::string_view text) {
  if (const auto field = kAccepted.find(text::trim(text))) return *field;
  return TimeError::with_text(ErrorKind::InvalidField, text);
}

Result<int64_t> local_field(const Time& t, TimeField f) {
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
  return TimeError::overflow();
}

Result<Time> shift_wall_clock(const Time& t, int64_t wall, int64_t amount_ms) {
  int64_t moved;
  if (__builtin_add_overflow(wall, amount_ms, &moved) || !ms_in_range(moved)) return TimeError::overflow();
  auto r = resolve_wall_ms(t.zone, moved);
  if (!r) return r.error();
  return Time{r->earlier, t.zone};
}

Result<Time> shift_by_steps(const Time& t, int64_t wall, int64_t value, int64_t current, int64_t step_ms) {
  int64_t amount;
  if (__builtin_sub_overflow(value, current, &amount) || __builtin_mul_overflow(amount, step_ms, &amount))
    return TimeError::overflow();
  return shift_wall_clock(t, wall, amount);
}

Result<Time> set_field(const Time& t, TimeField f, int64_t value) {
  auto wall = local_wall_ms(t);
  if (!wall) return wall.error();
  const int64_t w = *wall;
  switch (f) {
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
  return TimeError::overflow();
}

Result<int64_t> get_named_field(const Time& t, std::string_view field) {
  auto f = parse_field(field);
  if (!f) return f.error();
  return local_field(t, *f);
}

Result<Time> set_named_field(const Time& t, std::string_view field, int64_t value) {
  auto f = parse_field(field);
  if (!f) return f.error();
  return set_field(t, *f, value);
}

}  // namespace varnel
