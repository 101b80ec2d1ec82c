"""Generate the built-in zone tables from the installed ``tzdata`` package.

In:  every name listed in ``tzdata``'s ``zones`` file and, for each, its
     compiled zone file (RFC 8536 TZif, versions 2 to 4): the 64-bit
     transitions, the local time types and the POSIX TZ footer.
Out: one C++ source file (``--out``) defining the tables declared in
     ``src/zone/zone_tables.h``:
       * a minimal perfect hash over the names (hash-and-displace, checked
         here to be collision-free); a zone's id is its slot;
       * the zone names in id order, each zero-padded to whole 8-byte
         words, with each one's place and length;
       * per zone a data block (aliases with identical data share one):
         transition instants (UTC seconds) and per-transition type indices,
         the block's offset types as standard + daylight parts, and the
         parsed footer rule;
       * the footer rules with daylight saving are expanded into explicit
         transitions up to the end of WINDOW_END_YEAR, so that dates up to
         then are a binary search; the footer serves later years only.

The daylight part of a TZif type is not in the file (only the total offset
and a flag). It is inferred exactly as Python's zoneinfo does it
(``ZoneInfo._utcoff_to_dstoff``) so that both agree on ``dst()``; footer
types take their parts from the TZ string itself (daylight part = daylight
offset - standard offset, negative for Europe/Dublin).

Anything unexpected in the input (bad magic, unknown version, leap-second
records, a footer that does not parse or contradicts the transitions) raises
and makes the script exit non-zero.

Usage: python tools/gen_zones.py --out build/generated/zone_tables.cpp
"""

import argparse
import bisect
import importlib.metadata
import importlib.resources
import re
import struct
import sys

WINDOW_END_YEAR = 2100
SECONDS_PER_DAY = 86400

# Name hash: the bytes read as little-endian 64-bit words, each folded in by
# one 128-bit multiplication (the halves xored); the low bits pick a bucket,
# the bucket's displacement, with one more multiplication, the slot. Mirrored by src/zone/zone_name_hash.h;
# change both together.
MASK64 = (1 << 64) - 1
HASH_SEED = 0x243F6A8885A308D3
HASH_MULTIPLIER = 0x9E3779B97F4A7C15
HASH_BUCKET_BITS = 8
SLOT_MULTIPLIER = 0x9E3779B1

# The transition index (see generate()); zone_tables.h has the same values.
INDEX_BASE = -(1 << 31)
INDEX_SHIFT = 26
INDEX_BUCKETS = 64


class ZoneDataError(Exception):
    pass


# --- calendar (proleptic Gregorian, days since 1970-01-01) -------------------

def days_from_civil(y, m, d):
    y -= m <= 2
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


def year_of_days(z):
    z += 719468
    era = z // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    return yoe + era * 400 + (mp >= 10)


def is_leap(y):
    return y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)


def days_in_month(y, m):
    if m == 2:
        return 29 if is_leap(y) else 28
    return 30 if m in (4, 6, 9, 11) else 31


# --- TZif ----------------------------------------------------------------------

HEADER = struct.Struct(">4sc15x6l")


