/*
 * Compiles a strftime-style pattern into a DirectiveList for rendering. Each byte other than "%"
 * becomes one Literal item. Each "%x" becomes one directive, and %F and %T become five items each.
 * A "%" at the end, or an unknown letter after "%", stops the compile with a fault that holds the
 * directive text.
 */
#include "format/strftime.h"

#include <initializer_list>

namespace varnel::fmt {
namespace {

// The directive "%" + c, or Literal for none; %F, %T and %% are spelled out by the caller.
constexpr Directive single_directive(char c) {
  // Letters not listed here, such as 'F', 'T', '%' and ':', give Literal, so the caller handles
  // them or refuses them.
  switch (c) {
    case 'a': return Directive::WeekdayAbbrev;
    case 'A': return Directive::WeekdayName;
    case 'b': return Directive::MonthAbbrev;
    case 'B': return Directive::MonthName;
    case 'd': return Directive::Day;
    case 'e': return Directive::DaySpace;
    case 'f': return Directive::Micros;
    case 'G': return Directive::IsoYear;
    case 'H': return Directive::Hour24;
    case 'I': return Directive::Hour12;
    case 'j': return Directive::DayOfYear;
    case 'm': return Directive::Month;
    case 'M': return Directive::Minute;
    case 'p': return Directive::MeridiemUpper;
    case 'S': return Directive::Second;
    case 'u': return Directive::IsoWeekday;
    case 'U': return Directive::SundayWeek;
    case 'V': return Directive::IsoWeek;
    case 'w': return Directive::Weekday;
    case 'W': return Directive::MondayWeek;
    case 'y': return Directive::Year2;
    case 'Y': return Directive::Year;
    case 'z': return Directive::OffsetExact;
    default: return Directive::Literal;
  }
}

void put_items(DirectiveList& out, std::initializer_list<Item> items) {
  for (const Item& it : items) out.push(it);
}

}  // namespace

// Items pushed before a fault stay in `out`, so on a fault the caller must drop the list.
PatternFault compile_strftime(std::string_view pattern, DirectiveList& out) {
  const size_t n = pattern.size();
  PatternFault fault;
  for (size_t i = 0; i < n; ++i) {
    const char c = pattern[i];
    if (c != '%') {
      // Bytes are copied one at a time, so a multibyte UTF-8 character becomes several Literal
      // items.
      out.push({Directive::Literal, c});
      continue;
    }
    const size_t start = i;
    // The directive's last character, whole.
    auto refuse = [&](size_t at) {
      fault.found = true;
      fault.unfinished = at >= n;
      const size_t end = at >= n ? n : at + utf8_length(static_cast<unsigned char>(pattern[at]));
      fault.directive = pattern.substr(start, end - start);
      return fault;
    };
    // For "ab%", i becomes 3 == n, giving an unfinished fault with directive "%".
    if (++i >= n) return refuse(i);
    const char d = pattern[i];
    const Directive single = single_directive(d);
    if (single != Directive::Literal) {
      out.push({single, 0});
    } else if (d == '%') {
      out.push({Directive::Literal, '%'});
    } else if (d == 'F') {
      put_items(out, {{Directive::Year, 0}, {Directive::Literal, '-'}, {Directive::Month, 0},
                      {Directive::Literal, '-'}, {Directive::Day, 0}});
    } else if (d == 'T') {
      put_items(out, {{Directive::Hour24, 0}, {Directive::Literal, ':'}, {Directive::Minute, 0},
                      {Directive::Literal, ':'}, {Directive::Second, 0}});
    } else if (d == ':') {
      // "%:" at the end is unfinished; "%:x" is refused as "%:x".
      if (++i >= n || pattern[i] != 'z') return refuse(i);
      out.push({Directive::OffsetExactColon, 0});
    } else {
      return refuse(i);
    }
  }
  // `fault.found` is still false here, which means every directive was known.
  return fault;
}

}  // namespace varnel::fmt
