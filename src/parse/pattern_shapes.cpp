#include "parse/pattern_shapes.h"

#include <algorithm>
#include <initializer_list>

namespace varnel::parse_detail {

using fmt::Directive;
using namespace pattern_layout;

namespace {

// One piece of a pattern as a layout lays it out: a byte, a number at its
// full width, a name, an offset, a meridiem.
struct Piece {
  enum Kind : uint8_t { kByte, kNumber, kMonthName, kWeekdayName, kOffset, kMeridiem } kind;
  char byte = 0;        // kByte: the literal or blank
  Directive d{};        // kNumber: which
  bool full = false;    // names: the full name is accepted too
};

template <size_t N>
std::vector<uint8_t> name_widths(bool full, const std::string_view (&names)[N]) {
  std::vector<uint8_t> w{3};
  for (size_t k = 0; full && k < N; ++k)
    if (std::find(w.begin(), w.end(), names[k].size()) == w.end()) w.push_back(static_cast<uint8_t>(names[k].size()));
  return w;
}

// The widths a piece may take: a number its full width, a name 3 letters or
// (full) the lengths of the full names, an offset with or without its colon.
std::vector<uint8_t> widths_of(const Piece& p) {
  switch (p.kind) {
    case Piece::kByte: return {1};
    case Piece::kMeridiem: return {2};
    case Piece::kOffset: return {5, 6};
    case Piece::kMonthName: return name_widths(p.full, english::kMonthNames);
    case Piece::kWeekdayName: return name_widths(p.full, english::kWeekdayNames);
    case Piece::kNumber:
      return {static_cast<uint8_t>(p.d == Directive::Year ? 4 : p.d == Directive::Millis ? 3 : 2)};
  }
  return {};
}

// A piece that may begin with a letter: after a full name read at three
// letters, the general parser would take such letters as the rest of the name.
bool may_start_with_letter(const Piece& p) {
  if (p.kind == Piece::kByte) return static_cast<unsigned>((static_cast<unsigned char>(p.byte) | 0x20) - 'a') < 26u;
  return p.kind == Piece::kMonthName || p.kind == Piece::kWeekdayName || p.kind == Piece::kMeridiem;
}

// The pieces of a pattern, or false when a layout cannot read it.
bool pieces_of(const fmt::DirectiveList& items, std::vector<Piece>& out, PatternLayout& flags) {
  enum Seen : uint16_t {
    kYearSeen = 1, kMonthSeen = 2, kDaySeen = 4, kHour24 = 8, kHour12 = 16, kPm = 32, kMinuteSeen = 64,
    kSecondSeen = 128, kMillisSeen = 256, kWeekdaySeen = 512, kOffsetSeen = 1024,
  };
  unsigned seen = 0;
  const auto once = [&seen](unsigned field) {
    if (seen & field) return false;  // given twice: the parser compares them, a layout does not
    seen |= field;
    return true;
  };
  for (const fmt::Item& it : items) {
    bool ok = true;
    switch (it.d) {
      // A run of blanks matches any run of white space: a layout reads the
      // pattern's own (and the parser reads no more of it, as no literal is
      // white space, and no number, name or sign starts with any).
      case Directive::Literal:
      case Directive::Blank: out.push_back({Piece::kByte, it.ch}); break;
      case Directive::Year: ok = once(kYearSeen); out.push_back({Piece::kNumber, 0, it.d}); break;
      case Directive::Year2:
        ok = once(kYearSeen);
        flags.two_digit_year = true;
        out.push_back({Piece::kNumber, 0, it.d});
        break;
      case Directive::Month: ok = once(kMonthSeen); out.push_back({Piece::kNumber, 0, it.d}); break;
      case Directive::Day:
      case Directive::DaySpace: ok = once(kDaySeen); out.push_back({Piece::kNumber, 0, Directive::Day}); break;
      case Directive::Hour24: ok = once(kHour24); out.push_back({Piece::kNumber, 0, it.d}); break;
      case Directive::Hour12: ok = once(kHour12); out.push_back({Piece::kNumber, 0, it.d}); break;
      case Directive::Minute: ok = once(kMinuteSeen); out.push_back({Piece::kNumber, 0, it.d}); break;
      case Directive::Second: ok = once(kSecondSeen); out.push_back({Piece::kNumber, 0, it.d}); break;
      case Directive::Millis: ok = once(kMillisSeen); out.push_back({Piece::kNumber, 0, it.d}); break;
      case Directive::MonthName:
      case Directive::MonthAbbrev:
        ok = once(kMonthSeen);
        out.push_back({Piece::kMonthName, 0, it.d, it.d == Directive::MonthName});
        break;
      case Directive::WeekdayName:
      case Directive::WeekdayAbbrev:
        ok = once(kWeekdaySeen);
        out.push_back({Piece::kWeekdayName, 0, it.d, it.d == Directive::WeekdayName});
        break;
      case Directive::Offset:
      case Directive::OffsetColon: ok = once(kOffsetSeen); out.push_back({Piece::kOffset}); break;
      case Directive::MeridiemUpper:
      case Directive::MeridiemLower: ok = once(kPm); out.push_back({Piece::kMeridiem}); break;
      // A day of the year or a weekday number, and any directive only ever
      // rendered: no layout.
      default: ok = false; break;
    }
    if (!ok) return false;
  }
  // A complete date; and no time of day, or a complete one (the parser fails
  // every text with a partial one, which the general way then does).
  if ((seen & (kYearSeen | kMonthSeen | kDaySeen)) != (kYearSeen | kMonthSeen | kDaySeen)) return false;
  const unsigned time = seen & (kHour24 | kHour12 | kPm | kMinuteSeen | kSecondSeen | kMillisSeen);
  if (time != 0) {
    const unsigned hours = seen & (kHour24 | kHour12 | kPm);
    if (!(seen & kMinuteSeen) || (hours != kHour24 && hours != (kHour12 | kPm))) return false;
  }
  flags.has_time = time != 0;
  flags.has_offset = (seen & kOffsetSeen) != 0;
  return true;
}

void set_slot(PatternLayout& l, Slot s, int tens, int units, unsigned low, unsigned high) {
  l.tens[s] = static_cast<int8_t>(tens);
  l.units[s] = static_cast<int8_t>(units);
  l.low[s] = static_cast<uint8_t>(low);
  l.high[s] = static_cast<uint8_t>(high);
}

// The layout of `pieces` at the chosen widths; false where it cannot read
// the way the general parser does, or is too long.
bool lay_out(const std::vector<Piece>& pieces, const std::vector<uint8_t>& widths, PatternLayout& l) {
  size_t at = 0;
  for (const uint8_t w : widths) at += w;
  if (at > kMaxWidth) return false;
  l.n = static_cast<uint8_t>(at);
  for (int s = 0; s < kSlots; ++s) l.tens[s] = l.units[s] = kNone;
  at = 0;
  const auto digits = [&](size_t from, size_t count) {
    for (size_t k = from; k < from + count; ++k) l.kind[k] = kDigit;
  };
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    const int a = static_cast<int>(at);
    const uint8_t w = widths[i];
    switch (p.kind) {
      case Piece::kByte: l.kind[at] = kLiteral, l.literal[at] = p.byte; break;
      case Piece::kMeridiem: l.kind[at] = l.kind[at + 1] = kApart, l.meridiem_at = static_cast<int8_t>(a); break;
      case Piece::kOffset:
        l.kind[at] = kApart, l.sign_at = static_cast<int8_t>(a);
        digits(at + 1, w - 1);
        set_slot(l, kOffsetHour, a + 1, a + 2, 0, 23);
        if (w == 6) l.kind[at + 3] = kLiteral, l.literal[at + 3] = ':';
        set_slot(l, kOffsetMinute, a + w - 2, a + w - 1, 0, 59);
        break;
      case Piece::kMonthName:
      case Piece::kWeekdayName:
        // At three letters a full name must not be followed by letters, which
        // the parser would read on as the rest of the name.
        if (p.full && w == 3 && i + 1 < pieces.size() && may_start_with_letter(pieces[i + 1])) return false;
        for (size_t k = at; k < at + w; ++k) l.kind[k] = kApart;
        // (A layout is at least 7 bytes long: a name that ends it starts at 4 or later.)
        if (p.kind == Piece::kMonthName) {
          l.month_name_at = static_cast<int8_t>(a), l.month_name_width = w, l.month_name_last = at + 4 > l.n;
        } else {
          l.weekday_at = static_cast<int8_t>(a), l.weekday_width = w, l.weekday_last = at + 4 > l.n;
        }
        break;
      case Piece::kNumber:
        digits(at, w);
        switch (p.d) {
          case Directive::Year: set_slot(l, kYearHigh, a, a + 1, 0, 99), set_slot(l, kYearLow, a + 2, a + 3, 0, 99); break;
          case Directive::Year2: set_slot(l, kYearLow, a, a + 1, 0, 99); break;
          case Directive::Month: set_slot(l, kMonth, a, a + 1, 1, 12); break;
          case Directive::Day: set_slot(l, kDay, a, a + 1, 1, 31); break;
          case Directive::Hour24: set_slot(l, kHour, a, a + 1, 0, 23); break;
          case Directive::Hour12: set_slot(l, kHour, a, a + 1, 1, 12); break;
          case Directive::Minute: set_slot(l, kMinute, a, a + 1, 0, 59); break;
          // Second 60 is second 59 plus one second, as the parser reads it.
          case Directive::Second: set_slot(l, kSecond, a, a + 1, 0, 60); break;
          case Directive::Millis: set_slot(l, kMilliHigh, a, a + 1, 0, 99), set_slot(l, kMilliLow, kNone, a + 2, 0, 9); break;
          default: return false;
        }
        break;
    }
    at += w;
  }
  return true;
}

#if defined(VARNEL_X86_VECTORS)
// The lanes of the vector reader (see read_layout_shuffled).
void plan_vectors(PatternLayout& l) {
  const int n = l.n;
  l.vectors = n >= 8 && n <= 32;
  if (!l.vectors) return;
  PatternLayout::Lanes& t = l.lanes;
  // The text byte in lane k of vector v; -1 where vector b repeats a (n < 16).
  const auto position = [n](int v, int k) {
    if (v == 1) return n >= 16 ? n - 16 + k : -1;
    return n >= 16 || k < 8 ? k : n - 16 + k;
  };
  for (int v = 0; v < 2; ++v)
    for (int k = 0; k < 16; ++k) {
      const int at = position(v, k);
      const uint8_t kind = at < 0 ? uint8_t{kApart} : l.kind[at];
      t.tmpl[v][k] = static_cast<uint8_t>(kind == kLiteral ? l.literal[at] : kind == kDigit ? '0' : 0);
      t.most[v][k] = kind == kLiteral ? 0 : kind == kDigit ? 9 : 255;
    }
  for (int pv = 0; pv < 2; ++pv)
    for (int j = 0; j < 16; ++j) {
      const int s = pv * 8 + j / 2;
      const int at = s >= kSlots ? int{kNone} : (j % 2 == 0 ? l.tens[s] : l.units[s]);
      // From vector a where the byte is there, else from b.
      int8_t from_a = -1, from_b = -1;
      for (int k = 0; at != kNone && k < 16; ++k) {
        if (from_a < 0 && position(0, k) == at) from_a = static_cast<int8_t>(k);
        if (from_b < 0 && position(1, k) == at) from_b = static_cast<int8_t>(k);
      }
      if (from_a >= 0) from_b = -1;
      t.gather[pv][0][j] = from_a;
      t.gather[pv][1][j] = from_b;
      if (j % 2 == 0) {
        t.high[pv][j / 2] = s < kSlots ? l.high[s] : 0;
        t.low[pv][j / 2] = s < kSlots ? l.low[s] : 0;
      }
    }
}
#endif

// Every combination of the pieces' widths, in order.
template <class Fn>
void each_choice(const std::vector<std::vector<uint8_t>>& options, std::vector<uint8_t>& chosen, size_t i, Fn&& fn) {
  if (i == options.size()) {
    fn(chosen);
    return;
  }
  for (const uint8_t w : options[i]) {
    chosen[i] = w;
    each_choice(options, chosen, i + 1, fn);
  }
}

}  // namespace