def parse_tzif(name, data):
    """Returns (transitions, type_indices, [(utoff, isdst)], footer text)."""
    def header(at):
        if len(data) < at + HEADER.size:
            raise ZoneDataError(f"{name}: truncated header")
        magic, version, isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt = (
            HEADER.unpack_from(data, at))
        if magic != b"TZif":
            raise ZoneDataError(f"{name}: bad magic {magic!r}")
        if version not in (b"2", b"3", b"4"):
            raise ZoneDataError(f"{name}: unsupported TZif version {version!r}")
        counts = (isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt)
        if min(counts) < 0:
            raise ZoneDataError(f"{name}: negative count in header")
        return version, counts

    version, (isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt) = header(0)
    at = HEADER.size + timecnt * 5 + typecnt * 6 + charcnt + leapcnt * 8 + isstdcnt + isutcnt
    version2, (isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt) = header(at)
    if version2 != version:
        raise ZoneDataError(f"{name}: header versions differ")
    at += HEADER.size
    if leapcnt:
        raise ZoneDataError(f"{name}: leap-second records are not supported")
    if typecnt < 1 or charcnt < 1 or isstdcnt not in (0, typecnt) or isutcnt not in (0, typecnt):
        raise ZoneDataError(f"{name}: inconsistent counts")
    end = at + timecnt * 9 + typecnt * 6 + charcnt + isstdcnt + isutcnt
    if len(data) < end:
        raise ZoneDataError(f"{name}: truncated data block")

    times = list(struct.unpack_from(f">{timecnt}q", data, at))
    at += timecnt * 8
    indices = list(data[at:at + timecnt])
    at += timecnt
    types = []
    for _ in range(typecnt):
        utoff, isdst, _abbr = struct.unpack_from(">lBB", data, at)
        at += 6
        if isdst not in (0, 1) or not -89999 <= utoff <= 93599:
            raise ZoneDataError(f"{name}: bad local time type {utoff} {isdst}")
        types.append((utoff, isdst))
    if any(later <= earlier for earlier, later in zip(times, times[1:])):
        raise ZoneDataError(f"{name}: transitions not strictly ascending")
    if any(i >= typecnt for i in indices):
        raise ZoneDataError(f"{name}: type index out of range")

    footer = data[end:]
    if len(footer) < 2 or footer[:1] != b"\n" or footer[-1:] != b"\n" or b"\n" in footer[1:-1]:
        raise ZoneDataError(f"{name}: malformed footer {footer!r}")
    text = footer[1:-1].decode("ascii")
    if not text:
        raise ZoneDataError(f"{name}: empty footer")
    return times, indices, types, text


def daylight_parts(indices, types):
    """Daylight part of each type, inferred as zoneinfo's _utcoff_to_dstoff does."""
    utoffs = [t[0] for t in types]
    isdsts = [t[1] for t in types]
    dstoffs = [0] * len(types)
    dst_count = sum(isdsts)
    found = 0
    for i in range(1, len(indices)):
        if found == dst_count:
            break
        idx = indices[i]
        if not isdsts[idx] or dstoffs[idx] != 0:
            continue
        dstoff = 0
        utoff = utoffs[idx]
        comp = indices[i - 1]
        if not isdsts[comp]:
            dstoff = utoff - utoffs[comp]
        if not dstoff and idx < len(types) - 1:
            if i + 1 >= len(indices):
                raise ZoneDataError("daylight type at the last transition has no neighbour")
            comp = indices[i + 1]
            if isdsts[comp]:
                continue
            dstoff = utoff - utoffs[comp]
        if dstoff:
            found += 1
            dstoffs[idx] = dstoff
    else:
        for idx in range(len(types)):
            if isdsts[idx] and not dstoffs[idx]:
                dstoffs[idx] = 3600
    return dstoffs


# --- POSIX TZ footer -------------------------------------------------------------

NAME = r"(?:[A-Za-z]{3,}|<[A-Za-z0-9+-]{3,}>)"
OFFSET = r"[+-]?\d{1,2}(?::\d{2}(?::\d{2})?)?"
TIME = r"[+-]?\d{1,3}(?::\d{2}(?::\d{2})?)?"
DATE = r"(?:M\d{1,2}\.\d\.\d|J\d{1,3}|\d{1,3})"
FOOTER_RE = re.compile(
    rf"(?P<std>{NAME})(?P<stdoff>{OFFSET})"
    rf"(?:(?P<dst>{NAME})(?P<dstoff>{OFFSET})?"
    rf",(?P<start>{DATE})(?:/(?P<starttime>{TIME}))?"
    rf",(?P<end>{DATE})(?:/(?P<endtime>{TIME}))?)?", re.ASCII)

