"""The built-in zone database, checked through the module against zoneinfo.

zoneinfo reads the same pinned tzdata files (conftest turns off the system's),
so for every zone it is an independent oracle for the offsets at an instant
and for the wall-clock times that a zone skips or repeats.
"""
import functools
import io
import itertools
import math
import random
import struct
from datetime import datetime, timedelta, timezone
from importlib.resources import files
from zoneinfo import ZoneInfo

import pytest

from conftest import T

UTC = timezone.utc
EPOCH = datetime(1970, 1, 1, tzinfo=UTC)
NAIVE_EPOCH = datetime(1970, 1, 1)
DAY = 86400
YEARS_400 = 146097 * DAY  # the Gregorian calendar, and so every footer rule, repeats
ZONES = sorted(files("tzdata").joinpath("zones").read_text().split())


def zone_file(zone):
    return files("tzdata").joinpath("zoneinfo", *zone.split("/")).read_bytes()


# Aliases whose files are identical count once where only the rules matter.
DISTINCT_ZONES = sorted({zone_file(z): z for z in reversed(ZONES)}.values())


def seconds(y, m=1, d=1):
    return int((datetime(y, m, d, tzinfo=UTC) - EPOCH).total_seconds())


def zi_offsets(tz, t):
    """(total, daylight part) in seconds at UTC second t, by zoneinfo."""
    d = (EPOCH + timedelta(seconds=t)).astimezone(tz)
    return int(d.utcoffset().total_seconds()), int(d.dst().total_seconds())


def zi_candidates(tz, local):
    """Total offsets under which wall-clock second `local` exists, largest first.

    zoneinfo's two folds propose the offsets; each must map back to itself.
    (zoneinfo proposes a wrong one for America/Nuuk 2023-10-28 23:00, just
    after its last transition, where it already reads the footer rule.)
    """
    naive = NAIVE_EPOCH + timedelta(seconds=local)
    found = set()
    for fold in (0, 1):
        off = int(naive.replace(tzinfo=tz, fold=fold).utcoffset().total_seconds())
        if zi_offsets(tz, local - off)[0] == off:
            found.add(off)
    return sorted(found, reverse=True)


def zi_resolve(tz, local):
    """The instant of wall-clock second `local`: the earlier of two, and a
    skipped time moves forward by whole minutes (at most 180); None if it never exists."""
    def exists(step):
        return bool(zi_candidates(tz, local + 60 * step))

    if not exists(0) and not exists(180):
        return None  # (a skip longer than three hours; none in the data ends and restarts within them)
    lo, hi = 0, 0
    if not exists(0):  # bisect for the first minute after the skip
        lo, hi = 0, 180
        while hi - lo > 1:
            mid = (lo + hi) // 2
            lo, hi = (lo, mid) if exists(mid) else (mid, hi)
    moved = local + 60 * hi
    return moved - zi_candidates(tz, moved)[0]


def offset_changes(tz, t, end):
    """Instants in (t, end) at which zoneinfo's offsets change. Footer rules
    change at most every few months, so a week's step sees every change."""
    out = []
    now = zi_offsets(tz, t)
    while t < end:
        nxt = min(t + 7 * DAY, end)
        then = zi_offsets(tz, nxt)
        if then != now:
            lo, hi = t, nxt
            while hi - lo > 1:
                mid = (lo + hi) // 2
                lo, hi = (mid, hi) if zi_offsets(tz, mid) == now else (lo, mid)
            out.append(hi)
        t, now = nxt, then
    return out


def has_daylight_rule(data):
    return b"," in data.rsplit(b"\n", 2)[1]  # the footer names start and end dates


