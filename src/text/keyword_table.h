// Constant-time lookup of a short caller word (a unit or field name) in a
// fixed list of lower-case ASCII names, ignoring ASCII letter case.
//
// The table is built at compile time: each name (at most 16 bytes) is packed
// into two little-endian 64-bit words, and a multiplier is searched for that
// sends every name to its own slot of a table of at least twice as many slots as names. A lookup packs the
// caller's word the same way, lower-casing ASCII letters only, and compares
// the one slot it lands on in full, so the answer is exactly that of
// comparing the word with every name (text::equals_lower):
//
//   constexpr KeywordTable<TimeUnit, 29> kUnits({{"ms", TimeUnit::Millisecond}, ...});
//   kUnits.find("Month") -> TimeUnit::Month      kUnits.find("fortnight") -> nullopt
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/trim.h"
#include "text/words.h"

namespace varnel::text {

template <class V, size_t N>
class KeywordTable {
 public:
  struct Entry {
    std::string_view name;  // lower-case ASCII, at most 16 bytes
    V value;
  };

  consteval explicit KeywordTable(const Entry (&entries)[N]) {
    for (size_t i = 0; i < N; ++i) {
      if (entries[i].name.empty() || entries[i].name.size() > 16) throw "names are 1 to 16 bytes";
      keys_[i] = pack(entries[i].name);
    }
    // Multipliers from a fixed sequence until one gives every name its own slot.
    uint64_t m = 0x9E3779B97F4A7C15ull;
    for (;;) {
      bool taken[kSlots] = {};
      bool clash = false;
      for (size_t i = 0; i < N && !clash; ++i) {
        const size_t s = slot_of(keys_[i], m);
        clash = taken[s];
        taken[s] = true;
      }
      if (!clash) break;
      m = m * 6364136223846793005ull + 1442695040888963407ull;
      m |= 1;
    }
    mult_ = m;
    for (size_t i = 0; i < N; ++i) {
      const size_t s = slot_of(keys_[i], m);
      slots_[s] = {keys_[i], entries[i].value};
    }
  }

  std::optional<V> find(std::string_view s) const {
    if (s.empty() || s.size() > 16) return std::nullopt;
    const Key k = pack_fast(s);
    const Slot& slot = slots_[slot_of(k, mult_)];
    // An empty slot has size 0, which no caller word here has.
    if (((slot.key.lo ^ k.lo) | (slot.key.hi ^ k.hi) | (slot.key.size ^ k.size)) == 0) return slot.value;
    return std::nullopt;
  }

 private:
  // At least twice as many slots as names.
  static constexpr int kBits = N <= 16 ? 5 : N <= 32 ? 6 : N <= 64 ? 7 : 8;
  static constexpr size_t kSlots = size_t{1} << kBits;
  static_assert(N <= kSlots / 2, "keep the table sparse");

  struct Key {
    uint64_t lo = 0, hi = 0;
    uint64_t size = 0;
  };
  struct Slot {
    Key key{};  // size 0: empty
    V value{};
  };

  static constexpr Key pack(std::string_view s) {
    Key k;
    k.size = s.size();
    for (size_t i = 0; i < s.size(); ++i) {
      const uint64_t b = static_cast<unsigned char>(ascii_lower(s[i]));
      if (i < 8)
        k.lo |= b << (8 * i);
      else
        k.hi |= b << (8 * (i - 8));
    }
    return k;
  }

  // The same key as pack(), from a few overlapping loads and a lower-casing
  // of eight bytes at a time.
  static Key pack_fast(std::string_view s) {
    const char* p = s.data();
    const size_t n = s.size();  // 1..16
    Key k;
    k.size = n;
    if (n >= 8) {
      k.lo = lower_ascii(load_word64(p));
      if (n > 8) k.hi = lower_ascii(load_word64(p + n - 8) >> (8 * (16 - n)));
      return k;
    }
    k.lo = lower_ascii(load_short_word(p, n));
    return k;
  }

  // ASCII upper-case letters of each byte to lower case; other bytes unchanged.
  static constexpr uint64_t lower_ascii(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low7 = w & ~kHigh;
    const uint64_t at_least_a = low7 + (0x80 - 'A') * kOnes;  // high bit: low7 >= 'A'
    const uint64_t above_z = low7 + (0x80 - 'Z' - 1) * kOnes;  // high bit: low7 > 'Z'
    const uint64_t upper = at_least_a & ~above_z & ~w & kHigh;
    return w | (upper >> 2);
  }

  static constexpr size_t slot_of(const Key& k, uint64_t m) {
    const uint64_t h = (k.lo ^ (k.hi * 0xC2B2AE3D27D4EB4Full) ^ k.size) * m;
    return static_cast<size_t>(h >> (64 - kBits));
  }

  Key keys_[N]{};
  Slot slots_[kSlots]{};
  uint64_t mult_ = 0;
};

}  // namespace varnel::text
