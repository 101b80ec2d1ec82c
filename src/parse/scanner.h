// A cursor over caller text, shared by the reader of ISO and naive text and
// the reader of token patterns. Every step moves forward or fails, so a match
// takes at most one pass over the text.
//
//   Scanner in(" 2024-1-5");
//   in.year(y) && in.literal('-') && in.number(1, 2, 1, 12, m)   // y 2024, m 1
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calendar/civil.h"
#include "core/time_error.h"
#include "core/wall_clock.h"
#include "text/trim.h"

namespace varnel {

class Scanner {
 public:
  explicit Scanner(std::string_view s, size_t from = 0) : s_(s), i_(from) {}

  bool at_end() const { return i_ == s_.size(); }
  // The byte at the cursor; 0 at the end.
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }

  // Any run of White_Space, possibly empty.
  void skip_space() {
    size_t n;
    while (i_ < s_.size() && may_start_space(s_[i_]) && (n = text::space_at(s_, i_)) != 0) i_ += n;
  }

  bool literal(char c) {
    if (i_ >= s_.size() || s_[i_] != c) return false;
    ++i_;
    return true;
  }

  // White space, then min..max digits (as many as there are, up to max), in lo..hi.
  bool number(int min_digits, int max_digits, int64_t lo, int64_t hi, int64_t& out) {
    skip_space();
    int64_t v = 0;
    int n = 0;
    while (n < max_digits && i_ < s_.size() && is_digit(s_[i_])) {
      v = v * 10 + (s_[i_] - '0');
      ++i_;
      ++n;
    }
    out = v;
    return n >= min_digits && v >= lo && v <= hi;
  }

  // Exactly n digits, no white space before them.
  bool digits(int n, int& out) {
    if (s_.size() - i_ < static_cast<size_t>(n)) return false;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      const char c = s_[i_ + static_cast<size_t>(k)];
      if (!is_digit(c)) return false;
      v = v * 10 + (c - '0');
    }
    i_ += static_cast<size_t>(n);
    out = v;
    return true;
  }

  // White space, then up to four digits, or a sign and any number of digits;
  // within the supported years.
  bool year(int64_t& out) {
    skip_space();
    if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) {
      const bool negative = s_[i_] == '-';
      ++i_;
      const size_t start = i_;
      int64_t v = 0;
      while (i_ < s_.size() && is_digit(s_[i_])) {
        // Past kMaxYear the value only needs to stay out of range, not exact.
        if (v <= kMaxYear + 1) v = v * 10 + (s_[i_] - '0');
        ++i_;
      }
      if (i_ == start) return false;
      out = negative ? -v : v;
      return year_in_range(out);
    }
    return number(1, 4, 0, 9999, out);
  }

  // The sign of an offset: "+", "-" or U+2212 MINUS SIGN; +1 or -1.
  bool offset_sign(int& sign) {
    if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) {
      sign = s_[i_] == '+' ? 1 : -1;
      ++i_;
      return true;
    }
    if (s_.substr(i_, 3) == "\xE2\x88\x92") {
      sign = -1;
      i_ += 3;
      return true;
    }
    return false;
  }

  // An English name: its first three letters, or (when `full` is allowed) the
  // whole name, in any letter case. Gives the index into the tables.
  template <size_t N>
  bool name(const std::string_view (&names)[N], const std::string_view (&abbrevs)[N], bool full, int64_t& out) {
    if (s_.size() - i_ < 3) return false;
    const std::string_view head = s_.substr(i_, 3);
    for (size_t k = 0; k < N; ++k) {
      if (!same_letters(head, abbrevs[k])) continue;
      i_ += 3;
      const std::string_view rest = names[k].substr(3);
      if (full && !rest.empty() && s_.size() - i_ >= rest.size() && same_letters(s_.substr(i_, rest.size()), rest))
        i_ += rest.size();
      out = static_cast<int64_t>(k);
      return true;
    }
    return false;
  }

  // "am" or "pm" in any letter case: 0 or 1.
  bool meridiem(int64_t& out) {
    if (s_.size() - i_ < 2 || text::ascii_lower(s_[i_ + 1]) != 'm') return false;
    const char c = text::ascii_lower(s_[i_]);
    if (c != 'a' && c != 'p') return false;
    i_ += 2;
    out = c == 'p';
    return true;
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // False for the bytes that cannot start a white-space character: the
  // printable ASCII characters, which is nearly every byte a reader meets.
  static bool may_start_space(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= ' ' || b >= 0x80;
  }

  static bool same_letters(std::string_view a, std::string_view b) {
    for (size_t k = 0; k < a.size(); ++k)
      if (text::ascii_lower(a[k]) != text::ascii_lower(b[k])) return false;
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
};

// The wall clock of a date and time read from text. Second 60 stands for
// second 59 plus one second, which the count of seconds gives by itself
// (23:59:60 is midnight of the next day); past the last supported day that
// is an overflow.
inline Result<WallMs> wall_of_text(const DateTime& read) {
  const WallMs wall = wall_of(read);
  if (!wall_in_range(wall)) return TimeError::overflow();
  return wall;
}

}  // namespace varnel
