// The hash behind the perfect hash of zone names. tools/gen_zones.py computes
// the same functions to choose the displacements; change both together.
//
// A name goes to bucket mix(h ^ kBucketSalt) % buckets, where h is its FNV-1a
// hash; the bucket's displacement d then picks its slot,
// mix(h + (d + 1) * kGolden) % slots. The generator chose every d so that
// no two names share a slot.
#pragma once

#include <cstdint>
#include <string_view>

namespace varnel::tz {

inline constexpr uint64_t kBucketSalt = 0xD6E8FEB86659FD93ull;
inline constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

constexpr uint64_t fnv1a64(std::string_view s) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001B3ull;
  }
  return h;
}

// splitmix64's finaliser: spreads every input bit over the whole word.
constexpr uint64_t mix64(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

constexpr uint64_t name_bucket(uint64_t h, uint64_t buckets) { return mix64(h ^ kBucketSalt) % buckets; }

constexpr uint64_t name_slot(uint64_t h, uint64_t displacement, uint64_t slots) {
  return mix64(h + (displacement + 1) * kGolden) % slots;
}

}  // namespace varnel::tz