KIND_MONTH_WEEK_DAY, KIND_JULIAN_NO_LEAP, KIND_DAY_OF_YEAR = 0, 1, 2


def hms(text, max_hours):
    sign = -1 if text.startswith("-") else 1
    parts = [int(p) for p in text.lstrip("+-").split(":")] + [0, 0]
    h, m, s = parts[:3]
    if h > max_hours or m > 59 or s > 59:
        raise ZoneDataError(f"time field out of range: {text}")
    return sign * (h * 3600 + m * 60 + s)


def parse_rule_date(date, time):
    time_s = hms(time, 167) if time is not None else 7200
    if date.startswith("M"):
        month, week, weekday = (int(p) for p in date[1:].split("."))
        if not (1 <= month <= 12 and 1 <= week <= 5 and 0 <= weekday <= 6):
            raise ZoneDataError(f"bad rule date {date}")
        return (KIND_MONTH_WEEK_DAY, month, week, weekday, 0, time_s)
    if date.startswith("J"):
        day = int(date[1:])
        if not 1 <= day <= 365:
            raise ZoneDataError(f"bad rule date {date}")
        return (KIND_JULIAN_NO_LEAP, 0, 0, 0, day, time_s)
    day = int(date)
    if not 0 <= day <= 365:
        raise ZoneDataError(f"bad rule date {date}")
    return (KIND_DAY_OF_YEAR, 0, 0, 0, day, time_s)


def parse_footer(text):
    """Returns a rule dict: std/dst as (std part, daylight part), start/end dates."""
    m = FOOTER_RE.fullmatch(text)
    if m is None:
        raise ZoneDataError(f"cannot parse TZ footer {text!r}")
    std_total = -hms(m["stdoff"], 24)  # POSIX offsets count west of UTC
    rule = {"text": text, "std": (std_total, 0), "dst": (std_total, 0),
            "has_dst": False, "start": (0,) * 6, "end": (0,) * 6}
    if m["dst"]:
        dst_total = -hms(m["dstoff"], 24) if m["dstoff"] else std_total + 3600
        rule.update(dst=(std_total, dst_total - std_total), has_dst=True,
                    start=parse_rule_date(m["start"], m["starttime"]),
                    end=parse_rule_date(m["end"], m["endtime"]))
    return rule


def rule_local_seconds(date, year):
    """Local wall-clock seconds since the epoch at which the rule date fires in year."""
    kind, month, week, weekday, day, time_s = date
    jan1 = days_from_civil(year, 1, 1)
    if kind == KIND_MONTH_WEEK_DAY:
        first = days_from_civil(year, month, 1)
        mday = 1 + (weekday - (first + 4)) % 7 + (week - 1) * 7
        while mday > days_in_month(year, month):
            mday -= 7
        days = first + mday - 1
    elif kind == KIND_JULIAN_NO_LEAP:
        days = jan1 + day - 1 + (1 if is_leap(year) and day >= 60 else 0)
    else:
        days = jan1 + day
    return days * SECONDS_PER_DAY + time_s


