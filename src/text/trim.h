// Small text helpers shared by every parser of caller text (zones, units,
// fields, locales): trimming by the Unicode White_Space property and ASCII-only
// lower-casing. Caller text is UTF-8 (the binding layer guarantees it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnel::text {

// Length in bytes of the White_Space character starting at s[i], or 0.
// White_Space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
inline size_t space_at(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  const size_t left = s.size() - i;
  if (c == 0xC2 && left >= 2 && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) return 2;
  if (c == 0xE1 && left >= 3 && b(i + 1) == 0x9A && b(i + 2) == 0x80) return 3;
  if (c == 0xE2 && left >= 3) {
    const unsigned char c1 = b(i + 1), c2 = b(i + 2);
    if (c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
    if (c1 == 0x81 && c2 == 0x9F) return 3;
  }
  if (c == 0xE3 && left >= 3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) return 3;
  return 0;
}

// Length of the White_Space character that ends s (at s.size()), or 0.
inline size_t space_before_end(std::string_view s) {
  for (size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    const size_t i = s.size() - len;
    // Only a lead byte can start a character.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    return space_at(s, i) == len ? len : 0;
  }
  return 0;
}

inline std::string_view trim(std::string_view s) {
  // The usual case: printable ASCII at both ends, which no White_Space
  // character starts or ends with.
  if (!s.empty()) {
    const auto printable = [](char c) { return static_cast<unsigned char>(c) - 0x21u < 0x5Eu; };
    if (printable(s.front()) && printable(s.back())) return s;
  }
  size_t n;
  while (!s.empty() && (n = space_at(s, 0)) != 0) s.remove_prefix(n);
  while (!s.empty() && (n = space_before_end(s)) != 0) s.remove_suffix(n);
  return s;
}

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares s, ASCII-lower-cased, with an already lower-case word.
constexpr bool equals_lower(std::string_view s, std::string_view lower_word) {
  if (s.size() != lower_word.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (ascii_lower(s[i]) != lower_word[i]) return false;
  return true;
}

}  // namespace varnel::text
