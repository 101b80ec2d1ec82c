#include "ops/relative.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "calendar/clock.h"

namespace varnel {
namespace {

// The phrase table, by magnitude in milliseconds (see phrase_of): the first
// row whose bound is greater than the magnitude applies, and a counted row
// rounds magnitude / unit to the nearest integer, halves away from zero.
//
// The rows are defined on seconds as a double: s = magnitude / 1000.0, the
// first row with s < bound (in seconds), and the rounded quotient
// s / unit_seconds. Integers give exactly the same answers where they are used:
//   * Rows: every bound B is a whole number of seconds below 2^26. Rounding is
//     monotone and B is a double, so magnitude >= 1000 * B gives s >= B, and
//     magnitude <= 1000 * B - 1 gives s <= B - 0.001 rounded, below B since
//     doubles there are 2^-27 or closer. So s < B exactly when
//     magnitude < 1000 * B, at any magnitude.
//   * Counts below 2^50 ms: the exact quotient x = magnitude / (1000 * unit_s)
//     is either a half (then magnitude / 1000 is a whole number, every unit
//     being an even number of seconds, and both divisions are exact) or at
//     least 1 / (2000 * unit_s) from every half, as (2 * magnitude -
//     odd * 1000 * unit_s) / (2000 * unit_s) is a nonzero whole number of
//     those. Two correctly rounded divisions move x by at most
//     x * (2^-52 + 2^-106) < 1 / (4000 * unit_s), so the doubles stay between
//     the same two halves as x and round to the same count.
// From 2^50 ms only years are counted, and in doubles as defined: far enough
// out a millisecond next to a half reads as the half (9007201943999999 ms
// gives 285617 years where exact rounding gives 285616).
constexpr uint64_t kExactBelow = uint64_t{1} << 50;

constexpr uint64_t seconds(uint64_t n) { return n * 1000; }
constexpr uint64_t kMinute = seconds(60), kHour = 60 * kMinute, kDay = 24 * kHour;
constexpr uint64_t kMonth = 30 * kDay, kYear = 365 * kDay;

// The whole phrase, or the word after the number, padded so that it is copied
// in one fixed-size move.
struct Words {
  char text[16];
  uint8_t size;
};

template <size_t N>
constexpr Words words(const char (&text)[N]) {
  static_assert(N <= 16);
  Words w{};
  for (size_t i = 0; i + 1 < N; ++i) w.text[i] = text[i];
  w.size = static_cast<uint8_t>(N - 1);
  return w;
}

constexpr Words kFewSeconds = words("a few seconds"), kAMinute = words("a minute"), kMinutes = words(" minutes"),
                kAnHour = words("an hour"), kHours = words(" hours"), kADay = words("a day"),
                kDays = words(" days"), kAMonth = words("a month"), kMonths = words(" months"),
                kAYear = words("a year"), kYears = words(" years");

// "in ", a count of at most nine digits (2^63 ms is 292471209 years) and the
// padded words fit the buffer; so does " ago" after the words themselves.
static_assert(3 + 9 + sizeof(Words::text) <= kPhraseCapacity);

struct Phrase {
  const Words* words;
  uint64_t count;  // 0 for a phrase without a number (a counted row is never below 2)
};

template <uint64_t Unit>
constexpr uint64_t rounded_count(uint64_t magnitude) {
  return (magnitude + Unit / 2) / Unit;
}

char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// The nearest integer to q >= 0, halves away from zero, saturated at the
// int64 maximum. q - trunc(q) is exact in doubles, so the half is never missed.
uint64_t round_count(double q) {
  if (!(q < 9223372036854775808.0)) return std::numeric_limits<int64_t>::max();
  const uint64_t whole = static_cast<uint64_t>(q);
  return q - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

Phrase phrase_of(uint64_t magnitude) {
  if (magnitude < seconds(45)) return {&kFewSeconds, 0};
  if (magnitude < seconds(90)) return {&kAMinute, 0};
  if (magnitude < seconds(2700)) return {&kMinutes, rounded_count<kMinute>(magnitude)};
  if (magnitude < seconds(5400)) return {&kAnHour, 0};
  if (magnitude < seconds(79200)) return {&kHours, rounded_count<kHour>(magnitude)};
  if (magnitude < seconds(129600)) return {&kADay, 0};
  if (magnitude < seconds(2246400)) return {&kDays, rounded_count<kDay>(magnitude)};
  if (magnitude < seconds(3888000)) return {&kAMonth, 0};
  if (magnitude < seconds(27648000)) return {&kMonths, rounded_count<kMonth>(magnitude)};
  if (magnitude < seconds(47347200)) return {&kAYear, 0};
  if (magnitude < kExactBelow) [[likely]]
    return {&kYears, rounded_count<kYear>(magnitude)};
  return {&kYears, round_count(static_cast<double>(magnitude) / 1000.0 / 31536000.0)};
}

Result<AsciiText> phrase_of_difference(int64_t later, int64_t earlier, bool without_suffix) {
  int64_t ms;
  if (__builtin_sub_overflow(later, earlier, &ms)) return TimeError::overflow();
  return relative_phrase(ms, without_suffix);
}

}  // namespace

size_t write_relative_phrase(int64_t ms, bool without_suffix, char* out) {
  // The magnitude as unsigned, so the most negative count has magnitude 2^63.
  const uint64_t magnitude = ms < 0 ? uint64_t{0} - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
  const Phrase phrase = phrase_of(magnitude);

  const bool future = !without_suffix && ms > 0;
  const bool past = !without_suffix && ms <= 0;
  char* p = out;
  if (future) p = put(p, "in ");
  if (phrase.count != 0) p = std::to_chars(p, out + kPhraseCapacity, phrase.count).ptr;
  std::memcpy(p, phrase.words->text, sizeof phrase.words->text);
  p += phrase.words->size;
  if (past) p = put(p, " ago");
  return static_cast<size_t>(p - out);
}

AsciiText relative_phrase(int64_t ms, bool without_suffix) {
  AsciiText text;
  text.size = static_cast<uint8_t>(write_relative_phrase(ms, without_suffix, text.data));
  return text;
}

AsciiText humanize(const Duration& d, bool with_suffix) { return relative_phrase(d.ms, !with_suffix); }

Result<AsciiText> phrase_from_time(const Time& t, const Time& other, bool without_suffix) {
  return phrase_of_difference(t.utc_ms, other.utc_ms, without_suffix);
}

Result<AsciiText> phrase_to_time(const Time& t, const Time& other, bool without_suffix) {
  return phrase_of_difference(other.utc_ms, t.utc_ms, without_suffix);
}

Result<AsciiText> phrase_from_now(const Time& t, bool without_suffix) {
  return phrase_of_difference(t.utc_ms, clock_now_ms(), without_suffix);
}

Result<AsciiText> phrase_to_now(const Time& t, bool without_suffix) {
  return phrase_of_difference(clock_now_ms(), t.utc_ms, without_suffix);
}

}  // namespace varnel