@functools.lru_cache(maxsize=None)
def transitions(data):
    """UTC seconds of every offset change from 1800 to 2100 in a compiled zone file:
    the explicit transitions, then the footer rule's, found by scanning zoneinfo."""
    def counts(at):
        return struct.unpack_from(">6l", data, at + 20)  # isut, isstd, leap, time, type, char

    isut, isstd, leap, timecnt, typecnt, charcnt = counts(0)
    at = 44 + timecnt * 5 + typecnt * 6 + charcnt + leap * 8 + isstd + isut
    explicit = list(struct.unpack_from(f">{counts(at)[3]}q", data, at + 44))
    out = [t for t in explicit if t >= seconds(1800)]
    if has_daylight_rule(data):
        start = max(explicit[-1] if explicit else 0, seconds(1970)) + 1
        out += offset_changes(ZoneInfo.from_file(io.BytesIO(data)), start, seconds(2101))
    return tuple(out)


def zone_transitions(zone):
    return transitions(zone_file(zone))


def minutes_around(tz, t):
    """Whole minutes of wall-clock time just before, inside (first and last)
    and just after the stretch that the change at instant t skips or repeats."""
    before, after = zi_offsets(tz, t - 1)[0], zi_offsets(tz, t)[0]
    low, high = t + min(before, after), t + max(before, after)
    return sorted({low // 60 * 60 - 60, -(-low // 60) * 60, (high - 1) // 60 * 60, -(-high // 60) * 60})


def fields_of(local, year_shift=0):
    d = NAIVE_EPOCH + timedelta(seconds=local)
    return [d.year + year_shift, d.month - 1, d.day, d.hour, d.minute]


def assert_reads_like_zoneinfo(zone, tz, ms):
    v = T.from_unix_ms(ms, zone)
    d = (EPOCH + timedelta(milliseconds=ms)).astimezone(tz)
    total, dst = int(d.utcoffset().total_seconds()), int(d.dst().total_seconds())
    expected = [d.year, d.month - 1, d.day, d.hour, d.minute, d.second, d.microsecond // 1000]
    assert (v.to_array(), v.utc_offset(), v.is_dst()) == (
        expected, math.trunc(total / 60), dst != 0), (zone, ms)


def test_every_tzdata_name_is_a_zone_of_its_own():
    assert [T.from_unix_ms(0, z).timezone() for z in ZONES] == ZONES


@pytest.mark.parametrize("zone", ZONES)
def test_reading_matches_zoneinfo(zone):
    tz = ZoneInfo(zone)
    rng = random.Random(zone)
    for t in zone_transitions(zone):
        for ms in (t * 1000 - 1, t * 1000):
            assert_reads_like_zoneinfo(zone, tz, ms)
    for _ in range(40):
        assert_reads_like_zoneinfo(zone, tz, rng.randrange(seconds(1800), seconds(2101)) * 1000)
    for _ in range(10):  # beyond the years whose transitions are tabulated
        assert_reads_like_zoneinfo(zone, tz, rng.randrange(seconds(2101), seconds(9999)) * 1000)


@pytest.mark.parametrize("zone", ZONES)
def test_far_years_read_like_the_same_point_of_the_400_year_cycle(zone):
    # Past the tables the footer rule decides; far back the first offset type
    # holds (or the footer rule, in zones without transitions). Either way an
    # instant reads like the same point of the cycle in years zoneinfo covers.
    tz = ZoneInfo(zone)
    rng = random.Random(zone)
    for far_year in (10000, 100000, 262142, -1, -262142):
        near_year = (2400 if far_year > 0 else 1200) + (far_year - 2400) % 400
        k = (far_year - near_year) // 400
        for _ in range(5):  # (not the last days of 262142: read east of UTC they leave the range)
            t = seconds(near_year) + rng.randrange(360 * DAY)
            v = T.from_unix_ms((t + k * YEARS_400) * 1000, zone)
            d = (EPOCH + timedelta(seconds=t)).astimezone(tz)
            expected = [d.year + 400 * k, d.month - 1, d.day, d.hour, d.minute, d.second, 0]
            assert (v.to_array(), v.utc_offset(), v.is_dst()) == (
                expected, math.trunc(d.utcoffset().total_seconds() / 60), bool(d.dst())), t


@pytest.mark.parametrize("zone", DISTINCT_ZONES)
def test_skipped_and_repeated_wall_times_resolve_like_zoneinfo(zone):
    tz = ZoneInfo(zone)
    for t in zone_transitions(zone):
        for local in minutes_around(tz, t):
            expected = zi_resolve(tz, local)
            if expected is None:
                with pytest.raises(ValueError, match="does not exist in timezone"):
                    T.from_array(fields_of(local), zone)
            else:
                assert T.from_array(fields_of(local), zone).unix_ms() == expected * 1000, (zone, local)


@pytest.mark.parametrize("zone", [z for z in DISTINCT_ZONES if has_daylight_rule(zone_file(z))])
def test_far_future_wall_times_resolve_like_the_same_point_of_the_cycle(zone):
    tz = ZoneInfo(zone)
    k = (100000 - 2400) // 400
    for t in offset_changes(tz, seconds(2400), seconds(2401)):
        for local in minutes_around(tz, t):
            got = T.from_array(fields_of(local, 400 * k), zone).unix_ms()
            assert got == (zi_resolve(tz, local) + k * YEARS_400) * 1000, (zone, local)


@pytest.mark.parametrize(
    "zone, fields, iso",
    [
        # Overlap: the earlier instant (the reading before clocks fall back).
        ("America/New_York", [2024, 10, 3, 1, 30], "2024-11-03T05:30:00.000Z"),
        ("Europe/London", [2024, 9, 27, 1, 30], "2024-10-27T00:30:00.000Z"),
        ("Australia/Lord_Howe", [2024, 3, 7, 1, 45], "2024-04-06T14:45:00.000Z"),  # half-hour shift
        ("Europe/Dublin", [2024, 9, 27, 1, 30], "2024-10-27T00:30:00.000Z"),  # winter is the daylight flag
        # Gap: forward to the first wall-clock minute that exists.
        ("America/New_York", [2024, 2, 10, 2, 30], "2024-03-10T07:00:00.000Z"),
        ("Europe/London", [2024, 2, 31, 1, 30], "2024-03-31T01:00:00.000Z"),
        ("Asia/Kathmandu", [1986, 0, 1, 0, 5], "1985-12-31T18:30:00.000Z"),  # +5:30 -> +5:45
        ("Australia/Lord_Howe", [2024, 9, 6, 2, 15], "2024-10-05T15:30:00.000Z"),  # half-hour jump
        ("America/Nuuk", [2024, 2, 30, 23, 30], "2024-03-31T01:00:00.000Z"),  # rule time -1:00
        # Gaza's footer (after 2086) starts and ends daylight time at 50:00 on a Thursday.
        ("Asia/Gaza", [2090, 2, 25, 2, 15], "2090-03-25T00:00:00.000Z"),
        ("Asia/Gaza", [2090, 9, 28, 1, 30], "2090-10-27T22:30:00.000Z"),
    ],
)
def test_resolution_examples(zone, fields, iso):
    assert T.from_array(fields, zone).to_timezone("UTC").to_iso() == iso


def test_a_skipped_day_cannot_be_resolved():
    # Samoa moved across the date line: 2011-12-30 never happened in Apia.
    with pytest.raises(ValueError, match="^Local time 2011-12-30 12:00:00 does not exist in timezone Pacific/Apia$"):
        T.from_array([2011, 11, 30, 12, 0], "Pacific/Apia")


@pytest.mark.parametrize("zone", ["UTC", "Etc/GMT-14", "Etc/GMT+12", "America/New_York", "Asia/Kolkata"])
@pytest.mark.parametrize("ms", [-8334601228800000, 8210266876799999])
def test_ends_of_the_range_read_or_fail_cleanly(zone, ms):
    v = T.from_unix_ms(ms, zone)
    try:
        year = v.to_array()[0]
    except ValueError as e:  # a local date beyond the range
        assert str(e) == f"Invalid timestamp (ms): {ms}"
    else:
        assert year in (-262144, -262143, 262142)


# --- zone names ------------------------------------------------------------------

ZONE_SET = frozenset(ZONES)
WHITE_SPACE = "\t\n\v\f\r \x85\xa0\u1680" + "".join(map(chr, range(0x2000, 0x200B))) + "\u2028\u2029\u202f\u205f\u3000"


def looked_up(text):
    """The zone the module reads `text` as, or None when it refuses it."""
    try:
        return T.from_unix_ms(0, text).timezone()
    except ValueError as e:
        assert type(e) is ValueError and str(e) == "Invalid timezone: " + text
        return None


def expected_zone(text):
    """A plain set lookup, after the surrounding white space and the UTC forms
    that never reach the name table."""
    name = text.strip(WHITE_SPACE)
    if name in ("", "z", "Z") or (name.isascii() and name.lower() == "utc"):
        return "UTC"
    return name if name in ZONE_SET else None


def near_misses(name):
    """The name with one character changed, cut short at either end,
    extended, or in another case."""
    out = {name.upper(), name.lower(), name.swapcase(), name * 2, name + "\0" * 100}
    for i, c in enumerate(name):
        for new in (chr(ord(c) ^ 1), chr(ord(c) ^ 0x20), "\0", "\x7f", "\xe9", "\u3000"):
            out.add(name[:i] + new + name[i + 1:])
        out.add(name[:i])
        out.add(name[i + 1:])
    for extra in ("\0", "/", "x", "_", "\xe9", " ", "\u3000"):
        out.update((name + extra, extra + name))
    return out - {name}


def test_every_name_and_its_near_misses_are_looked_up_like_a_set():
    misses = set().union(*map(near_misses, ZONES))
    misses |= {"", "\0", "\0" * 8, "x" * 100_000, "Europe/Paris" + "x" * 100_000, "\xe9" * 33}
    assert {z: looked_up(z) for z in ZONES} == {z: z for z in ZONES}
    assert {m: looked_up(m) for m in misses} == {m: expected_zone(m) for m in misses}


@functools.lru_cache(maxsize=None)
def generator():
    import importlib.util
    import pathlib

    path = pathlib.Path(__file__).resolve().parents[1] / "tools" / "gen_zones.py"
    found = importlib.util.spec_from_file_location("gen_zones", path)
    gen = importlib.util.module_from_spec(found)
    found.loader.exec_module(gen)
    return gen


def test_names_that_reach_a_zones_slot_are_still_compared_in_full():
    # A name that is not a zone rarely lands on a slot whose name has its
    # length, so the tests above seldom reach the word-by-word compare. Build
    # such names with the generator's hash: each differs from the zone in one
    # of the words the lookup compares (the last word of a longer name
    # overlaps the one before: only its own bytes change).
    gen = generator()
    displacement, slot_zone = gen.perfect_hash(ZONES)

    def landing(text):
        h = gen.name_hash(text)
        return ZONES[slot_zone[gen.slot_of(h, displacement[gen.bucket_of(h)], len(ZONES))]]

    chars = [c for c in map(chr, range(0x80)) if c not in WHITE_SPACE]
    impostors, searched = [], 0
    by_length = {}
    for name in ZONES:  # three of each length: every way a name splits into words
        by_length.setdefault(len(name), []).append(name)
    for name in (name for names in by_length.values() for name in names[:3]):
        n = len(name)
        loop_words = (n - 1) // 8
        regions = [range(n)] if n < 8 else (
            [range(8 * k, min(8 * k + 8, n - 8)) for k in range(loop_words)] + [range(8 * loop_words, n)])
        rng = random.Random(name)
        for region in regions:
            # One byte changed where that reaches the slot, else two.
            singles = [(i, c) for i in region for c in chars if c != name[i]]
            rng.shuffle(singles)
            pairs = (((i, rng.choice(chars)), (j, rng.choice(chars)))
                     for _ in range(8000) for i, j in [rng.sample(region, 2)]) if len(region) > 1 else ()
            searched += len(region) > 1
            for change in itertools.chain(([s] for s in singles), pairs):
                text = list(name)
                for i, c in change:
                    text[i] = c
                text = "".join(text)
                if text != name and landing(text) == name:
                    impostors.append(text)
                    break
    assert len(impostors) >= 0.9 * searched
    assert {t: looked_up(t) for t in impostors} == {t: expected_zone(t) for t in impostors}
