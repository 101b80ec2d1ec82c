// The five built-in locale packs and the lookup of a caller's locale text.
//
// A pack is a fixed set of ASCII words (accents are dropped: "fevrier",
// "Marz"); the packs are constants and a lookup hands out a pointer to one:
//   lookup_locale(" pt-BR ")  -> &kLocalePacks[4]
//   lookup_locale("en_US")    -> InvalidLocale carrying "en_US"
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/time_error.h"
#include "core/time_value.h"

namespace varnel {

struct LocalePack {
  std::string_view code;
  std::array<std::string_view, 12> month_names;        // January first
  std::array<std::string_view, 12> month_names_short;
  std::array<std::string_view, 7> weekday_names;        // Sunday first
  std::array<std::string_view, 7> weekday_names_short;
  std::string_view today_word;
  std::string_view tomorrow_word;
  std::string_view yesterday_word;
  std::string_view at_word;  // between a day and a time of day
  std::string_view am;
  std::string_view pm;
};

// In the order en, fr, es, de, pt.
extern const std::array<LocalePack, 5> kLocalePacks;

// Bounds on the length of any month or weekday name, and of any meridiem
// text, of any pack, in bytes.
inline constexpr size_t kMaxLocaleNameBytes = 16;
inline constexpr size_t kMaxMeridiemBytes = 2;

// None means "en". The text is trimmed of White_Space and lower-cased (ASCII
// only); its language subtag (up to the first "-") must name a pack. An empty
// text is "en". The error carries the trimmed text in the caller's case.
Result<const LocalePack*> lookup_locale(OptText locale);

// The pack codes in pack order.
std::vector<std::string> supported_locales();

}  // namespace varnel
