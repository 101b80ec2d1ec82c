// The hash behind the perfect hash of zone names. tools/gen_zones.py computes
// the same functions to choose the displacements; change both together.
//
// A name is read as little-endian 64-bit words: at offsets 0, 8, 16, ...
// while a whole word remains before the end, then the name's last eight bytes
// (overlapping the word before); a name shorter than eight bytes is one word
// padded with zero bytes. Starting from kHashSeed ^ length, each word is
// folded in by one 64 x 64 -> 128-bit multiplication whose two halves are
// xored (both halves depend on every input bit, so one product per word is
// enough). The low kHashBucketBits bits of the result pick the bucket; the
// bucket's 16-bit displacement d picks the slot: x = ((h >> 32) ^ d) *
// kSlotMultiplier in 32 bits, slot = x * slots >> 32. The multiplication
// carries every bit of d to the top of x, so each d places a bucket's names
// afresh, which the generator's search for displacements relies on. The
// generator chose every d so that no two names share a slot; a slot is a
// zone id.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/words.h"

namespace varnel::tz {

inline constexpr uint64_t kHashSeed = 0x243F6A8885A308D3ull;
inline constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;
inline constexpr int kHashBucketBits = 8;
inline constexpr uint32_t kSlotMultiplier = 0x9E3779B1u;

// Both halves of x * kHashMultiplier, xored.
inline uint64_t hash_fold(uint64_t x) {
  const unsigned __int128 p = static_cast<unsigned __int128>(x) * kHashMultiplier;
  return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

// A name of 1 or more bytes, hashed; `last` is its last word as the hash read
// it, which find_zone compares again instead of reloading the bytes.
struct NameHash {
  uint64_t hash;
  uint64_t last;
};

inline NameHash name_hash(std::string_view name) {
  const char* p = name.data();
  const size_t n = name.size();
  uint64_t h = kHashSeed ^ n;
  uint64_t last;
  if (n < 8) {
    last = text::load_short_word(p, n);  // the name as one zero-padded word
  } else {
    for (size_t i = 0; i + 8 < n; i += 8) h = hash_fold(h ^ text::load_word64(p + i));
    last = text::load_word64(p + n - 8);
  }
  return {hash_fold(h ^ last), last};
}

inline uint32_t name_bucket(uint64_t h) { return static_cast<uint32_t>(h & ((uint64_t{1} << kHashBucketBits) - 1)); }

inline uint32_t name_slot(uint64_t h, uint32_t displacement, uint32_t slots) {
  const uint32_t x = (static_cast<uint32_t>(h >> 32) ^ displacement) * kSlotMultiplier;
  return static_cast<uint32_t>((uint64_t{x} * slots) >> 32);
}

}  // namespace varnel::tz
