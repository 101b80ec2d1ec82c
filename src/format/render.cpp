#include "format/render.h"

#include <cstring>

#include "calendar/weeks.h"
#include "tokens/english_names.h"
#include "format/strftime.h"
#include "core/time_error.h"
#include "core/unreachable.h"
#include "text/digits.h"

namespace varnel {
namespace fmt {
namespace {

using text::put_iso_year;
using text::put_padded;
using text::put_two_digits;

// Output of one item is at most this long ("September", "+262142", "-05:00").
constexpr size_t kMaxItemOutput = 16;
// Names are copied as whole padded blocks of this size, so one directive may
// write up to this many bytes past its own end (later output overwrites them).
constexpr size_t kNameBlock = 16;
// Room kept free before each item of a pattern whose output is not bounded in
// advance: a padded name block, or the longest item plus a run's leftover letters.
constexpr size_t kItemRoom = kNameBlock;
static_assert(kItemRoom >= kMaxItemOutput);

// English names, each padded to a whole block so that one fixed-size copy
// writes it; the caller moves on by `size` only.
struct PaddedName {
  char text[kNameBlock];
  uint8_t size;
};

template <size_t N>
struct PaddedNames {
  PaddedName at[N];
};

template <size_t N>
constexpr PaddedNames<N> pad_names(const std::string_view (&names)[N]) {
  PaddedNames<N> out{};
  for (size_t i = 0; i < N; ++i) {
    for (size_t k = 0; k < names[i].size(); ++k) out.at[i].text[k] = names[i][k];
    out.at[i].size = static_cast<uint8_t>(names[i].size());
  }
  return out;
}

constexpr auto kMonthNames = pad_names(english::kMonthNames);
constexpr auto kMonthAbbrevs = pad_names(english::kMonthAbbrevs);
constexpr auto kWeekdayNames = pad_names(english::kWeekdayNames);
constexpr auto kWeekdayAbbrevs = pad_names(english::kWeekdayAbbrevs);

char* put_name(char* p, const PaddedName& name) {
  std::memcpy(p, name.text, kNameBlock);
  return p + name.size;
}

// The offset rounded to the whole minute, halves away from zero; the sign
// follows the unrounded offset ("+" for zero).
char* put_offset(char* p, int32_t total_s, bool colon) {
  *p++ = total_s < 0 ? '-' : '+';
  const int64_t abs_s = total_s < 0 ? -static_cast<int64_t>(total_s) : total_s;
  const int64_t minutes = (abs_s + 30) / 60;
  p = put_padded(p, static_cast<uint64_t>(minutes / 60), 2);
  if (colon) *p++ = ':';
  return put_two_digits(p, static_cast<int>(minutes % 60));
}

// The offset as Python's datetime writes it for %z and %:z: hours and minutes,
// and seconds only where there are some ("-04:56:02"); "+" for zero.
char* put_exact_offset(char* p, int32_t total_s, bool colon) {
  *p++ = total_s < 0 ? '-' : '+';
  const uint32_t abs_s = total_s < 0 ? 0u - static_cast<uint32_t>(total_s) : static_cast<uint32_t>(total_s);
  p = put_padded(p, abs_s / 3600, 2);
  if (colon) *p++ = ':';
  p = put_two_digits(p, abs_s / 60 % 60);
  if (abs_s % 60 == 0) return p;
  if (colon) *p++ = ':';
  return put_two_digits(p, abs_s % 60);
}

// Week of the year whose days before the first `first_weekday` (0 = Sunday,
// 1 = Monday) are week 0, as strftime's %U and %W count.
char* put_week_from(char* p, const DateTime& t, int first_weekday) {
  const int64_t day0 = day_of_year_at(t.days(), t.year) - 1;
  const int64_t days_after_first = (weekday_from_days(t.days()) - first_weekday + 7) % 7;
  return put_two_digits(p, static_cast<uint32_t>((day0 + 7 - days_after_first) / 7));
}

// Writes one directive and returns the end of its output. Weekdays and the
// day of the year come from the day count, formed only when one is asked for.
[[gnu::always_inline]] inline char* put_directive(Directive d, const LocalReading& reading, char* p) {
  const DateTime& t = reading.local;
  switch (d) {
    case Directive::Literal:
    case Directive::Blank: return p;  // written by the caller
    case Directive::Year: return put_iso_year(p, t.year);
    case Directive::Year2: return put_two_digits(p, static_cast<int>(floor_mod(t.year, 100)));
    case Directive::MonthName: return put_name(p, kMonthNames.at[t.month - 1]);
    case Directive::MonthAbbrev: return put_name(p, kMonthAbbrevs.at[t.month - 1]);
    case Directive::Month: return put_two_digits(p, t.month);
    case Directive::Day: return put_two_digits(p, t.day);
    case Directive::DaySpace:
      *p++ = t.day < 10 ? ' ' : static_cast<char>('0' + t.day / 10);
      *p++ = static_cast<char>('0' + t.day % 10);
      return p;
    case Directive::Hour24: return put_two_digits(p, t.hour);
    case Directive::Hour12: return put_two_digits(p, t.hour % 12 == 0 ? 12 : t.hour % 12);
    case Directive::Minute: return put_two_digits(p, t.minute);
    case Directive::Second: return put_two_digits(p, t.second);
    case Directive::Millis:
      *p++ = static_cast<char>('0' + t.ms / 100);
      return put_two_digits(p, t.ms % 100);
    case Directive::WeekdayName: return put_name(p, kWeekdayNames.at[weekday_from_days(t.days())]);
    case Directive::WeekdayAbbrev: return put_name(p, kWeekdayAbbrevs.at[weekday_from_days(t.days())]);
    case Directive::Offset: return put_offset(p, reading.offsets.total(), false);
    case Directive::OffsetColon: return put_offset(p, reading.offsets.total(), true);
    case Directive::MeridiemUpper: std::memcpy(p, t.hour < 12 ? "AM" : "PM", 2); return p + 2;
    case Directive::MeridiemLower: std::memcpy(p, t.hour < 12 ? "am" : "pm", 2); return p + 2;
    case Directive::DayOfYear:
      return put_padded(p, static_cast<uint64_t>(t.days() - days_from_civil(t.year, 1, 1) + 1), 3);
    case Directive::IsoWeekday: {
      const int wd = weekday_from_days(t.days());
      *p++ = static_cast<char>('0' + (wd == 0 ? 7 : wd));
      return p;
    }
    case Directive::Weekday: *p++ = static_cast<char>('0' + weekday_from_days(t.days())); return p;
    case Directive::Micros:
      *p++ = static_cast<char>('0' + t.ms / 100);
      p = put_two_digits(p, t.ms % 100);
      std::memcpy(p, "000", 3);
      return p + 3;
    case Directive::OffsetExact: return put_exact_offset(p, reading.offsets.total(), false);
    case Directive::OffsetExactColon: return put_exact_offset(p, reading.offsets.total(), true);
    case Directive::IsoYear: return put_iso_year(p, iso_week_date(t.days(), t.year).year);
    case Directive::IsoWeek: return put_two_digits(p, static_cast<uint32_t>(iso_week_date(t.days(), t.year).week));
    case Directive::SundayWeek: return put_week_from(p, t, 0);
    case Directive::MondayWeek: return put_week_from(p, t, 1);
  }
  unreachable();  // every directive is a case above
}

// What a pattern byte starts, for the renderer: plain text, or a run of a
// token letter. A run that is exactly one token (the common case: "YYYY",
// "MM"; a lone "D" is not one) maps straight to its directive; any other run
// goes through the greedy split, put_run.
struct alignas(4) ByteRule {
  Directive exact[4] = {};  // the run of 1..4 letters that is one whole token; Literal: none

