// The calendar over the whole supported range: day counts to dates and
// back, and steps by months.
#include <cinttypes>

#include "calendar/civil.h"
#include "calendar/months.h"
#include "check.h"

namespace {

using namespace varnel;

// Every supported day goes to a date and back, dates follow each other, and
// the fast and general conversions agree, across the whole range.
TEST_CASE(day_counts) {
  // One pass over about 192 million days.
  CivilDate prev = civil_from_days(kMinDay - 1);
  for (int64_t z = kMinDay; z <= kMaxDay + 1; ++z) {
    const CivilDate c = civil_from_days(z);
    const bool next_day = c.day == prev.day + 1 && c.month == prev.month && c.year == prev.year;
    const bool next_month = c.day == 1 && prev.day == days_in_month_of(prev.year, prev.month) &&
                            ((c.month == prev.month + 1 && c.year == prev.year) ||
                             (c.month == 1 && prev.month == 12 && c.year == prev.year + 1));
    if (!(next_day || next_month) || days_from_civil(c.year, c.month, c.day) != z) {
      CHECK(false, "day %" PRId64 " reads %" PRId64 "-%d-%d after %" PRId64 "-%d-%d", z, c.year, c.month, c.day,
            prev.year, prev.month, prev.day);
    }
    if (z % 997 == 0) {
      const CivilDate g = detail::civil_from_days_general(z);
      CHECK(g.year == c.year && g.month == c.month && g.day == c.day, "general conversion of %" PRId64, z);
      CHECK(detail::days_from_civil_general(c.year, c.month, c.day) == z, "general count of %" PRId64, z);
      CHECK(weekday_from_days(z) == floor_mod(z + 4, 7), "weekday of %" PRId64, z);
    }
    prev = c;
  }
  CHECK(civil_from_days(kMinDay).year == kMinYear && civil_from_days(kMaxDay).year == kMaxYear, "range ends");
  ++test::checks;
}

TEST_CASE(month_steps) {
  // Clamping at the target month, and the limits of the month count.
  const auto feb = add_months_to_date({2024, 1, 31}, 1);
  CHECK(feb && feb->month == 2 && feb->day == 29, "2024-01-31 + 1 month");
  const auto back = add_months_to_date({2023, 3, 31}, -1);
  CHECK(back && back->month == 2 && back->day == 28, "2023-03-31 - 1 month");
  CHECK(!add_months_to_date({kMaxYear, 12, 1}, 1), "past the last month");
  CHECK(!add_months_to_date({2024, 1, 1}, int64_t{1} << 40), "a month count beyond 32 bits");
}

}  // namespace
