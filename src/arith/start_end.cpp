#include "arith/start_end.h"

#include <optional>

#include "arith/add.h"

namespace varnel {

Result<DateTime> unit_start_local(const DateTime& local, TimeUnit unit) {
  DateTime s = local;
  switch (unit) {
    case TimeUnit::Millisecond:
      return s;
    case TimeUnit::Year:
      s.month = 1;
      [[fallthrough]];
    case TimeUnit::Quarter:
      s.month = (s.month - 1) / 3 * 3 + 1;
      [[fallthrough]];
    case TimeUnit::Month:
      s.day = 1;
      [[fallthrough]];
    case TimeUnit::Day:
      s.hour = 0;
      [[fallthrough]];
    case TimeUnit::Hour:
      s.minute = 0;
      [[fallthrough]];
    case TimeUnit::Minute:
      s.second = 0;
      [[fallthrough]];
    case TimeUnit::Second:
      s.ms = 0;
      return s;
    case TimeUnit::Week: {
      const int64_t days = local.days();
      auto sunday = add_days(local, -weekday_from_days(days));
      if (!sunday) return sunday.error();
      s = *sunday;
      s.hour = s.minute = s.second = s.ms = 0;
      return s;
    }
  }
  return s;
}

Result<DateTime> next_unit_start_local(const DateTime& start, TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Millisecond: return shift_local(start, 1);
    case TimeUnit::Second: return shift_local(start, 1000);
    case TimeUnit::Minute: return shift_local(start, 60000);
    case TimeUnit::Hour: return shift_local(start, 3600000);
    case TimeUnit::Day: return add_days(start, 1);
    case TimeUnit::Week: return add_days(start, 7);
    case TimeUnit::Month: return add_months_clamped(start, 1);
    case TimeUnit::Quarter: return add_months_clamped(start, 3);
    case TimeUnit::Year: return add_months_clamped(start, 12);
  }
  return TimeError::overflow();
}

// Mirrors resolve_local step for step, and also reports the second instant of
// a repeated time.
Result<ResolvedLocal> resolve_local_both(tz::ZoneId zone, const DateTime& local) {
  int64_t secs = local.epoch_seconds();
  for (int tries = 0; tries <= 180; ++tries) {
    if (tries > 0) {
      secs += 60;
      if (!day_in_range(floor_div(secs, kSecondsPerDay))) return TimeError::overflow();
    }
    const tz::LocalCandidates c = tz::local_candidates(zone, secs);
    if (c.count > 0) {
      const int64_t earlier = (secs - c.cand[0].total()) * kMsPerSecond + local.ms;
      const int64_t later = (secs - c.cand[c.count - 1].total()) * kMsPerSecond + local.ms;
      if (!ms_in_range(earlier)) return TimeError::overflow();
      return ResolvedLocal{earlier, ms_in_range(later) ? later : earlier, tries > 0};
    }
  }
  return TimeError::nonexistent(local, zone);
}

Result<Time> start_of_unit(const Time& t, TimeUnit unit) {
  if (unit == TimeUnit::Millisecond) return t;
  auto local = wall_clock(t);
  if (!local) return local.error();
  auto start = unit_start_local(*local, unit);
  if (!start) return start.error();
  auto ms = resolve_local(t.zone, *start);
  if (!ms) return ms.error();
  return Time{*ms, t.zone};
}

Result<Time> end_of_unit(const Time& t, TimeUnit unit) {
  if (unit == TimeUnit::Millisecond) return t;
  auto local = wall_clock(t);
  if (!local) return local.error();
  auto start_local = unit_start_local(*local, unit);
  if (!start_local) return start_local.error();
  auto start = resolve_local_both(t.zone, *start_local);
  if (!start) return start.error();

  // The next unit's wall-clock start, resolved: its earlier instant is where
  // start + 1 unit lands for the calendar units.
  const auto next_local = next_unit_start_local(*start_local, unit);
  std::optional<ResolvedLocal> enter;
  TimeError enter_error = TimeError::overflow();
  if (next_local) {
    auto r = resolve_local_both(t.zone, *next_local);
    if (r) enter = *r; else enter_error = r.error();
  } else {
    enter_error = next_local.error();
  }

  // start + 1 unit - 1 ms. The time-line units move the instant; a calendar
  // start that was moved out of a gap keeps that move in start + 1 unit.
  int64_t next;
  if (unit <= TimeUnit::Hour || start->moved) {
    auto n = add_in_unit(Time{start->earlier, t.zone}, 1, unit);
    if (!n) return n.error();
    next = n->utc_ms;
  } else {
    if (!enter) return enter_error;
    next = enter->earlier;
  }
  const int64_t end = next - 1;
  if (!enter) return Time{end, t.zone};

  // The first instant after t at which the wall clock enters the next unit.
  const int64_t boundary = enter->earlier > t.utc_ms ? enter->earlier : enter->later;
  if (t.utc_ms <= end && end < boundary) return Time{end, t.zone};
  return Time{boundary - 1, t.zone};
}

Result<Time> arith_start_of(const Time& self, std::string_view unit) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  return start_of_unit(self, *u);
}

Result<Time> arith_end_of(const Time& self, std::string_view unit) {
  auto u = parse_unit(unit);
  if (!u) return u.error();
  return end_of_unit(self, *u);
}

}  // namespace varnel
