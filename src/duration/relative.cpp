#include "duration/relative.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "time/clock.h"

namespace varnel {
namespace {

struct PhraseRow {
  double below;         // seconds; the first row with a bound greater than s applies
  std::string_view text;  // the whole phrase, or the word after the number
  double divisor;       // seconds per counted unit; 0 for a phrase without a number
};

constexpr double kNoBound = std::numeric_limits<double>::infinity();

constexpr PhraseRow kRows[] = {
    {45, "a few seconds", 0},
    {90, "a minute", 0},
    {2700, " minutes", 60},
    {5400, "an hour", 0},
    {79200, " hours", 3600},
    {129600, "a day", 0},
    {2246400, " days", 86400},
    {3888000, "a month", 0},
    {27648000, " months", 2592000},
    {47347200, "a year", 0},
    {kNoBound, " years", 31536000},
};

char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// The nearest integer to q >= 0, halves away from zero, saturated at the
// int64 maximum. q - trunc(q) is exact in doubles, so the half is never missed.
int64_t round_count(double q) {
  if (!(q < 9223372036854775808.0)) return std::numeric_limits<int64_t>::max();
  const int64_t whole = static_cast<int64_t>(q);
  return q - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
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
  const double s = static_cast<double>(magnitude) / 1000.0;
  const PhraseRow* row = kRows;
  while (!(s < row->below)) ++row;  // the last bound is infinite

  const bool future = !without_suffix && ms > 0;
  const bool past = !without_suffix && ms <= 0;
  char* p = out;
  if (future) p = put(p, "in ");
  if (row->divisor != 0) p = std::to_chars(p, out + kPhraseCapacity, round_count(s / row->divisor)).ptr;
  p = put(p, row->text);
  if (past) p = put(p, " ago");
  return static_cast<size_t>(p - out);
}

AsciiText relative_phrase(int64_t ms, bool without_suffix) {
  AsciiText text;
  text.size = static_cast<uint8_t>(write_relative_phrase(ms, without_suffix, text.data));
  return text;
}

AsciiText duration_humanize(const Duration& d, bool with_suffix) { return relative_phrase(d.ms, !with_suffix); }

Result<AsciiText> relative_from_time(const Time& self, const Time& other, bool without_suffix) {
  return phrase_of_difference(self.utc_ms, other.utc_ms, without_suffix);
}

Result<AsciiText> relative_to_time(const Time& self, const Time& other, bool without_suffix) {
  return phrase_of_difference(other.utc_ms, self.utc_ms, without_suffix);
}

Result<AsciiText> relative_from_now(const Time& self, bool without_suffix) {
  return phrase_of_difference(self.utc_ms, clock_now_ms(), without_suffix);
}

Result<AsciiText> relative_to_now(const Time& self, bool without_suffix) {
  return phrase_of_difference(clock_now_ms(), self.utc_ms, without_suffix);
}

}  // namespace varnel
