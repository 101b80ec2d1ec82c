// The English token language shared by format() and parse_format().
//
// A token pattern such as "YYYY-MM-DD HH:mm" is rewritten into a strftime-style
// directive string ("%Y-%m-%d %H:%M") by seventeen ordered rows. Each row
// replaces every occurrence of its token in the text not yet converted, left to
// right and without overlap; converted text is never matched again. So within
// one letter the longer token wins and a long run is consumed from the left:
//   "YYYYY" -> "%YY"    "MMMMM" -> "%BM"    "[at] HH" -> "[%Pt] %H"
// (every "A"/"a" is a meridiem and every "Z" an offset, also inside words; there
// is no escape). A "%" written in the pattern is not escaped: it starts a
// directive of the directive string, so "%j" stays "%j" and "%A" becomes "%%p",
// the literal text "%p".
//
// The directive string is then read into a short list of directives
// (compile_pattern), which the renderer and the pattern parser walk. Besides the
// seventeen table directives the directive string may hold these, reachable
// through a written "%":
//   %%  a literal "%"               %j  day of the year, 001-366
//   %e  day of the month, space-padded ( 5)
//   %u  ISO weekday, 1 = Monday .. 7 = Sunday
//   %w  weekday, 0 = Sunday .. 6 = Saturday
//   %F  the same as %Y-%m-%d        %T  the same as %H:%M:%S
// Any other directive, or a "%" that ends the pattern, is an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/time_error.h"
#include "text/trim.h"

namespace varnel::fmt {

// One element of a compiled directive string.
enum class Directive : uint8_t {
  Literal,        // the byte `ch`: written as is; matched exactly
  Blank,          // a byte of a white-space character: written as is; matches any run of white space
  Year,           // %Y
  Year2,          // %y
  MonthName,      // %B
  MonthAbbrev,    // %b
  Month,          // %m
  Day,            // %d
  DaySpace,       // %e
  Hour24,         // %H
  Hour12,         // %I
  Minute,         // %M
  Second,         // %S
  Millis,         // %3f
  WeekdayName,    // %A
  WeekdayAbbrev,  // %a
  Offset,         // %z
  OffsetColon,    // %:z
  MeridiemUpper,  // %p
  MeridiemLower,  // %P
  DayOfYear,      // %j
  IsoWeekday,     // %u
  Weekday,        // %w
  // Only in strftime patterns (format/strftime.h), as Python's datetime renders them:
  Micros,             // %f: the millisecond as six digits of microseconds
  OffsetExact,        // %z: +HHMM, +HHMMSS where the offset has seconds
  OffsetExactColon,   // %:z: +HH:MM, +HH:MM:SS
  IsoYear,            // %G
  IsoWeek,            // %V
  SundayWeek,         // %U: weeks from Sunday, the days before the first Sunday in week 00
  MondayWeek,         // %W: the same from Monday
};

struct TokenRow {
  std::string_view token;
  std::string_view directive;
  Directive d;  // what the directive means when it is read as one
};

// The conversion table. The order is part of the behaviour.
inline constexpr TokenRow kTokenRows[17] = {
    {"YYYY", "%Y", Directive::Year},
    {"YY", "%y", Directive::Year2},
    {"MMMM", "%B", Directive::MonthName},
    {"MMM", "%b", Directive::MonthAbbrev},
    {"MM", "%m", Directive::Month},
    {"DD", "%d", Directive::Day},
    {"HH", "%H", Directive::Hour24},
    {"hh", "%I", Directive::Hour12},
    {"mm", "%M", Directive::Minute},
    {"ss", "%S", Directive::Second},
    {"SSS", "%3f", Directive::Millis},
    {"dddd", "%A", Directive::WeekdayName},
    {"ddd", "%a", Directive::WeekdayAbbrev},
    {"ZZ", "%z", Directive::Offset},
    {"Z", "%:z", Directive::OffsetColon},
    {"A", "%p", Directive::MeridiemUpper},
    {"a", "%P", Directive::MeridiemLower},
};

// What a byte of the pattern may start: plain text, a token (the rows whose
// token is made of this letter: consecutive in the table, longest first), or
// a white-space character.
struct ByteClass {
  uint8_t first_row = 0;
  uint8_t rows = 0;         // 0: not a token letter
  bool maybe_space = false;  // ASCII white space or the lead byte of a wider one
};

struct ByteTable {
  ByteClass at[256]{};
};

constexpr ByteTable make_byte_table() {
  ByteTable t{};
  for (uint8_t r = 0; r < 17; ++r) {
    const auto c = static_cast<unsigned char>(kTokenRows[r].token[0]);
    if (t.at[c].rows == 0) t.at[c].first_row = r;
    ++t.at[c].rows;
  }
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r', '\xC2', '\xE1', '\xE2', '\xE3'})
    t.at[c].maybe_space = true;
  return t;
}

inline constexpr ByteTable kPatternBytes = make_byte_table();

// Streams the directive string of `pattern` in order, as pieces:
//   sink.text(byte, source, blank)  a byte of the caller's own text, from
//       pattern[source]; `blank` when it belongs to a white-space character;
//   sink.row(row, source)           the directive of a table row put in for
//       the token at pattern[source].
// Both return false to stop early.
//
// Tokens are runs of one letter, and within a letter the rows come longest
// first, so the row-by-row rewriting equals one left-to-right pass that splits
// each run of a token letter greedily by the rows of that letter.
template <class Sink>
void convert_pattern(std::string_view pattern, Sink& sink) {
  const size_t n = pattern.size();
  size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(pattern[i]);
    const ByteClass bc = kPatternBytes.at[c];
    if (bc.rows == 0) {
      const size_t blank = bc.maybe_space ? text::space_at(pattern, i) : 0;
      if (blank != 0) {
        for (size_t k = 0; k < blank; ++k)
          if (!sink.text(pattern[i + k], i, true)) return;
        i += blank;
      } else {
        if (!sink.text(pattern[i], i, false)) return;
        ++i;
      }
      continue;
    }
    size_t run = 1;
    while (i + run < n && static_cast<unsigned char>(pattern[i + run]) == c) ++run;
    size_t pos = i;
    size_t left = run;
    for (uint8_t r = bc.first_row; r < bc.first_row + bc.rows; ++r) {
      const TokenRow& row = kTokenRows[r];
      while (left >= row.token.size()) {
        if (!sink.row(row, pos)) return;
        pos += row.token.size();
        left -= row.token.size();
      }
    }
    for (; left > 0; --left, ++pos)
      if (!sink.text(pattern[pos], pos, false)) return;
    i += run;
  }
}

