// The zone tables that tools/gen_zones.py generates from the compiled zone
// files; only zone_db.cpp reads them.
//
// Layout: a zone's id is its slot in the perfect hash of the names (see
// zone_name_hash.h). Zone i's name starts at kNameChars[kZoneNames[i].first],
// zero-padded to a whole number of 8-byte words so that find_zone compares
// it a word at a time without reading past the table. Each zone points
// at a data block (aliases share blocks). A block owns a slice of the
// transition arrays, a slice of kTypes (its offset types; the first is the
// one in force before the first transition) and a footer rule, which governs
// after the last transition. Footer rules with daylight saving are already
// expanded into transitions up to 2100, so the rule is evaluated only for
// later instants, and for blocks without any transitions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zone/posix_rule.h"
#include "zone/zone_db.h"

// The tables live in this module: with hidden visibility a lookup addresses
// them directly instead of through the global offset table.
#if defined(__GNUC__)
#pragma GCC visibility push(hidden)
#endif

namespace varnel::tz::tables {

struct ZoneBlock {
  uint32_t first_transition;  // index into kTransitionTimes / kTransitionTypes
  uint32_t transition_count;  // 0: the footer rule governs every instant
  uint16_t first_type;        // index into kTypes; kTransitionTypes are relative to it
  uint16_t rule;              // index into kRules
  int32_t min_total;          // smallest and largest total offset the zone ever has,
  int32_t max_total;          // seconds; bounds the search of lookup_local
};

struct ZoneName {
  uint16_t first;   // index into kNameChars, a multiple of 8
  uint16_t length;  // bytes, without the padding
};

// Every name has 1 to kMaxNameLength bytes (the generator checks it), so a
// name is hashed and compared in at most four words.
inline constexpr size_t kMaxNameLength = 32;

extern const uint32_t kZoneCount;
extern const uint16_t kUtcSlot;

extern const char kNameChars[];
extern const ZoneName kZoneNames[];
extern const uint16_t kZoneBlock[];
extern const uint16_t kHashDisplacement[];  // 2^kHashBucketBits entries
extern const ZoneBlock kBlocks[];
extern const int64_t kTransitionTimes[];  // UTC seconds, ascending within a block
// For block b and k in [0, kIndexBuckets): how many of b's transitions lie at
// or before kIndexBase + k * 2^kIndexShift (entry b * kIndexBuckets + k). An
// instant in [kIndexBase, kIndexBase + kIndexBuckets * 2^kIndexShift), about
// 1901 to 2106, thus finds its period after a few steps from that count.
inline constexpr int64_t kIndexBase = -(int64_t{1} << 31);
inline constexpr int kIndexShift = 26;
inline constexpr uint32_t kIndexBuckets = 64;
extern const uint16_t kTransitionIndex[];
extern const uint8_t kTransitionTypes[];
extern const Offsets kTypes[];
extern const PosixRule kRules[];

}  // namespace varnel::tz::tables

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
