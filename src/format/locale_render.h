// The locale token language: renders a local reading through a pattern with
// the words of a locale pack.
//
//   "dddd D MMMM YYYY"  on 2024-03-05, fr   -> "mardi 5 mars 2024"
//   "hh:mm:ss.SSS a"    at 14:30:07.042     -> "02:30:07.042 pm"
//   "[Week] YYYY"                           -> "Week 2024"
//   "ZZ" / "Z" in Asia/Kolkata              -> "+0530" / "+05:30"
//
// Tokens (case-sensitive, the longest run of a letter wins): YYYY YY MMMM MMM
// MM M DD D dddd ddd HH H hh h mm m ss s SSS ZZ Z A a. Text in square brackets
// is copied without its brackets (an unclosed "[" copies the rest of the
// pattern); every other character is copied unchanged. Offsets are truncated
// to whole minutes toward zero. Rendering cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/civil.h"
#include "core/time_value.h"
#include "core/wall_clock.h"
#include "format/locale_packs.h"

namespace varnel {

// What the tokens read: the local date-time, its weekday (0 = Sunday) and the
// total UTC offset in seconds.
struct LocaleFields {
  int64_t year;
  int month, day, weekday, hour, minute, second, ms;
  int32_t offset_s;
};

LocaleFields locale_fields(const LocalReading& reading);

// The fields of a wall-clock reading. Remembers the date of the last day
// read, so a run of values on one day shares one calendar conversion.
class LocaleFieldReader {
 public:
  LocaleFields read(const WallReading& reading);

 private:
  int64_t days_ = INT64_MIN;
  CivilDate date_{};
  int weekday_ = 0;
};

std::string render_locale_pattern(const LocalReading& reading, std::string_view pattern, const LocalePack& pack);

enum class LocaleToken : uint8_t {
  Literal,
  Year4,
  Year2,
  MonthName,
  MonthShort,
  Month2,
  Month1,
  Day2,
  Day1,
  WeekdayName,
  WeekdayShort,
  Hour2,
  Hour1,
  Hour12_2,
  Hour12_1,
  Minute2,
  Minute1,
  Second2,
  Second1,
  Millis3,
  OffsetCompact,  // +0530
  OffsetColon,    // +05:30
  MeridiemUpper,
  MeridiemLower,
};

// A pattern split once into tokens and literal runs, for rendering many
// readings. Literals are views of the pattern text, which must outlive it.
//
// A step takes more room than the pattern bytes it stands for (a run of "A"
// would cost 24 bytes per byte), so only patterns of up to kMaxSteps steps
// are split; a longer one is rendered straight from its text, as
// render_locale_pattern does, and costs no memory beyond the output.
class LocalePattern {
 public:
  static constexpr size_t kMaxSteps = 512;

  explicit LocalePattern(std::string_view pattern);

  // No rendering is longer than this.
  size_t max_output_bytes() const { return max_bytes_; }
  // Every rendering is ASCII (true whenever the pattern is ASCII).
  bool ascii_output() const { return ascii_; }
  // Every reading of a year in 0..9999 renders to the same number of bytes:
  // no name and no unpadded number in the pattern.
  bool fixed_width() const { return fixed_; }

  // Writes the text into out (max_output_bytes() of room) and returns its length.
  size_t render(const LocaleFields& fields, const LocalePack& pack, char* out) const;

 private:
  struct Step {
    LocaleToken kind;
    char lead = 0;             // a one-byte literal just before a token, folded into its step; 0: none
    std::string_view literal;  // Literal only
  };
  // A pattern of zero-padded numbers and literal text alone, such as
  // "YYYY-MM-DD HH:mm:ss", writes the same bytes for every reading of a year
  // in 0..9999 but for its digits: it renders as a copy of a template with
  // the digits put in their places.
  enum DigitSource : uint8_t { kYearHigh, kYearLow, kMonth, kDay, kHour, kHour12, kMinute, kSecond, kMsTens, kMsLow };
  struct DigitSlot {
    uint8_t at;      // position in the output of the two digits
    uint8_t source;  // DigitSource
  };
  static constexpr size_t kMaxTemplate = 48;
  static constexpr size_t kMaxSlots = 16;
  bool digits_only_ = true;
  uint8_t template_size_ = 0;
  uint8_t slot_count_ = 0;
  char template_[kMaxTemplate] = {};
  DigitSlot slots_[kMaxSlots] = {};

  // The same by vectors where the processor has the byte shuffles and the
  // template is at most 32 bytes: the digit pairs are made in two vectors
  // at once (sources 0-7 and 8-9), and each output byte is taken from one of
  // them by a shuffle (0x80 in both masks: the template's own byte).
  static constexpr size_t kShuffledTemplate = 32;
  bool by_shuffles_ = false;
  uint8_t from_first_[kShuffledTemplate] = {};
  uint8_t from_second_[kShuffledTemplate] = {};

  // The two-digit numbers of a reading, by DigitSource.
  struct PairValues {
    uint16_t of[10];
  };
  static PairValues pair_values(const LocaleFields& f);

  void add_to_template(LocaleToken kind, std::string_view literal);
  void prepare_shuffles();
  size_t render_template(const LocaleFields& f, char* out) const;
  size_t render_template_shuffled(const LocaleFields& f, char* out) const;

  std::vector<Step> steps_;
  std::string_view text_;   // the pattern, rendered from its text when it has too many steps
  bool from_text_ = false;
  size_t max_bytes_ = 0;
  bool ascii_ = true;
  bool fixed_ = true;
};

}  // namespace varnel