PatternShapes PatternShapes::compile(const fmt::DirectiveList& items) {
  PatternShapes out;
  std::vector<Piece> pieces;
  PatternLayout base;
  if (!pieces_of(items, pieces, base)) return out;
  std::vector<std::vector<uint8_t>> options;
  size_t combinations = 1;
  for (const Piece& p : pieces) {
    options.push_back(widths_of(p));
    combinations *= options.back().size();
    if (combinations > 64) return out;  // names and offsets of many lengths: the general way
  }
  std::vector<uint8_t> chosen(pieces.size());
  each_choice(options, chosen, 0, [&](const std::vector<uint8_t>& widths) {
    PatternLayout l = base;
    if (!lay_out(pieces, widths, l)) return;
#if defined(VARNEL_X86_VECTORS)
    plan_vectors(l);
#endif
    out.layouts_.push_back(l);
  });
  std::stable_sort(out.layouts_.begin(), out.layouts_.end(),
                   [](const PatternLayout& a, const PatternLayout& b) { return a.n < b.n; });
  for (size_t k = 0; k < out.layouts_.size(); ++k) {
    Range& r = out.by_length_[out.layouts_[k].n];
    if (r.count++ == 0) r.first = static_cast<uint8_t>(k);
  }
  return out;
}

Shape PatternShapes::read(std::string_view text, int64_t& value) const {
  size_t count;
  const PatternLayout* l = first(text.size(), &count);
  for (; count > 0; --count, ++l) {
    const Shape s = read_layout(*l, text.data(), value);
    if (s != Shape::kOther) return s;
  }
  return Shape::kOther;
}

#if defined(VARNEL_X86_VECTORS)
Shape PatternShapes::read_shuffled(std::string_view text, int64_t& value) const {
  size_t count;
  const PatternLayout* l = first(text.size(), &count);
  for (; count > 0; --count, ++l) {
    const Shape s = l->vectors ? read_layout_shuffled(*l, text.data(), value) : read_layout(*l, text.data(), value);
    if (s != Shape::kOther) return s;
  }
  return Shape::kOther;
}
#endif

}  // namespace varnel::parse_detail
