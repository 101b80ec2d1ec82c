#include "format/locale_render.h"

#include <algorithm>
#include <cstring>

#include "calendar/civil.h"
#include "text/digits.h"
#include "text/trim.h"
#include "text/shuffles.h"
#include "core/unreachable.h"

namespace varnel {
namespace {

// Room any single token needs: the longest pack word, or a 64-bit number with
// its sign, or an offset.
constexpr size_t kMaxTokenBytes = std::max<size_t>(kMaxLocaleNameBytes, 24);

// The longest text a token can give (a literal gives itself).
constexpr size_t max_token_bytes(LocaleToken k) {
  switch (k) {
    case LocaleToken::Year4:
      return 21;  // sign and 20 digits
    case LocaleToken::MonthName:
    case LocaleToken::MonthShort:
    case LocaleToken::WeekdayName:
    case LocaleToken::WeekdayShort:
      return kMaxLocaleNameBytes;
    case LocaleToken::MeridiemUpper:
    case LocaleToken::MeridiemLower:
      return kMaxMeridiemBytes;
    case LocaleToken::Millis3:
      return 3;
    case LocaleToken::OffsetCompact:
    case LocaleToken::OffsetColon:
      return 11;  // sign, up to 7 digits of hours, colon, minutes
    default:
      return 2;
  }
}

// Whether a token gives the same number of bytes for every reading of a year
// in 0..9999 (the meridiem texts are "AM" and "PM" in every pack).
constexpr bool fixed_token(LocaleToken k) {
  switch (k) {
    case LocaleToken::MonthName:
    case LocaleToken::MonthShort:
    case LocaleToken::WeekdayName:
    case LocaleToken::WeekdayShort:
    case LocaleToken::Month1:
    case LocaleToken::Day1:
    case LocaleToken::Hour1:
    case LocaleToken::Hour12_1:
    case LocaleToken::Minute1:
    case LocaleToken::Second1:
      return false;
    default:
      return true;
  }
}

// One step of the scan: a token, or a literal run of the pattern.
struct Scanned {
  LocaleToken kind;
  std::string_view literal;
  size_t next;  // position after the step
};

// Bytes that can start a token or a bracket literal; everything else is
// copied. They are all ASCII, so a multi-byte UTF-8 character is never split.
constexpr bool is_special(char c) {
  switch (c) {
    case '[': case 'Y': case 'M': case 'D': case 'd': case 'H': case 'h':
    case 'm': case 's': case 'S': case 'Z': case 'A': case 'a':
      return true;
    default:
      return false;
  }
}

Scanned scan(std::string_view p, size_t i) {
  const char c = p[i];
  // Length of the run of c at i, up to `most`.
  const auto run = [&](size_t most) {
    size_t n = 1;
    while (n < most && i + n < p.size() && p[i + n] == c) ++n;
    return n;
  };
  const auto token = [&](LocaleToken k, size_t len) { return Scanned{k, {}, i + len}; };
  const auto literal = [&](size_t begin, size_t end, size_t next) {
    return Scanned{LocaleToken::Literal, p.substr(begin, end - begin), next};
  };
  size_t n;
  switch (c) {
    case '[': {
      const size_t close = p.find(']', i + 1);
      if (close == std::string_view::npos) return literal(i + 1, p.size(), p.size());
      return literal(i + 1, close, close + 1);
    }
    case 'Y':
      n = run(4);
      if (n == 4) return token(LocaleToken::Year4, 4);
      if (n >= 2) return token(LocaleToken::Year2, 2);
      return literal(i, i + 1, i + 1);
    case 'M':
      n = run(4);
      return token(n == 4 ? LocaleToken::MonthName
                   : n == 3 ? LocaleToken::MonthShort
                   : n == 2 ? LocaleToken::Month2
                            : LocaleToken::Month1,
                   n);
    case 'D':
      n = run(2);
      return token(n == 2 ? LocaleToken::Day2 : LocaleToken::Day1, n);
    case 'd':
      n = run(4);
      if (n == 4) return token(LocaleToken::WeekdayName, 4);
      if (n == 3) return token(LocaleToken::WeekdayShort, 3);
      return literal(i, i + 1, i + 1);
    case 'H':
      n = run(2);
      return token(n == 2 ? LocaleToken::Hour2 : LocaleToken::Hour1, n);
    case 'h':
      n = run(2);
      return token(n == 2 ? LocaleToken::Hour12_2 : LocaleToken::Hour12_1, n);
    case 'm':
      n = run(2);
      return token(n == 2 ? LocaleToken::Minute2 : LocaleToken::Minute1, n);
    case 's':
      n = run(2);
      return token(n == 2 ? LocaleToken::Second2 : LocaleToken::Second1, n);
    case 'S':
      if (run(3) == 3) return token(LocaleToken::Millis3, 3);
      return literal(i, i + 1, i + 1);
    case 'Z':
      n = run(2);
      return token(n == 2 ? LocaleToken::OffsetCompact : LocaleToken::OffsetColon, n);
    case 'A':
      return token(LocaleToken::MeridiemUpper, 1);
    case 'a':
      return token(LocaleToken::MeridiemLower, 1);
    default: {
      size_t end = i + 1;
      while (end < p.size() && !is_special(p[end])) ++end;
      return literal(i, end, end);
    }
  }
}

using text::put_padded;
using text::put_two_digits;

// Calls piece(s) for each step of the pattern, in order.
template <class Piece>
void scan_all(std::string_view pattern, Piece piece) {
  for (size_t i = 0; i < pattern.size();) {
    const Scanned s = scan(pattern, i);
    piece(s);
    i = s.next;
  }
}

// 0..99 without a leading zero.
char* put_short(char* p, int v) {
  if (v >= 10) *p++ = static_cast<char>('0' + v / 10);
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}

// Zero-padded to four characters, a minus sign counting as one: "0999", "-001"
// (the locale token language's own form; ISO texts write "-0001"). Years
// 0..9999 are written in line; others here.
[[gnu::noinline]] char* put_year4_wide(char* p, int64_t y) {
  if (y < 0) {
    *p++ = '-';
    return put_padded(p, 0 - static_cast<uint64_t>(y), 3);
  }
  return put_padded(p, static_cast<uint64_t>(y), 4);
}

char* put_text(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// "+0530" or "+05:30"; the offset is truncated toward zero to whole minutes.
char* put_offset(char* p, int32_t offset_s, bool colon) {
  const int32_t minutes = offset_s / 60;
  *p++ = minutes < 0 ? '-' : '+';
  const uint32_t a = static_cast<uint32_t>(minutes < 0 ? -minutes : minutes);
  p = put_padded(p, a / 60, 2);
  if (colon) *p++ = ':';
  return put_two_digits(p, static_cast<int>(a % 60));
}

[[gnu::always_inline]] inline char* emit(LocaleToken k, const LocaleFields& f, const LocalePack& pack, char* p) {
  switch (k) {
    case LocaleToken::Literal:
      return p;
    case LocaleToken::Year4:
      if (static_cast<uint64_t>(f.year) <= 9999) [[likely]] {
        const unsigned u = static_cast<unsigned>(f.year);
        return put_two_digits(put_two_digits(p, static_cast<int>(u / 100)), static_cast<int>(u % 100));
      }
      return put_year4_wide(p, f.year);
    case LocaleToken::Year2:
      return put_two_digits(p, static_cast<int>(floor_mod(f.year, 100)));
    case LocaleToken::MonthName:
      return put_text(p, pack.month_names[f.month - 1]);
    case LocaleToken::MonthShort:
      return put_text(p, pack.month_names_short[f.month - 1]);
    case LocaleToken::Month2:
      return put_two_digits(p, f.month);
    case LocaleToken::Month1:
      return put_short(p, f.month);
    case LocaleToken::Day2:
      return put_two_digits(p, f.day);
    case LocaleToken::Day1:
      return put_short(p, f.day);
    case LocaleToken::WeekdayName:
      return put_text(p, pack.weekday_names[f.weekday]);
    case LocaleToken::WeekdayShort:
      return put_text(p, pack.weekday_names_short[f.weekday]);
    case LocaleToken::Hour2:
      return put_two_digits(p, f.hour);
    case LocaleToken::Hour1:
      return put_short(p, f.hour);
    case LocaleToken::Hour12_2:
      return put_two_digits(p, f.hour % 12 == 0 ? 12 : f.hour % 12);
    case LocaleToken::Hour12_1:
      return put_short(p, f.hour % 12 == 0 ? 12 : f.hour % 12);
    case LocaleToken::Minute2:
      return put_two_digits(p, f.minute);
    case LocaleToken::Minute1:
      return put_short(p, f.minute);
    case LocaleToken::Second2:
      return put_two_digits(p, f.second);
    case LocaleToken::Second1:
      return put_short(p, f.second);
    case LocaleToken::Millis3:
      *p++ = static_cast<char>('0' + f.ms / 100);
      return put_two_digits(p, f.ms % 100);
    case LocaleToken::OffsetCompact:
      return put_offset(p, f.offset_s, false);
    case LocaleToken::OffsetColon:
      return put_offset(p, f.offset_s, true);
    case LocaleToken::MeridiemUpper:
      return put_text(p, f.hour < 12 ? pack.am : pack.pm);
    case LocaleToken::MeridiemLower: {
      const std::string_view s = f.hour < 12 ? pack.am : pack.pm;
      for (char c : s) *p++ = text::ascii_lower(c);
      return p;
    }
  }
  unreachable();  // every token is a case above
}

// Writes the rendering of a pattern read from its text into out, which has
// room for it, and returns its length.
[[gnu::noinline]] size_t render_from_text(std::string_view pattern, const LocaleFields& f, const LocalePack& pack,
                                          char* out) {
  char* p = out;
  scan_all(pattern, [&](const Scanned& s) {
    p = s.kind == LocaleToken::Literal ? put_text(p, s.literal) : emit(s.kind, f, pack, p);
  });
  return static_cast<size_t>(p - out);
}

}  // namespace

LocaleFields locale_fields(const LocalReading& r) {
  const DateTime& d = r.local;
  return {d.year, d.month, d.day, weekday_from_days(d.days()), d.hour, d.minute, d.second, d.ms, r.offsets.total()};
}

LocaleFields LocaleFieldReader::read(const WallReading& r) {
  const int64_t days = r.wall.days();
  const uint32_t ms_of_day = r.wall.ms_of_day();
  if (days != days_) {
    days_ = days;
    date_ = civil_from_days(days);
    weekday_ = weekday_from_days(days);
  }
  const int sod = static_cast<int>(ms_of_day / kMsPerSecond);
  return {date_.year, date_.month, date_.day, weekday_, sod / 3600, sod / 60 % 60, sod % 60,
          static_cast<int>(ms_of_day % kMsPerSecond), r.offsets.total()};
}

std::string render_locale_pattern(const LocalReading& reading, std::string_view pattern, const LocalePack& pack) {
  const LocaleFields f = locale_fields(reading);
  std::string out;
  out.reserve(pattern.size() + 16);
  char buf[kMaxTokenBytes];
  scan_all(pattern, [&](const Scanned& s) {
    if (s.kind == LocaleToken::Literal)
      out.append(s.literal);
    else
      out.append(buf, static_cast<size_t>(emit(s.kind, f, pack, buf) - buf));
  });
  return out;
}

void LocalePattern::add_to_template(LocaleToken kind, std::string_view literal) {
  if (!digits_only_) return;
  const auto slot = [&](DigitSource source, size_t width) {
    if (slot_count_ == kMaxSlots || template_size_ + width > kMaxTemplate) return void(digits_only_ = false);
    slots_[slot_count_++] = {template_size_, source};
    template_size_ = static_cast<uint8_t>(template_size_ + width);
  };
  switch (kind) {
    case LocaleToken::Literal:
      if (template_size_ + literal.size() > kMaxTemplate) return void(digits_only_ = false);
      std::memcpy(template_ + template_size_, literal.data(), literal.size());
      template_size_ = static_cast<uint8_t>(template_size_ + literal.size());
      return;
    case LocaleToken::Year4: slot(kYearHigh, 2); return slot(kYearLow, 2);
    case LocaleToken::Year2: return slot(kYearLow, 2);
    case LocaleToken::Month2: return slot(kMonth, 2);
    case LocaleToken::Day2: return slot(kDay, 2);
    case LocaleToken::Hour2: return slot(kHour, 2);
    case LocaleToken::Hour12_2: return slot(kHour12, 2);
    case LocaleToken::Minute2: return slot(kMinute, 2);
    case LocaleToken::Second2: return slot(kSecond, 2);
    // Three digits as two overlapping pairs, written in order: ms / 10 at the
    // first two places, then ms % 100 at the last two ("04", then "42": "042").
    case LocaleToken::Millis3: slot(kMsTens, 1); return slot(kMsLow, 2);
    default: digits_only_ = false;
  }
}

LocalePattern::PairValues LocalePattern::pair_values(const LocaleFields& f) {
  const unsigned year = static_cast<unsigned>(f.year), ms = static_cast<unsigned>(f.ms);
  const int hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
  return {{static_cast<uint16_t>(year / 100), static_cast<uint16_t>(year % 100), static_cast<uint16_t>(f.month),
           static_cast<uint16_t>(f.day), static_cast<uint16_t>(f.hour), static_cast<uint16_t>(hour12),
           static_cast<uint16_t>(f.minute), static_cast<uint16_t>(f.second), static_cast<uint16_t>(ms / 10),
           static_cast<uint16_t>(ms % 100)}};
}

void LocalePattern::prepare_shuffles() {
#if defined(VARNEL_X86_VECTORS)
  if (!digits_only_ || template_size_ > kShuffledTemplate || !has_shuffles()) return;
  std::memset(from_first_, 0x80, sizeof from_first_);
  std::memset(from_second_, 0x80, sizeof from_second_);
  // In the order render_template writes them, a later pair over an earlier one.
  // Sources 0-7 are the first vector's lanes, 8 and 9 the second's.
  for (size_t k = 0; k < slot_count_; ++k) {
    const size_t source = slots_[k].source, lane = source % 8;
    uint8_t* const from = source < 8 ? from_first_ : from_second_;
    uint8_t* const other = source < 8 ? from_second_ : from_first_;
    for (size_t c = 0; c < 2; ++c) {
      from[slots_[k].at + c] = static_cast<uint8_t>(2 * lane + c);
      other[slots_[k].at + c] = 0x80;
    }
  }
  by_shuffles_ = true;
#endif
}

#if defined(VARNEL_X86_VECTORS)
namespace {
// Sixteen-bit numbers of 0-99 as their two ASCII digits, tens first.
VARNEL_SHUFFLES [[gnu::always_inline]] inline __m128i digit_pairs(__m128i v) {
  const __m128i tens = _mm_mulhi_epu16(v, _mm_set1_epi16(6554));  // v / 10 for v < 16384
  const __m128i ones = _mm_sub_epi16(v, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
  return _mm_add_epi16(_mm_or_si128(tens, _mm_slli_epi16(ones, 8)), _mm_set1_epi16(0x3030));
}
}  // namespace

VARNEL_SHUFFLES size_t LocalePattern::render_template_shuffled(const LocaleFields& f, char* out) const {
  const PairValues p = pair_values(f);
  const __m128i first =
      digit_pairs(_mm_setr_epi16(p.of[0], p.of[1], p.of[2], p.of[3], p.of[4], p.of[5], p.of[6], p.of[7]));
  const __m128i second = digit_pairs(_mm_setr_epi16(p.of[8], p.of[9], 0, 0, 0, 0, 0, 0));
  for (size_t at = 0; at < kShuffledTemplate; at += 16) {
    const auto at_of = [at](const auto& bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)); };
    const __m128i digits =
        _mm_or_si128(_mm_shuffle_epi8(first, at_of(from_first_)), _mm_shuffle_epi8(second, at_of(from_second_)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_or_si128(digits, at_of(template_)));
  }
  return template_size_;
}
#else
size_t LocalePattern::render_template_shuffled(const LocaleFields& f, char* out) const {
  return render_template(f, out);
}
#endif

size_t LocalePattern::render_template(const LocaleFields& f, char* out) const {
  const PairValues p = pair_values(f);
  std::memcpy(out, template_, kMaxTemplate);  // the room the constructor asked for
  for (size_t k = 0; k < slot_count_; ++k) put_two_digits(out + slots_[k].at, p.of[slots_[k].source]);
  return template_size_;
}

LocalePattern::LocalePattern(std::string_view pattern) : text_(pattern) {
  steps_.reserve(std::min(pattern.size(), kMaxSteps));
  scan_all(pattern, [&](const Scanned& s) {
    max_bytes_ += s.kind == LocaleToken::Literal ? s.literal.size() : max_token_bytes(s.kind);
    fixed_ = fixed_ && fixed_token(s.kind);
    add_to_template(s.kind, s.literal);
    if (from_text_) return;
    // A separator such as "-" or ":" rides on the token after it: one step less per rendering.
    if (s.kind != LocaleToken::Literal && !steps_.empty() && steps_.back().kind == LocaleToken::Literal &&
        steps_.back().literal.size() == 1 && steps_.back().literal[0] != 0) {
      steps_.back() = {s.kind, steps_.back().literal[0], {}};
      return;
    }
    if (steps_.size() == kMaxSteps) {
      from_text_ = true;
      std::vector<Step>().swap(steps_);
      return;
    }
    steps_.push_back({s.kind, 0, s.literal});
  });
  for (char c : pattern) ascii_ = ascii_ && static_cast<unsigned char>(c) < 0x80;
  // The template is copied whole: every output buffer has room for it.
  if (digits_only_) max_bytes_ = std::max(max_bytes_, kMaxTemplate);
  prepare_shuffles();
}

size_t LocalePattern::render(const LocaleFields& f, const LocalePack& pack, char* out) const {
  if (digits_only_ && static_cast<uint64_t>(f.year) <= 9999) [[likely]]
    return by_shuffles_ ? render_template_shuffled(f, out) : render_template(f, out);
  if (from_text_) [[unlikely]]
    return render_from_text(text_, f, pack, out);
  char* p = out;
  for (const Step& s : steps_) {
    if (s.lead != 0) *p++ = s.lead;
    if (s.kind == LocaleToken::Literal) {
      if (s.literal.size() == 1) {  // the usual separator
        *p++ = s.literal[0];
      } else {
        std::memcpy(p, s.literal.data(), s.literal.size());
        p += s.literal.size();
      }
    } else {
      p = emit(s.kind, f, pack, p);
    }
  }
  return static_cast<size_t>(p - out);
}

}  // namespace varnel