  // A token letter has at least one whole token, so the four bytes are not all zero.
  bool token() const {
    uint32_t word;
    std::memcpy(&word, exact, sizeof word);
    return word != 0;
  }
};
static_assert(static_cast<int>(Directive::Literal) == 0);

struct ByteRules {
  ByteRule at[256];
  bool fits = true;  // tokens have 1..4 letters, and each letter's rows come longest first
};

constexpr ByteRules make_byte_rules() {
  ByteRules t{};
  for (unsigned c = 0; c < 256; ++c) {
    const ByteClass bc = kPatternBytes.at[c];
    size_t previous = 5;
    for (uint8_t r = bc.first_row; r < bc.first_row + bc.rows; ++r) {
      const size_t len = kTokenRows[r].token.size();
      if (len == 0 || len >= previous || kTokenRows[r].d == Directive::Literal) t.fits = false;
      else t.at[c].exact[len - 1] = kTokenRows[r].d;
      previous = len;
    }
  }
  return t;
}

inline constexpr ByteRules kByteRules = make_byte_rules();
static_assert(kByteRules.fits);

// Where rendered bytes go: the inline bytes of `text`, and its heap string
// once they run short.
struct Sink {
  InlineText& text;
  char* room_end;  // past this, an item may not fit: move on to the heap

