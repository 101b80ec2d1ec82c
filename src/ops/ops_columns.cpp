#include "ops/ops_columns.h"

#include <cmath>
#include <limits>

#include "ops/add.h"
#include "ops/diff.h"
#include "ops/start_end.h"
#include "ops/weeks.h"
#include "text/keyword_table.h"
#include "text/trim.h"

// The scalar routine of a reading is small: inlined into the row loop, it
// returns its answer in registers instead of through a Result in memory.
#if defined(__GNUC__) || defined(__clang__)
#define VT_FLATTEN __attribute__((flatten))
#else
#define VT_FLATTEN
#endif

namespace varnel::col {
namespace {

constexpr text::KeywordTable<GetField, 8> kReadings({
    {"day_of_year", GetField::DayOfYear},   {"iso_week", GetField::IsoWeek},
    {"iso_week_year", GetField::IsoWeekYear}, {"iso_weekday", GetField::IsoWeekday},
    {"week", GetField::Week},               {"week_of_year", GetField::Week},
    {"utc_offset", GetField::UtcOffset},    {"is_dst", GetField::IsDst},
});

// One reading for every row, with the routine chosen once.
template <class Read>
ColumnOutcome read_rows(const Job& job, const IntInput& times, tz::ZoneId zone, Read read) {
  return map_times(job, times, ColumnKind::Int, zone, int64_t{0},
                   [&] { return [&](int64_t ms) VT_FLATTEN { return read(Time{ms, zone}); }; });
}

// A calendar field of every row, read as field_getter<F> reads it, through a
// cursor over the zone's history (rows of a column mostly follow each other).
template <TimeField F>
struct FieldOfRow {
  tz::OffsetCursor cursor;
  VT_FLATTEN Result<int64_t> operator()(int64_t ms) {
    auto wall = wall_clock(ms, cursor);
    if (!wall) return wall.error();
    return field_of_wall<F>(*wall);
  }
};

template <TimeField F>
ColumnOutcome field_rows(const Job& job, const IntInput& times, tz::ZoneId zone) {
  tz::InstantIndex index;
  const tz::InstantIndex* indexed = instant_index(index, zone, times.length());
  return map_times(job, times, ColumnKind::Int, zone, int64_t{0},
                   [&] { return FieldOfRow<F>{tz::OffsetCursor(zone, indexed)}; });
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

Result<GetField> parse_get_field(std::string_view text) {
  if (auto f = parse_field(text)) return static_cast<GetField>(*f);
  if (const auto reading = kReadings.find(text::trim(text))) return *reading;
  return TimeError::with_text(ErrorKind::InvalidField, text);
}

ColumnOutcome get_column(const Job& job, const IntInput& times, GetField field, tz::ZoneId zone) {
  static_assert(static_cast<int>(GetField::Year) == static_cast<int>(TimeField::Year));
  switch (field) {
    case GetField::Millisecond: return field_rows<TimeField::Millisecond>(job, times, zone);
    case GetField::Second: return field_rows<TimeField::Second>(job, times, zone);
    case GetField::Minute: return field_rows<TimeField::Minute>(job, times, zone);
    case GetField::Hour: return field_rows<TimeField::Hour>(job, times, zone);
    case GetField::Day: return field_rows<TimeField::Day>(job, times, zone);
    case GetField::Date: return field_rows<TimeField::Date>(job, times, zone);
    case GetField::Month: return field_rows<TimeField::Month>(job, times, zone);
    case GetField::Quarter: return field_rows<TimeField::Quarter>(job, times, zone);
    case GetField::Year: return field_rows<TimeField::Year>(job, times, zone);
    case GetField::DayOfYear: return read_rows(job, times, zone, day_of_year);
    case GetField::IsoWeek: return read_rows(job, times, zone, iso_week);
    case GetField::IsoWeekYear: return read_rows(job, times, zone, iso_week_year);
    case GetField::IsoWeekday: return read_rows(job, times, zone, iso_weekday);
    case GetField::Week: return read_rows(job, times, zone, week_of_year);
    case GetField::UtcOffset: return read_rows(job, times, zone, utc_offset);
    case GetField::IsDst:
      return map_times(job, times, ColumnKind::Bool, zone, uint8_t{0},
                       [&] { return [&](int64_t ms) VT_FLATTEN { return is_dst(Time{ms, zone}); }; });
  }
  return ColumnOutcome::no_memory();
}

namespace {

// The instant of a time-valued routine's answer (add, start_of, ...).
inline Result<int64_t> instant_of(const Result<Time>& r) {
  if (!r) return r.error();
  return r->utc_ms;
}

// add_in_unit as the methods add and subtract call it.
Result<int64_t> moved(int64_t ms, int64_t amount, TimeUnit unit, const ColumnZone& zone, bool negate) {
  if (negate && amount == INT64_MIN) return TimeError::overflow();
  return instant_of(add_in_unit(Time{ms, zone.zone()}, negate ? -amount : amount, unit, zone));
}

// The zone's tables for a long column (both empty for a short one), and per
// unit of rows a reader of the zone through them with a cursor of its own.
struct ZoneTables {
  tz::InstantIndex instants;
  tz::WallIndex walls;
  const tz::InstantIndex* indexed = nullptr;

  ZoneTables(tz::ZoneId zone, size_t rows) {
    indexed = instant_index(instants, zone, rows);
    if (rows >= kIndexedColumn) walls.build(zone);  // unbuilt, it leaves every time to the resolver
  }
};

}  // namespace

ColumnOutcome add_column(const Job& job, const IntInput& times, int64_t amount, TimeUnit unit, tz::ZoneId zone,
                         bool negate) {
  const ZoneTables tables(zone, times.length());
  return map_times(job, times, ColumnKind::Time, zone, INT64_MIN, [&] {
    return [&, cursor = tz::OffsetCursor(zone, tables.indexed)](int64_t ms) mutable {
      return moved(ms, amount, unit, ColumnZone(zone, cursor, tables.walls), negate);
    };
  });
}

ColumnOutcome add_column(const Job& job, const IntInput& times, const IntInput& amounts, TimeUnit unit,
                         tz::ZoneId zone, bool negate) {
  const ZoneTables tables(zone, times.length());
  return map_times_with(job, times, amounts, false, ColumnKind::Time, zone, INT64_MIN, [&] {
    return [&, cursor = tz::OffsetCursor(zone, tables.indexed)](int64_t ms, int64_t amount) mutable {
      return moved(ms, amount, unit, ColumnZone(zone, cursor, tables.walls), negate);
    };
  });
}

ColumnOutcome start_of_column(const Job& job, const IntInput& times, TimeUnit unit, tz::ZoneId zone) {
  const ZoneTables tables(zone, times.length());
  return map_times(job, times, ColumnKind::Time, zone, INT64_MIN, [&] {
    return [&, cursor = tz::OffsetCursor(zone, tables.indexed)](int64_t ms) mutable {
      return instant_of(start_of_unit(Time{ms, zone}, unit, ColumnZone(zone, cursor, tables.walls)));
    };
  });
}

ColumnOutcome end_of_column(const Job& job, const IntInput& times, TimeUnit unit, tz::ZoneId zone) {
  const ZoneTables tables(zone, times.length());
  return map_times(job, times, ColumnKind::Time, zone, INT64_MIN, [&] {
    return [&, cursor = tz::OffsetCursor(zone, tables.indexed)](int64_t ms) mutable {
      return instant_of(end_of_unit(Time{ms, zone}, unit, ColumnZone(zone, cursor, tables.walls)));
    };
  });
}

ColumnOutcome diff_column(const Job& job, const IntInput& times, int64_t other, TimeUnit unit, bool as_float) {
  const tz::ZoneId utc = tz::utc_zone();
  return map_times(job, times, ColumnKind::Float, utc, kNaN, [&] {
    return [&](int64_t ms) VT_FLATTEN -> Result<double> {
      return diff_in_unit(Time{ms, utc}, Time{other, utc}, unit, as_float);
    };
  });
}

ColumnOutcome diff_column(const Job& job, const IntInput& times, const IntInput& others, TimeUnit unit,
                          bool as_float) {
  const tz::ZoneId utc = tz::utc_zone();
  return map_times_with(job, times, others, true, ColumnKind::Float, utc, kNaN, [&] {
    return [&](int64_t ms, int64_t other) -> Result<double> {
      return diff_in_unit(Time{ms, utc}, Time{other, utc}, unit, as_float);
    };
  });
}

}  // namespace varnel::col
