/*
 * Runs per-row time operations over integer columns of UTC milliseconds held in one zone. Each
 * public routine hands map_times or map_times_with a factory. Every call of that factory makes a
 * new row function with a fresh OffsetCursor, while read-only zone tables are built once per call
 * and shared by reference. Readings turn a row's wall-clock reading into an integer or a bool.
 * Add, start-of and end-of return instants, and diffs work in UTC without a zone reader.
 */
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

// Readings beyond the nine plain fields; "week" and "week_of_year" both name the Sunday-based
// week.
constexpr text::KeywordTable<GetField, 8> kReadings({
    {"day_of_year", GetField::DayOfYear},   {"iso_week", GetField::IsoWeek},
    {"iso_week_year", GetField::IsoWeekYear}, {"iso_weekday", GetField::IsoWeekday},
    {"week", GetField::Week},               {"week_of_year", GetField::Week},
    {"utc_offset", GetField::UtcOffset},    {"is_dst", GetField::IsDst},
});

// A reading of every row from its wall-clock reading (WallReading -> T),
// through a cursor over the zone's history (rows of a column mostly follow
// each other) and the column's own table of it when the column is long.
template <class T, class Read>
struct ReadingOfRow {
  // read_wall_clock advances this cursor row by row, so each row function owns its own.
  tz::OffsetCursor cursor;
  VT_FLATTEN Result<T> operator()(int64_t ms) {
    auto r = read_wall_clock(ms, cursor);
    if (!r) return r.error();
    return Read{}(*r);
  }
};

template <class T, class Read>
ColumnOutcome reading_rows(const Job& job, const IntInput& times, ColumnKind kind, tz::ZoneId zone) {
  // instant_index decides from the row count whether to fill index, and the cursor receives
  // whatever pointer it returns; index lives on this frame only until map_times returns.
  tz::InstantIndex index;
  const tz::InstantIndex* indexed = instant_index(index, zone, times.length());
  return map_times(job, times, kind, zone, T{0}, [&] { return ReadingOfRow<T, Read>{tz::OffsetCursor(zone, indexed)}; });
}

// Stateless readers are passed as template arguments to ReadingOfRow, so each reading compiles to
// its own row function.
template <TimeField F>
struct FieldOf {
  int64_t operator()(const WallReading& r) const { return field_of_wall<F>(r.wall); }
};
template <int64_t (*Read)(int64_t)>
struct OfLocalDay {
  int64_t operator()(const WallReading& r) const { return Read(r.wall.days()); }
};
struct OffsetMinutes {
  int64_t operator()(const WallReading& r) const { return offset_minutes(r); }
};
struct InDst {
  uint8_t operator()(const WallReading& r) const { return in_dst(r); }
};

template <TimeField F>
ColumnOutcome field_rows(const Job& job, const IntInput& times, tz::ZoneId zone) {
  return reading_rows<int64_t, FieldOf<F>>(job, times, ColumnKind::Int, zone);
}
template <int64_t (*Read)(int64_t)>
ColumnOutcome day_rows(const Job& job, const IntInput& times, tz::ZoneId zone) {
  return reading_rows<int64_t, OfLocalDay<Read>>(job, times, ColumnKind::Int, zone);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

Result<GetField> parse_get_field(std::string_view text) {
  // Plain fields are tried first; their TimeField is cast straight to GetField, which needs both
  // enums to list those nine fields in the same order.
  if (auto f = parse_field(text)) return static_cast<GetField>(*f);
  if (const auto reading = kReadings.find(text::trim(text))) return *reading;
  // The error carries the caller's untrimmed text, as parse_field's does.
  return TimeError::with_text(ErrorKind::InvalidField, text);
}

ColumnOutcome get_column(const Job& job, const IntInput& times, GetField field, tz::ZoneId zone) {
  // Only Year is checked here, the last of the shared fields.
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
    case GetField::DayOfYear: return day_rows<day_readings::day_of_year>(job, times, zone);
    case GetField::IsoWeek: return day_rows<day_readings::iso_week>(job, times, zone);
    case GetField::IsoWeekYear: return day_rows<day_readings::iso_week_year>(job, times, zone);
    case GetField::IsoWeekday: return day_rows<day_readings::iso_weekday>(job, times, zone);
    case GetField::Week: return day_rows<day_readings::sunday_week>(job, times, zone);
    case GetField::UtcOffset: return reading_rows<int64_t, OffsetMinutes>(job, times, ColumnKind::Int, zone);
    // The DST flag is produced as uint8_t into a Bool column; every other reading fills an Int
    // column.
    case GetField::IsDst: return reading_rows<uint8_t, InDst>(job, times, ColumnKind::Bool, zone);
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
  // Negation happens per row, and INT64_MIN is refused because it has no positive counterpart.
  if (negate && amount == INT64_MIN) return TimeError::overflow();
  // The row's instant is wrapped as a Time in the column's zone, and only the instant of the
  // result is kept.
  return instant_of(add_in_unit(Time{ms, zone.zone()}, negate ? -amount : amount, unit, zone));
}

// The zone's tables for a long column (both empty for a short one), and per
// unit of rows a reader of the zone through them with a cursor of its own.
struct ZoneTables {
  tz::InstantIndex instants;
  tz::WallIndex walls;
  const tz::InstantIndex* indexed = nullptr;

  // indexed is whatever instant_index returns for this object's own instants, so it must not be
  // used after the ZoneTables is gone.
  ZoneTables(tz::ZoneId zone, size_t rows) {
    indexed = instant_index(instants, zone, rows);
    if (rows >= kIndexedColumn) walls.build(zone);  // unbuilt, it leaves every time to the resolver
  }
};

}  // namespace

ColumnOutcome add_column(const Job& job, const IntInput& times, int64_t amount, TimeUnit unit, tz::ZoneId zone,
                         bool negate) {
  // Built once per call and captured by reference by every row function the factory makes.
  const ZoneTables tables(zone, times.length());
  return map_times(job, times, ColumnKind::Time, zone, INT64_MIN, [&] {
    // Each row function owns a cursor seeded from the shared index; a ColumnZone is built per row
    // from that cursor and the shared wall table.
    return [&, cursor = tz::OffsetCursor(zone, tables.indexed)](int64_t ms) mutable {
      return moved(ms, amount, unit, ColumnZone(zone, cursor, tables.walls), negate);
    };
  });
}

ColumnOutcome add_column(const Job& job, const IntInput& times, const IntInput& amounts, TimeUnit unit,
                         tz::ZoneId zone, bool negate) {
  const ZoneTables tables(zone, times.length());
  // Each row pairs an instant with its own amount, and negation still goes through moved.
  return map_times_with(job, times, amounts, false, ColumnKind::Time, zone, INT64_MIN, [&] {
    return [&, cursor = tz::OffsetCursor(zone, tables.indexed)](int64_t ms, int64_t amount) mutable {
      return moved(ms, amount, unit, ColumnZone(zone, cursor, tables.walls), negate);
    };
  });
}

ColumnOutcome start_of_column(const Job& job, const IntInput& times, TimeUnit unit, tz::ZoneId zone) {
  // The same tables and per-function cursor as for add; only the routine applied to each row
  // differs.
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
  // Diffs need no wall clock, so both sides are placed in UTC, no tables are built, and the row
  // function keeps no state.
  const tz::ZoneId utc = tz::utc_zone();
  return map_times(job, times, ColumnKind::Float, utc, kNaN, [&] {
    return [&](int64_t ms) VT_FLATTEN -> Result<double> {
      // other is captured by reference and is the same for every row.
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