struct Item {
  Directive d;
  char ch;  // the byte of Literal and Blank
};

// A list of items that lives on the stack for ordinary patterns and moves to
// the heap only for long ones.
class DirectiveList {
 public:
  DirectiveList() = default;
  DirectiveList(const DirectiveList&) = delete;
  DirectiveList& operator=(const DirectiveList&) = delete;

  void push(Item it) {
    if (size_ < kInline) [[likely]]
      inline_[size_++] = it;
    else
      push_to_heap(it);
  }
  size_t size() const { return size_; }
  const Item* begin() const { return size_ <= kInline ? inline_ : heap_.data(); }
  const Item* end() const { return begin() + size_; }

 private:
  void push_to_heap(Item it);

  static constexpr size_t kInline = 96;
  Item inline_[kInline];
  std::vector<Item> heap_;
  size_t size_ = 0;
};

// Length of the UTF-8 character whose lead byte is `c` (1 for a stray byte).
constexpr size_t utf8_length(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// Where a pattern holds a directive that is not accepted.
struct PatternFault {
  bool found = false;
  bool unfinished = false;       // the pattern ends inside the directive
  std::string_view directive{};  // the directive as written, a view of the pattern
};

// Converts `pattern` and reads the directive string into `out`. On a directive
// that is not accepted, stops and returns the fault.
PatternFault compile_pattern(std::string_view pattern, DirectiveList& out);

// The error of a pattern that holds a directive that is not accepted ("%q"),
// if it does: "Invalid format pattern: ..." (see TimeError::invalid_pattern).
std::optional<TimeError> pattern_fault(std::string_view pattern);

}  // namespace varnel::fmt
