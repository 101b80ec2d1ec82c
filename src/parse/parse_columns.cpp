#include "parse/parse_columns.h"

#include <optional>

#include "parse/fixed_shapes.h"
#include "parse/parse_input.h"
#include "parse/pattern_shapes.h"
#include "parse/pattern_parse.h"

namespace varnel::col {

// How far ahead of the row being read the loops ask for the text bytes: a
// few dozen rows of the usual widths, far enough that the reader does not
// wait on memory. A hint only; it never faults, even past the buffer.
constexpr size_t kPrefetchAhead = 2048;

namespace {

using parse_detail::Shape;

#if defined(VARNEL_FIXED_SHAPES)
// Texts of an offsets layout without nulls, read in a loop of their own when
// the piece's first row has one of the fixed shapes: a column is nearly
// always one shape throughout, so each row is tried in that shape first and
// its answer written straight to its slot. A wall-clock time takes the
// zone's offset from `wall` where the time exists once. Any other row (a
// shape of its own, a time in a gap or an overlap) takes the general routine.
//
// Two versions of the loop: one with the vectors every x86-64 processor has,
// one with the shuffles of SSSE3 and SSE4.1 where the processor has them,
// which reads four rows at once where they are of the same length: nothing
// in those four then depends on a branch but one, so that a day past the
// 28th or a mix of months costs no mispredicted jump.
template <size_t N>
struct PlainReader {
  static constexpr bool kByFours = false;
  [[gnu::always_inline]] static Shape read(const char* p, int64_t& v) { return parse_detail::read_fixed<N>(p, v); }
};
template <size_t N>
struct ShuffleReader {
  static constexpr bool kByFours = true;
  VARNEL_SHUFFLES static Shape read(const char* p, int64_t& v) { return parse_detail::read_fixed_shuffled<N>(p, v); }
  VARNEL_SHUFFLES static bool read_four(const char* p, int64_t* v) { return parse_detail::read_four_shuffled<N>(p, v); }
};

// True when rows i to i + 3 are each `width` bytes long, the first starting at `a` (off[0], read once).
template <class Offset>
[[gnu::always_inline]] inline bool four_of_width(const Offset* off, Offset a, Offset width) {
  return ((off[1] - a - width) | (off[2] - a - 2 * width) | (off[3] - a - 3 * width) | (off[4] - a - 4 * width)) == 0;
}

// Row i of chunk `c` of offsets of type Offset, read through the chunk (its offsets checked again).
template <class Offset>
std::string_view row_text(const TextChunk& c, size_t i) {
  if constexpr (sizeof(Offset) == 4) return c.template at<TextLayout::Offsets32>(i);
  else return c.template at<TextLayout::Offsets64>(i);
}

// The offsets of chunk `c` read in place: `off` from the chunk's first row, and
// every row's bytes found within [first, last] (the range its offsets were
// checked against) before they are read; a row outside it goes through the
// chunk's own reader, which reports it.
template <size_t N, class Reader, class Offset, class General>
inline bool rows_of_shape(const TextChunk& c, const Offset* off, size_t& row_ref, size_t& i_ref, size_t stop,
                          int64_t* values, const tz::WallIndex& wall, const General& general) {
  const char* const data = c.data;
  const int64_t first = c.first, last = c.last;
  constexpr bool kWallTime = N == 19 || N == 23;
  size_t row = row_ref, i = i_ref;  // in registers, handed back at the end
  // A wall-clock time of the zone to UTC where it is there once; false for the general way.
  const auto to_utc = [&](int64_t& v) {
    if constexpr (!kWallTime) {
      return true;
    } else {
      // A four-digit year is far inside the supported range, whatever the offset.
      const int64_t secs = floor_div_ms<kMsPerSecond>(v);
      int32_t total;
      if (!wall.unique_total(secs, &total)) [[unlikely]] return false;
      v -= int64_t{total} * kMsPerSecond;
      return true;
    }
  };
  const auto one_row = [&](size_t r, size_t at) {
    const int64_t a = off[at], b = off[at + 1];
    int64_t v;
    if (b - a == static_cast<int64_t>(N) && a >= first && b <= last && Reader::read(data + a, v) != Shape::kOther &&
        to_utc(v)) [[likely]] {
      values[r] = v;
      return true;
    }
    return general(r, row_text<Offset>(c, at));
  };
  if constexpr (Reader::kByFours) {
    // Four rows at a time while they come evenly spaced and read whole: one
    // test of their lengths and one branch on their texts.
    constexpr Offset kWidth = static_cast<Offset>(N);
    for (; row + 4 <= stop;) {
      const Offset a = off[i];
      if (four_of_width(off + i, a, kWidth) && a >= first && int64_t{a} + 4 * int64_t{kWidth} <= last) [[likely]] {
        const char* p = data + a;
        __builtin_prefetch(p + kPrefetchAhead);
        __builtin_prefetch(p + kPrefetchAhead + 64);
        // Straight into the slots: where the four are not read whole, each
        // slot is written again below.
        if (Reader::read_four(p, values + row)) [[likely]] {
          for (size_t k = 0; k < 4; ++k)
            if (!to_utc(values[row + k]) && !general(row + k, std::string_view(p + k * N, N))) return false;
          row += 4, i += 4;
          continue;
        }
      }
      for (const size_t end = row + 4; row < end; ++row, ++i)
        if (!one_row(row, i)) return false;
    }
  }
  for (; row < stop; ++row, ++i) {
    __builtin_prefetch(data + off[i] + kPrefetchAhead);
    if (!one_row(row, i)) return false;
  }
  row_ref = row, i_ref = i;
  return true;
}

template <size_t N, class Offset, class General>
[[gnu::flatten]] bool fixed_rows(const TextChunk& c, const Offset* off, size_t& row, size_t& i, size_t stop,
                                 int64_t* values, const tz::WallIndex& wall, const General& general) {
  return rows_of_shape<N, PlainReader<N>>(c, off, row, i, stop, values, wall, general);
}

template <size_t N, class Offset, class General>
VARNEL_SHUFFLES [[gnu::flatten]] bool shuffled_rows(const TextChunk& c, const Offset* off, size_t& row, size_t& i,
                                                    size_t stop, int64_t* values, const tz::WallIndex& wall,
                                                    const General& general) {
  return rows_of_shape<N, ShuffleReader<N>>(c, off, row, i, stop, values, wall, general);
}

// The rows of the piece's shape by the reader the processor allows, or
// nothing when the first row has none of the fixed shapes.
template <bool kShuffled, class Offset, class General>
std::optional<bool> rows_by_shape(const TextChunk& c, const Offset* off, size_t& row, size_t& i, size_t stop,
                                  int64_t* values, const tz::WallIndex& wall, const General& general) {
  return parse_detail::fixed::by_width(
      static_cast<size_t>(off[i + 1] - off[i]), std::optional<bool>{}, [&](auto width) -> std::optional<bool> {
        constexpr size_t N = decltype(width)::value;
        if constexpr (kShuffled) return shuffled_rows<N>(c, off, row, i, stop, values, wall, general);
        else return fixed_rows<N>(c, off, row, i, stop, values, wall, general);
      });
}

template <class Offset, class General>
bool offset_rows(const TextChunk& c, size_t& row, size_t& i, size_t stop, int64_t* values, const tz::WallIndex& wall,
                 const General& general) {
  const Offset* off = static_cast<const Offset*>(c.offsets) + c.offset;
  const std::optional<bool> go_on = has_shuffles()
                                        ? rows_by_shape<true>(c, off, row, i, stop, values, wall, general)
                                        : rows_by_shape<false>(c, off, row, i, stop, values, wall, general);
  if (go_on) return *go_on;
  for (; row < stop; ++row, ++i)
    if (!general(row, row_text<Offset>(c, i))) return false;
  return true;
}
#endif

}  // namespace

ColumnOutcome parse_column(const Job& job, const TextInput& texts, tz::ZoneId zone) {
  const auto make_row = [&] { return [&](std::string_view text) { return parse_input(text, zone); }; };
#if defined(VARNEL_FIXED_SHAPES)
  // Worth its making for a long column only; unbuilt (or short of memory), it
  // sends every wall-clock time the general way.
  tz::WallIndex wall;
  if (texts.length() >= kIndexedColumn) wall.build(zone);
  return map_units(job, texts.length(), ColumnKind::Time, zone, INT64_MIN, make_row,
                   [&](auto& row_fn, detail::Slots<int64_t>& out, UnitOutcome& o, size_t begin, size_t end) {
    const auto general = [&](size_t row, std::string_view text) {
      return !detail::settle(job, out, o, row, row_fn(text));
    };
    for (size_t row = begin; row < end;) {
      size_t k, i;
      const size_t stop = detail::piece_end(texts, row, end, &k, &i);
      const TextChunk& c = texts.chunks[k];
      const bool no_nulls = c.validity == nullptr && c.offsets != nullptr;
      bool go_on;
      if (no_nulls && c.layout == TextLayout::Offsets32) {
        go_on = offset_rows<int32_t>(c, row, i, stop, out.values, wall, general);
      } else if (no_nulls && c.layout == TextLayout::Offsets64) {
        go_on = offset_rows<int64_t>(c, row, i, stop, out.values, wall, general);
      } else {
        go_on = c.with_layout([&](auto layout) {
          constexpr TextLayout L = decltype(layout)::value;
          for (; row < stop; ++row, ++i) {
            if (!c.valid(i)) {
              out.put_null(row);
              continue;
            }
            if (!general(row, c.template at<L>(i))) return false;
          }
          return true;
        });
      }
      if (!go_on) return false;
    }
    return true;
  });
#else
  return map_texts(job, texts, ColumnKind::Time, zone, INT64_MIN, make_row);
#endif
}

namespace {

// The rows of a piece of text read by the pattern's layouts where one fits
// (nearly every row of a column of one pattern); the others through the
// general parser. A wall-clock time takes the zone's offset from `wall`
// where the time exists once, and is resolved otherwise. `text(i)` is row
// i's text, which is asked for only where `valid(i)` (kNulls: the piece may
// have null rows).
struct PortableLayouts {
  [[gnu::always_inline]] static Shape read(const parse_detail::PatternLayout& l, const char* p, int64_t& v) {
    return parse_detail::read_layout(l, p, v);
  }
};
#if defined(VARNEL_X86_VECTORS)
struct ShuffledLayouts {
  VARNEL_SHUFFLES static Shape read(const parse_detail::PatternLayout& l, const char* p, int64_t& v) {
    return l.vectors ? parse_detail::read_layout_shuffled(l, p, v) : parse_detail::read_layout(l, p, v);
  }
};
#endif

template <class Reader, bool kNulls, class Text, class Valid, class General, class Settle>
inline bool pattern_rows(const parse_detail::PatternShapes& shapes, const Text& text, const Valid& valid,
                         size_t& row_ref, size_t& i_ref, size_t stop, detail::Slots<int64_t>& out,
                         const tz::WallIndex& wall, tz::ZoneId zone, const General& general, const Settle& settle) {
  size_t row = row_ref, i = i_ref;
  // The layout of the piece's first text (when its length has one), copied
  // here: a column nearly always has one length throughout, and a copy on
  // this frame stays put while the results are stored (a store could
  // otherwise be to the layout's bytes, and every row would load them again).
  parse_detail::PatternLayout hot;
  size_t hot_n = SIZE_MAX;
  bool first = true;
  for (; row < stop; ++row, ++i) {
    if (kNulls && !valid(i)) {
      out.put_null(row);
      continue;
    }
    const std::string_view t = text(i);
    const char* p = t.data();
    const size_t n = t.size();
    __builtin_prefetch(p + kPrefetchAhead);
    int64_t v = 0;
    Shape s = Shape::kOther;
    if (n == hot_n) [[likely]] {
      s = Reader::read(hot, p, v);
    } else {
      size_t count;
      const parse_detail::PatternLayout* l = shapes.first(n, &count);
      if (first && count == 1) hot = *l, hot_n = n;
      for (; count > 0 && s == Shape::kOther; --count, ++l) s = Reader::read(*l, p, v);
    }
    first = false;
    if (s == Shape::kInstant) [[likely]] {
      out.values[row] = v;
      continue;
    }
    if (s == Shape::kWall) {
      // A four-digit year is far inside the supported range, whatever the offset.
      int32_t total;
      if (wall.unique_total(floor_div_ms<kMsPerSecond>(v), &total)) [[likely]] {
        out.values[row] = v - int64_t{total} * kMsPerSecond;
        continue;
      }
      if (!settle(row, instant_at_wall(zone, WallMs{v}))) return false;
      continue;
    }
    if (!general(row, t)) return false;
  }
  row_ref = row, i_ref = i;
  return true;
}

#if defined(VARNEL_X86_VECTORS)
template <bool kNulls, class Text, class Valid, class General, class Settle>
VARNEL_SHUFFLES [[gnu::flatten]] bool pattern_rows_shuffled(const parse_detail::PatternShapes& shapes, const Text& text,
                                                           const Valid& valid, size_t& row, size_t& i, size_t stop,
                                                           detail::Slots<int64_t>& out, const tz::WallIndex& wall,
                                                           tz::ZoneId zone, const General& general,
                                                           const Settle& settle) {
  return pattern_rows<ShuffledLayouts, kNulls>(shapes, text, valid, row, i, stop, out, wall, zone, general, settle);
}
#endif

template <bool kNulls, class Text, class Valid, class General, class Settle>
bool pattern_piece(const parse_detail::PatternShapes& shapes, const Text& text, const Valid& valid, size_t& row,
                   size_t& i, size_t stop, detail::Slots<int64_t>& out, const tz::WallIndex& wall, tz::ZoneId zone,
                   const General& general, const Settle& settle) {
#if defined(VARNEL_X86_VECTORS)
  if (has_shuffles())
    return pattern_rows_shuffled<kNulls>(shapes, text, valid, row, i, stop, out, wall, zone, general, settle);
#endif
  return pattern_rows<PortableLayouts, kNulls>(shapes, text, valid, row, i, stop, out, wall, zone, general, settle);
}

}  // namespace

ColumnOutcome parse_format_column(const Job& job, const TextInput& texts, std::string_view pattern, tz::ZoneId zone) {
  const PatternParser parse(pattern, zone);  // the pattern is checked with fmt::pattern_fault first
  const parse_detail::PatternShapes& shapes = parse.shapes();
  if (shapes.empty())
    return map_texts(job, texts, ColumnKind::Time, zone, INT64_MIN,
                     [&] { return [&](std::string_view text) { return parse(text); }; });
  // Worth its making for a long column of wall-clock times only; unbuilt (or
  // short of memory), it sends every wall-clock time to the resolver.
  tz::WallIndex wall;
  if (texts.length() >= kIndexedColumn && !shapes.gives_instants()) wall.build(zone);
  const auto make_row = [&] { return [&](std::string_view text) { return parse.general(text); }; };
  return map_units(job, texts.length(), ColumnKind::Time, zone, INT64_MIN, make_row,
                   [&](auto& row_fn, detail::Slots<int64_t>& out, UnitOutcome& o, size_t begin, size_t end) {
    const auto settle = [&](size_t row, const Result<int64_t>& r) { return !detail::settle(job, out, o, row, r); };
    const auto general = [&](size_t row, std::string_view text) { return settle(row, row_fn(text)); };
    return detail::each_text_piece(texts, begin, end, [&](const TextChunk& c, auto layout, size_t& row, size_t& i,
                                                          size_t stop) {
      constexpr TextLayout L = decltype(layout)::value;
      const auto valid = [&](size_t r) { return c.valid(r); };
      if constexpr (L == TextLayout::Fixed) {
        // NumPy's fixed-width bytes: the rows one by one.
        for (; row < stop; ++row, ++i) {
          if (!valid(i)) out.put_null(row);
          else if (!settle(row, parse(c.template at<L>(i)))) return false;
        }
        return true;
      } else {
        const auto text = [&](size_t r) { return c.template at<L>(r); };
        if (detail::may_have_nulls(c))
          return pattern_piece<true>(shapes, text, valid, row, i, stop, out, wall, zone, general, settle);
        return pattern_piece<false>(shapes, text, valid, row, i, stop, out, wall, zone, general, settle);
      }
    });
  });
}

}  // namespace varnel::col