def footer_state_at(rule, t):
    """Offsets of the footer at UTC instant t.

    Each year is read on its own, the year taken on the standard-time clock:
    daylight time runs from the year's start date to its end date, or, when
    the end comes first (southern hemisphere), outside them.
    """
    if not rule["has_dst"]:
        return rule["std"]
    std_total, dst_total = sum(rule["std"]), sum(rule["dst"])
    y = year_of_days((t + std_total) // SECONDS_PER_DAY)
    start = rule_local_seconds(rule["start"], y) - std_total
    end = rule_local_seconds(rule["end"], y) - dst_total
    in_dst = start <= t < end if start < end else not end <= t < start
    return rule["dst"] if in_dst else rule["std"]


def expand_footer(rule, after):
    """(utc, offsets) for every change of the footer's offsets in (after, window end)."""
    window_end = days_from_civil(WINDOW_END_YEAR + 1, 1, 1) * SECONDS_PER_DAY
    std_total, dst_total = sum(rule["std"]), sum(rule["dst"])
    # The offsets can change only at a rule date or where a year begins.
    candidates = set()
    for y in range(year_of_days(after // SECONDS_PER_DAY) - 1, WINDOW_END_YEAR + 2):
        candidates.add(rule_local_seconds(rule["start"], y) - std_total)
        candidates.add(rule_local_seconds(rule["end"], y) - dst_total)
        candidates.add(days_from_civil(y, 1, 1) * SECONDS_PER_DAY - std_total)
    state = footer_state_at(rule, after)
    out = []
    for when in sorted(c for c in candidates if after < c < window_end):
        new = footer_state_at(rule, when)
        if new != state:
            out.append((when, new))
            state = new
    return out


# --- one zone -----------------------------------------------------------------------

def zone_block(name, data):
    """A zone's data as (transitions, offsets per transition, initial offsets, rule)."""
    times, indices, types, footer = parse_tzif(name, data)
    rule = parse_footer(footer)
    dst_parts = daylight_parts(indices, types)
    parts = [(utoff - d, d) for (utoff, _), d in zip(types, dst_parts)]
    initial = parts[0]  # RFC 8536: before the first transition, type 0 applies

    if not times:
        return [], [], initial, rule

    offsets = [parts[i] for i in indices]
    # After the last transition the footer governs; it must agree with the file.
    last_state = footer_state_at(rule, times[-1])
    if sum(last_state) != types[indices[-1]][0]:
        raise ZoneDataError(f"{name}: footer {footer!r} contradicts the last transition")
    offsets[-1] = last_state

    # Drop transitions that change nothing but the abbreviation; keep the
    # first so that "no transitions" keeps meaning "the footer everywhere".
    kept_t, kept_o = times[:1], offsets[:1]
    for t, o in zip(times[1:], offsets[1:]):
        if o != kept_o[-1]:
            kept_t.append(t)
            kept_o.append(o)
    if rule["has_dst"]:
        for t, o in expand_footer(rule, times[-1]):
            kept_t.append(t)
            kept_o.append(o)
    return kept_t, kept_o, initial, rule


# --- perfect hash -------------------------------------------------------------------

def name_words(data):
    """Words of eight bytes in order; the last word is the name's last eight
    bytes (overlapping the one before), and a name shorter than eight bytes is
    one word padded with zero bytes."""
    n = len(data)
    if n < 8:
        return [int.from_bytes(data, "little")]
    words = [int.from_bytes(data[i:i + 8], "little") for i in range(0, n - 8, 8)]
    return words + [int.from_bytes(data[n - 8:], "little")]


def fold(x):
    p = x * HASH_MULTIPLIER
    return (p & MASK64) ^ (p >> 64)


def name_hash(name):
    data = name.encode("ascii")
    h = HASH_SEED ^ len(data)
    for w in name_words(data):
        h = fold(h ^ w)
    return h


def bucket_of(h):
    return h & ((1 << HASH_BUCKET_BITS) - 1)


def slot_of(h, displacement, slots):
    x = (((h >> 32) ^ displacement) * SLOT_MULTIPLIER) & 0xFFFFFFFF
    return (x * slots) >> 32


def perfect_hash(names):
    """A slot for every name (minimal: as many slots as names) and the
    per-bucket displacements that put it there."""
    slots = len(names)
    buckets = 1 << HASH_BUCKET_BITS
    hashes = [name_hash(n) for n in names]
    if len(set(hashes)) != len(hashes):
        raise ZoneDataError("two zone names have the same hash")
    members = [[] for _ in range(buckets)]
    for zone, h in enumerate(hashes):
        members[bucket_of(h)].append(zone)
    displacement = [0] * buckets
    slot_zone = [None] * slots
    for b in sorted(range(buckets), key=lambda b: -len(members[b])):
        if not members[b]:
            continue
        for d in range(1 << 16):
            taken = [slot_of(hashes[z], d, slots) for z in members[b]]
            if all(slot_zone[s] is None for s in taken) and len(set(taken)) == len(taken):
                break
        else:
            raise ZoneDataError(f"no displacement found for bucket {b}")
        displacement[b] = d
        for z, s in zip(members[b], taken):
            slot_zone[s] = z
    # Verify: every name lands on a slot of its own.
    landed = [slot_of(h, displacement[bucket_of(h)], slots) for h in hashes]
    if sorted(landed) != list(range(slots)) or any(slot_zone[s] != z for z, s in enumerate(landed)):
        raise ZoneDataError("perfect hash check failed")
    return displacement, slot_zone


# --- output -------------------------------------------------------------------------

def wrapped(items, per_line, indent="  "):
    return "\n".join(indent + ", ".join(items[i:i + per_line]) + ","
                     for i in range(0, len(items), per_line))


def offsets_literal(o):
    return f"{{{o[0]}, {o[1]}}}"


def rule_literal(rule):
    def date(d):
        return "{" + ", ".join(str(v) for v in d) + "}"
    return (f"{{{offsets_literal(rule['std'])}, {offsets_literal(rule['dst'])}, "
            f"{'true' if rule['has_dst'] else 'false'}, {date(rule['start'])}, "
            f"{date(rule['end'])}}},  // {rule['text']}")


def generate(tzdata, release):
    names = sorted(tzdata.joinpath("zones").read_text(encoding="ascii").split())
    if len(set(names)) != len(names) or "UTC" not in names:
        raise ZoneDataError("zone list has duplicates or lacks UTC")
    if not all(re.fullmatch(r"[A-Za-z0-9/_+-]+", n) for n in names):
        raise ZoneDataError("zone name with unexpected characters")  # they go into C strings
    if len(names) > 0xFFFF:
        raise ZoneDataError("too many zones for 16-bit ids")

    rules, rule_ids = [], {}
    blocks, block_ids, zone_block_ids = [], {}, []
    for name in names:
        data = tzdata.joinpath("zoneinfo", *name.split("/")).read_bytes()
        times, offsets, initial, rule = zone_block(name, data)
        rule_key = tuple(rule[k] for k in ("std", "dst", "has_dst", "start", "end"))
        if rule_key not in rule_ids:
            rule_ids[rule_key] = len(rules)
            rules.append(rule)
        types = [initial]
        for o in offsets:
            if o not in types:
                types.append(o)
        if len(types) > 255:
            raise ZoneDataError(f"{name}: too many offset types")
        key = (tuple(times), tuple(offsets), initial, rule_ids[rule_key])
        if key not in block_ids:
            block_ids[key] = len(blocks)
            totals = [sum(o) for o in types + [rule["std"], rule["dst"]]]
            blocks.append({"times": times, "type_idx": [types.index(o) for o in offsets],
                           "types": types, "rule": rule_ids[rule_key],
                           "min": min(totals), "max": max(totals)})
        zone_block_ids.append(block_ids[key])

    # Zone ids are hash slots: find_zone's slot is the answer, and the slot's
    # name, zero-padded to whole words, is what it compares against.
    displacement, slot_zone = perfect_hash(names)
    ids = {names[z]: slot for slot, z in enumerate(slot_zone)}
    zone_block_ids = [zone_block_ids[z] for z in slot_zone]
    names = [names[z] for z in slot_zone]
    name_rows, padded_names, pos = [], [], 0
    for n in names:
        padding = -len(n) % 8
        name_rows.append(f"{{{pos}, {len(n)}}}")
        padded_names.append('    "' + n + "\\0" * padding + '"')
        pos += len(n) + padding
    if pos > 0xFFFF:
        raise ZoneDataError("name table too large for 16-bit offsets")

    # Transition index: for each block, how many of its transitions lie at or
    # before the start of each of INDEX_BUCKETS stretches of 2**INDEX_SHIFT
    # seconds from INDEX_BASE (zone_tables.h holds the same three numbers), so
    # a lookup in those years starts next to its answer.
    index = []
    for b in blocks:
        for k in range(INDEX_BUCKETS):
            index.append(bisect.bisect_right(b["times"], INDEX_BASE + (k << INDEX_SHIFT)))
    if max(index, default=0) > 0xFFFF:
        raise ZoneDataError("transition index out of range")

    all_times, all_type_idx, all_types, block_rows = [], [], [], []
    for b in blocks:
        block_rows.append(f"  {{{len(all_times)}, {len(b['times'])}, {len(all_types)}, "
                          f"{b['rule']}, {b['min']}, {b['max']}}},")
        all_times += b["times"]
        all_type_idx += b["type_idx"]
        all_types += b["types"]
    if any(abs(t) >= 1 << 62 for t in all_times) or len(all_types) > 0xFFFF:
        raise ZoneDataError("table value out of range")

    out = f"""\
// Generated by tools/gen_zones.py from tzdata {release}; do not edit.
// {len(names)} zones, {len(blocks)} data blocks, {len(all_times)} transitions,
// footer rules expanded through {WINDOW_END_YEAR}.
#include "zone/zone_name_hash.h"
#include "zone/zone_tables.h"

namespace varnel::tz::tables {{

const uint32_t kZoneCount = {len(names)};
static_assert(kMaxNameLength >= {max(len(n) for n in names)}, "a zone name is longer than find_zone reads");
const uint16_t kUtcSlot = {ids["UTC"]};

static_assert(kHashSeed == {HASH_SEED:#x}u && kHashMultiplier == {HASH_MULTIPLIER:#x}u && kHashBucketBits == {HASH_BUCKET_BITS} &&
              kSlotMultiplier == {SLOT_MULTIPLIER:#x}u);
alignas(8) const char kNameChars[] =
{chr(10).join(padded_names)};

const ZoneName kZoneNames[] = {{
{wrapped(name_rows, 8)}
}};

const uint16_t kZoneBlock[] = {{
{wrapped([str(b) for b in zone_block_ids], 16)}
}};

const uint16_t kHashDisplacement[] = {{
{wrapped([str(d) for d in displacement], 16)}
}};

const ZoneBlock kBlocks[] = {{
{chr(10).join(block_rows)}
}};

const int64_t kTransitionTimes[] = {{
{wrapped([str(t) for t in all_times], 8)}
}};

static_assert(kIndexBase == {INDEX_BASE} && kIndexShift == {INDEX_SHIFT} && kIndexBuckets == {INDEX_BUCKETS});
const uint16_t kTransitionIndex[] = {{
{wrapped([str(i) for i in index], 16)}
}};

const uint8_t kTransitionTypes[] = {{
{wrapped([str(i) for i in all_type_idx], 32)}
}};

const Offsets kTypes[] = {{
{wrapped([offsets_literal(o) for o in all_types], 6)}
}};

const PosixRule kRules[] = {{
{chr(10).join('  ' + rule_literal(r) for r in rules)}
}};

}}  // namespace varnel::tz::tables
"""
    stats = (f"{len(names)} zones, {len(blocks)} blocks, {len(all_times)} transitions, "
             f"{len(all_types)} types, {len(rules)} rules")
    return out, stats


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="path of the C++ file to write")
    args = parser.parse_args(argv)
    import tzdata
    release = f"{importlib.metadata.version('tzdata')} (IANA {tzdata.IANA_VERSION})"
    text, stats = generate(importlib.resources.files("tzdata"), release)
    with open(args.out, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    print(f"gen_zones: {stats}", file=sys.stderr)


if __name__ == "__main__":
    main()