  // Moves what is written so far to the heap string and starts over.
  [[gnu::noinline]] char* spill(char* p) {
    text.heap.append(text.data, static_cast<size_t>(p - text.data));
    text.on_heap = true;
    return text.data;
  }
  char* room(char* p) { return p > room_end ? spill(p) : p; }
};

// A run of `run` letters `c` that is not one whole token, split as
// convert_pattern splits it: the letter's rows longest first, each as often as
// it fits, then the leftover letters as text.
[[gnu::noinline]] char* put_run(char c, size_t run, const LocalReading& reading, char* p, Sink& sink) {
  const ByteClass bc = kPatternBytes.at[static_cast<unsigned char>(c)];
  for (uint8_t r = bc.first_row; r < bc.first_row + bc.rows; ++r) {
    for (const size_t len = kTokenRows[r].token.size(); run >= len; run -= len)
      p = put_directive(kTokenRows[r].d, reading, sink.room(p));
  }
  p = sink.room(p);
  for (; run > 0; --run) *p++ = c;  // at most 3: shorter than the shortest row
  return p;
}

// Renders a pattern without a written "%" while reading it. Every byte of the
// caller's own text is then a Literal or Blank item, written as it is (white
// space included, byte by byte), and every token a table directive. The output
// goes to `text`: into its inline bytes while they last (always, when
// `kBounded`: the caller has checked that the whole output and a name block
// fit), then to its heap string.
template <bool kBounded>
void render_plain(std::string_view pattern, const LocalReading& reading, InlineText& text) {
  const char* const s = pattern.data();
  const size_t n = pattern.size();
  Sink sink{text, text.data + InlineText::kCapacity - kItemRoom};
  char* p = text.data;
  unsigned high = 0;  // the bits of the copied bytes: 0x80 set, not ASCII
  size_t i = 0;
  while (i < n) {
    if (!kBounded) p = sink.room(p);
    const char c = s[i];
    const ByteRule& rule = kByteRules.at[static_cast<unsigned char>(c)];
    if (!rule.token()) {
      *p++ = c;
      high |= static_cast<unsigned char>(c);
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < n && s[j] == c) ++j;
    const size_t run = j - i;
    i = j;
    if (run <= 4 && rule.exact[run - 1] != Directive::Literal) [[likely]]
      p = put_directive(rule.exact[run - 1], reading, p);
    else
      p = put_run(c, run, reading, p, sink);
  }
  if (text.on_heap) {
    text.heap.append(text.data, static_cast<size_t>(p - text.data));
    text.size = text.heap.size();
  } else {
    text.size = static_cast<size_t>(p - text.data);
  }
  text.ascii = high < 0x80;
}

// No pattern byte gives more than this many bytes of output ("Z" -> "+05:30").
constexpr size_t kMaxOutputPerPatternByte = 6;
// Patterns up to this long are rendered without checking for room.
constexpr size_t kBoundedPatternSize = (InlineText::kCapacity - kNameBlock) / kMaxOutputPerPatternByte;

// The output of a pattern without a written "%": one result object, filled in place.
Result<InlineText> format_plain(std::string_view pattern, const LocalReading& reading) {
  Result<InlineText> out(std::in_place);
  if (pattern.size() <= kBoundedPatternSize)
    render_plain<true>(pattern, reading, *out);
  else
    render_plain<false>(pattern, reading, *out);
  return out;
}

}  // namespace

void render(const DirectiveList& items, const LocalReading& reading, std::string& out) {
  char buf[512];
  char* p = buf;
  for (const Item& it : items) {
    if (static_cast<size_t>(buf + sizeof buf - p) < kItemRoom) {
      out.append(buf, static_cast<size_t>(p - buf));
      p = buf;
    }
    if (it.d == Directive::Literal || it.d == Directive::Blank)
      *p++ = it.ch;
    else
      p = put_directive(it.d, reading, p);
  }
  out.append(buf, static_cast<size_t>(p - buf));
}

}  // namespace fmt

namespace {

// The output of compiled directives.
Result<InlineText> render_text(const fmt::DirectiveList& items, const LocalReading& reading) {
  Result<InlineText> out(std::in_place);
  InlineText& text = *out;
  fmt::render(items, reading, text.heap);
  text.on_heap = true;
  text.ascii = false;  // the binding checks
  text.size = text.heap.size();
  return out;
}

}  // namespace

Result<InlineText> format_time(const Time& t, std::string_view pattern) {
  auto reading = local_reading(t);
  if (!reading) return reading.error();
  if (pattern.empty() || std::memchr(pattern.data(), '%', pattern.size()) == nullptr)
    return fmt::format_plain(pattern, *reading);
  fmt::DirectiveList items;
  const fmt::PatternFault fault = fmt::compile_pattern(pattern, items);
  if (fault.found) return TimeError::invalid_pattern(pattern, fault.directive, fault.unfinished);
  return render_text(items, *reading);
}

Result<InlineText> format_any(const Time& t, std::string_view text) {
  if (text.empty()) {
    Result<InlineText> out(std::in_place);
    out->heap = repr(t);
    out->size = out->heap.size();
    out->on_heap = true;
    return out;
  }
  if (std::memchr(text.data(), '%', text.size()) == nullptr) return format_time(t, text);
  auto reading = local_reading(t);
  if (!reading) return reading.error();
  fmt::DirectiveList items;
  const fmt::PatternFault fault = fmt::compile_strftime(text, items);
  if (fault.found) return TimeError::invalid_pattern(text, fault.directive, fault.unfinished);
  return render_text(items, *reading);
}

}  // namespace varnel
