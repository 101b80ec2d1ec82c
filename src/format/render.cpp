#include "format/render.h"

#include <cstring>

#include "format/english_names.h"
#include "module/time_error.h"

namespace varnel {
namespace fmt {
namespace {

// Output of one item is at most this long ("September", "+262142", "-05:00").
constexpr size_t kMaxItemOutput = 16;

char* put2(char* p, int v) { return put_two_digits(p, static_cast<unsigned>(v)); }

char* put_text(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// Years 0..9999 in four digits; others with a sign and at least four digits.
char* put_year(char* p, int64_t year) {
  if (year >= 0 && year <= 9999) {
    const unsigned y = static_cast<unsigned>(year);
    return put2(put2(p, static_cast<int>(y / 100)), static_cast<int>(y % 100));
  }
  *p++ = year < 0 ? '-' : '+';
  return put_padded(p, year < 0 ? -year : year, 4);
}

// The offset rounded to the whole minute, halves away from zero; the sign
// follows the unrounded offset ("+" for zero).
char* put_offset(char* p, int32_t total_s, bool colon) {
  *p++ = total_s < 0 ? '-' : '+';
  const int64_t abs_s = total_s < 0 ? -static_cast<int64_t>(total_s) : total_s;
  const int64_t minutes = (abs_s + 30) / 60;
  p = put_padded(p, minutes / 60, 2);
  if (colon) *p++ = ':';
  return put2(p, static_cast<int>(minutes % 60));
}

// Writes one directive (or the byte of a Literal or Blank) and returns the end.
[[gnu::always_inline]] inline char* emit(Directive d, char ch, const LocalReading& reading, int64_t days, char* p) {
  const DateTime& t = reading.local;
  switch (d) {
    case Directive::Literal:
    case Directive::Blank: *p++ = ch; break;
    case Directive::Year: p = put_year(p, t.year); break;
    case Directive::Year2: p = put2(p, static_cast<int>(floor_mod(t.year, 100))); break;
    case Directive::MonthName: p = put_text(p, english::kMonthNames[t.month - 1]); break;
    case Directive::MonthAbbrev: p = put_text(p, english::kMonthAbbrevs[t.month - 1]); break;
    case Directive::Month: p = put2(p, t.month); break;
    case Directive::Day: p = put2(p, t.day); break;
    case Directive::DaySpace:
      *p++ = t.day < 10 ? ' ' : static_cast<char>('0' + t.day / 10);
      *p++ = static_cast<char>('0' + t.day % 10);
      break;
    case Directive::Hour24: p = put2(p, t.hour); break;
    case Directive::Hour12: p = put2(p, t.hour % 12 == 0 ? 12 : t.hour % 12); break;
    case Directive::Minute: p = put2(p, t.minute); break;
    case Directive::Second: p = put2(p, t.second); break;
    case Directive::Millis:
      *p++ = static_cast<char>('0' + t.ms / 100);
      p = put2(p, t.ms % 100);
      break;
    case Directive::WeekdayName: p = put_text(p, english::kWeekdayNames[weekday_from_days(days)]); break;
    case Directive::WeekdayAbbrev: p = put_text(p, english::kWeekdayAbbrevs[weekday_from_days(days)]); break;
    case Directive::Offset: p = put_offset(p, reading.offsets.total(), false); break;
    case Directive::OffsetColon: p = put_offset(p, reading.offsets.total(), true); break;
    case Directive::MeridiemUpper: p = put_text(p, t.hour < 12 ? "AM" : "PM"); break;
    case Directive::MeridiemLower: p = put_text(p, t.hour < 12 ? "am" : "pm"); break;
    case Directive::DayOfYear: p = put_padded(p, days - days_from_civil(t.year, 1, 1) + 1, 3); break;
    case Directive::IsoWeekday: {
      const int wd = weekday_from_days(days);
      *p++ = static_cast<char>('0' + (wd == 0 ? 7 : wd));
      break;
    }
    case Directive::Weekday: *p++ = static_cast<char>('0' + weekday_from_days(days)); break;
  }
  return p;
}

// Renders a pattern without a written "%" while reading it. Every byte of the
// caller's own text is then a Literal or Blank item, written as it is (white
// space included, byte by byte), and every token a table directive: a run of
// a token letter splits greedily by that letter's rows, longest first, and
// what is left over is literal text, as convert_pattern splits it.
// `high` collects the bits of the copied bytes (0x80 set: not ASCII).
char* render_direct(std::string_view pattern, const LocalReading& reading, char* p, unsigned& high) {
  const int64_t days = reading.local.days();
  const size_t n = pattern.size();
  size_t i = 0;
  unsigned bits = 0;
  while (i < n) {
    const char c = pattern[i];
    const detail::ByteClass bc = detail::kBytes.at[static_cast<unsigned char>(c)];
    if (bc.rows == 0) {
      *p++ = c;
      bits |= static_cast<unsigned char>(c);
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < n && pattern[i + run] == c) ++run;
    i += run;
    for (uint8_t r = bc.first_row; r < bc.first_row + bc.rows; ++r) {
      const size_t len = kTokenRows[r].token.size();
      for (; run >= len; run -= len) p = emit(kTokenRows[r].d, 0, reading, days, p);
    }
    for (; run > 0; --run) *p++ = c;
  }
  high = bits;
  return p;
}

// No pattern byte gives more than this many bytes of output ("Z" -> "+05:30").
constexpr size_t kMaxOutputPerPatternByte = 6;

}  // namespace

void render(const DirectiveList& items, const LocalReading& reading, std::string& out) {
  const int64_t days = reading.local.days();
  char buf[512];
  char* p = buf;
  for (const Item& it : items) {
    if (static_cast<size_t>(buf + sizeof buf - p) < kMaxItemOutput) {
      out.append(buf, static_cast<size_t>(p - buf));
      p = buf;
    }
    p = emit(it.d, it.ch, reading, days, p);
  }
  out.append(buf, static_cast<size_t>(p - buf));
}

}  // namespace fmt

Result<InlineText> format_time(const Time& t, std::string_view pattern) {
  auto reading = local_reading(t);
  if (!reading) return reading.error();
  if (pattern.size() * fmt::kMaxOutputPerPatternByte <= InlineText::kCapacity &&
      std::memchr(pattern.data(), '%', pattern.size()) == nullptr) {
    Result<InlineText> out(std::in_place);
    InlineText& text = *out;
    unsigned high;
    text.size = static_cast<size_t>(fmt::render_direct(pattern, *reading, text.data, high) - text.data);
    text.ascii = high < 0x80;
    return out;
  }
  fmt::DirectiveList items;
  const fmt::PatternFault fault = fmt::compile_pattern(pattern, items);
  if (fault.found) return TimeError::invalid_pattern(pattern, fault.directive, fault.unfinished);
  Result<InlineText> out(std::in_place);
  InlineText& text = *out;
  fmt::render(items, *reading, text.heap);
  text.on_heap = true;
  text.ascii = false;  // the binding checks
  text.size = text.heap.size();
  return out;
}

}  // namespace varnel
