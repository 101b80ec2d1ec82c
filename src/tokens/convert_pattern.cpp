/*
 * Reads the directive string that convert_pattern streams into a DirectiveList, with the Lexer
 * acting as its sink. A small state machine tracks a written "%" and the prefixes "%:" and "%3";
 * table rows skip it unless a "%" is pending. The first rejected directive stops the stream and is
 * kept as a PatternFault. finish() adds the case of a pattern ending inside a directive, and
 * pattern_fault turns a fault into a TimeError.
 */
#include "tokens/convert_pattern.h"

namespace varnel::fmt {
namespace {

// Reads the directive string byte by byte.
class Lexer {
 public:
  Lexer(std::string_view pattern, DirectiveList& out) : pattern_(pattern), out_(out) {}

  // A directive of the table: read whole, unless a written "%" before it
  // takes its first byte.
  bool row(const TokenRow& r, size_t source) {
    // With no pending "%", the row is pushed as one item. Otherwise its bytes go through text: for
    // "%A", the row "%p" meets the pending "%", so "%%" gives a literal '%' and 'p' a literal.
    if (state_ == State::Text) [[likely]]
      return put(r.d);
    for (char c : r.directive)
      if (!text(c, source, false)) return false;
    return true;
  }

  bool text(char c, size_t source, bool blank) {
    switch (state_) {
      case State::Text:
        if (c == '%') {
          // percent_at_ is where a fault's quote starts; it stays set through "%:" and "%3".
          state_ = State::Percent;
          percent_at_ = source;
        } else {
          out_.push({blank ? Directive::Blank : Directive::Literal, c});
        }
        return true;
      case State::Percent:
        state_ = State::Text;
        return directive(c, source);
      case State::PercentColon:
        state_ = State::Text;
        // Only "%:z" and "%3f" are accepted after these prefixes, so "%3x" fails quoting "%3x".
        if (c == 'z') return put(Directive::OffsetColon);
        return fail(source, c);
      case State::PercentThree:
        state_ = State::Text;
        if (c == 'f') return put(Directive::Millis);
        return fail(source, c);
    }
    return true;
  }

  // Called after the last byte.
  PatternFault finish() {
    // An earlier fault wins. Otherwise a pattern ending in "%", "%:" or "%3" quotes from that "%"
    // to the end, so "HH%" quotes "%".
    if (!fault_.found && state_ != State::Text) {
      fault_.found = true;
      fault_.unfinished = true;
      fault_.directive = pattern_.substr(percent_at_);
    }
    return fault_;
  }

 private:
  enum class State : uint8_t { Text, Percent, PercentColon, PercentThree };

  bool put(Directive d) {
    out_.push({d, 0});
    return true;
  }

  bool put_literal(char c) {
    out_.push({Directive::Literal, c});
    return true;
  }

  // The directive "%" + c.
  bool directive(char c, size_t source) {
    switch (c) {
      // "%%" closes the directive as a literal percent; it does not open a new one.
      case '%': return put_literal('%');
      case ':': state_ = State::PercentColon; return true;
      case '3': state_ = State::PercentThree; return true;
      case 'Y': return put(Directive::Year);
      case 'y': return put(Directive::Year2);
      case 'B': return put(Directive::MonthName);
      case 'b': return put(Directive::MonthAbbrev);
      case 'm': return put(Directive::Month);
      case 'd': return put(Directive::Day);
      case 'e': return put(Directive::DaySpace);
      case 'H': return put(Directive::Hour24);
      case 'I': return put(Directive::Hour12);
      case 'M': return put(Directive::Minute);
      case 'S': return put(Directive::Second);
      case 'A': return put(Directive::WeekdayName);
      case 'a': return put(Directive::WeekdayAbbrev);
      case 'z': return put(Directive::Offset);
      case 'p': return put(Directive::MeridiemUpper);
      case 'P': return put(Directive::MeridiemLower);
      case 'j': return put(Directive::DayOfYear);
      case 'u': return put(Directive::IsoWeekday);
      case 'w': return put(Directive::Weekday);
      case 'F':
        // Pushes five items; each put returns true, so returning only the last result loses
        // nothing.
        put(Directive::Year), put_literal('-'), put(Directive::Month), put_literal('-');
        return put(Directive::Day);
      case 'T':
        put(Directive::Hour24), put_literal(':'), put(Directive::Minute), put_literal(':');
        return put(Directive::Second);
      default: return fail(source, c);
    }
  }

  // The directive that starts at the written "%" and ends with the character
  // `c` (from pattern[source]) is not accepted: quote it as written, with that
  // character whole.
  bool fail(size_t source, char c) {
    fault_.found = true;
    // The end reaches past c's continuation bytes, so a multibyte character after "%" is quoted
    // whole: "%é" quotes all three bytes.
    const size_t end = source + utf8_length(static_cast<unsigned char>(c));
    fault_.directive = pattern_.substr(percent_at_, end - percent_at_);
    return false;
  }

  std::string_view pattern_;
  DirectiveList& out_;
  State state_ = State::Text;
  size_t percent_at_ = 0;
  PatternFault fault_;
};

}  // namespace

void DirectiveList::push_to_heap(Item it) {
  // On the first spill the 96 inline items are copied, so heap_ holds the whole list; begin()
  // switches to it once size_ exceeds kInline.
  if (heap_.empty()) heap_.assign(inline_, inline_ + kInline);
  heap_.push_back(it);
  ++size_;
}

PatternFault compile_pattern(std::string_view pattern, DirectiveList& out) {
  Lexer lexer(pattern, out);
  // The stream stops at the first fault, so out holds items only up to it. finish must run after
  // the last byte.
  convert_pattern(pattern, lexer);
  return lexer.finish();
}

std::optional<TimeError> pattern_fault(std::string_view pattern) {
  DirectiveList items;
  // The list is thrown away; it is built only to find the fault.
  const PatternFault fault = compile_pattern(pattern, items);
  if (fault.found) return TimeError::invalid_pattern(pattern, fault.directive, fault.unfinished);
  return std::nullopt;
}

}  // namespace varnel::fmt
