// The hash behind the perfect hash of zone names. tools/gen_zones.py computes
// the same functions to choose the displacements; change both together.
//
// A name's hash folds its bytes in as little-endian 64-bit words (the last
// word is the name's last eight bytes, overlapping the one before; a name
// shorter than eight bytes is one word padded with zero bytes), each through
// splitmix64's finaliser. The name goes to bucket
// reduce(mix(h ^ kBucketSalt), buckets); the bucket's displacement d then
// picks its slot, reduce(mix(h + (d + 1) * kGolden), slots), where reduce
// takes the high word of a 64 x 64-bit product. The generator chose every d
// so that no two names share a slot.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace varnel::tz {

inline constexpr uint64_t kHashSeed = 0x243F6A8885A308D3ull;
inline constexpr uint64_t kBucketSalt = 0xD6E8FEB86659FD93ull;
inline constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// splitmix64's finaliser: spreads every input bit over the whole word.
constexpr uint64_t mix64(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

namespace detail {

inline uint64_t load64(const char* p) {
  static_assert(std::endian::native == std::endian::little, "names are hashed as little-endian words");
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline uint64_t load32(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace detail

// The hash of a name of 1 or more bytes.
inline uint64_t name_hash(std::string_view name) {
  const char* p = name.data();
  const size_t n = name.size();
  uint64_t h = kHashSeed ^ n;
  if (n < 8) {
    // The name as one zero-padded word, from overlapping loads.
    uint64_t w;
    if (n >= 4) {
      w = detail::load32(p) | (detail::load32(p + n - 4) << (8 * (n - 4)));
    } else {
      w = uint64_t{static_cast<unsigned char>(p[0])} |
          (uint64_t{static_cast<unsigned char>(p[n / 2])} << (8 * (n / 2))) |
          (uint64_t{static_cast<unsigned char>(p[n - 1])} << (8 * (n - 1)));
    }
    return mix64(h ^ w);
  }
  for (size_t i = 0; i + 8 < n; i += 8) h = mix64(h ^ detail::load64(p + i));
  return mix64(h ^ detail::load64(p + n - 8));
}

// x onto [0, n): the high word of x * n.
inline uint64_t reduce(uint64_t x, uint64_t n) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(x) * n) >> 64);
}

inline uint64_t name_bucket(uint64_t h, uint64_t buckets) { return reduce(mix64(h ^ kBucketSalt), buckets); }

inline uint64_t name_slot(uint64_t h, uint64_t displacement, uint64_t slots) {
  return reduce(mix64(h + (displacement + 1) * kGolden), slots);
}

}  // namespace varnel::tz
