"""Shared pieces of the fuzz harnesses: input builders and the checks every result must pass.

A harness call may return a value or raise ValueError, TypeError or OverflowError; anything
else (a crash, a SystemError, a failed check below) is a finding.
"""

import zoneinfo

import varneltime

zoneinfo.reset_tzpath(to=[])

T = varneltime.varnel_time
D = varneltime.varnel_duration

ALLOWED = (ValueError, TypeError, OverflowError)

I64_MIN, I64_MAX = -(2**63), 2**63 - 1
I32_MIN, I32_MAX = -(2**31), 2**31 - 1
MIN_YEAR, MAX_YEAR = -262143, 262142
DAY_MS = 86_400_000


def days_from_civil(y, m, d):
    y -= m <= 2
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


def civil_from_days(z):
    z += 719468
    era = z // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    d = doy - (153 * mp + 2) // 5 + 1
    m = mp + 3 if mp < 10 else mp - 9
    return yoe + era * 400 + (m <= 2), m, d


def is_leap(y):
    return y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)


def days_in_month(y, m):
    return 29 if m == 2 and is_leap(y) else [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1]


MIN_MS = days_from_civil(MIN_YEAR, 1, 1) * DAY_MS
MAX_MS = days_from_civil(MAX_YEAR, 12, 31) * DAY_MS + DAY_MS - 1

ZONES = sorted(zoneinfo.available_timezones())
# Zones with gaps longer than three hours, odd offsets, negative daylight saving or wide offsets.
HARD_ZONES = ["UTC", "Pacific/Apia", "Africa/Monrovia", "America/St_Johns", "Australia/Lord_Howe",
              "Asia/Kathmandu", "Etc/GMT-14", "Etc/GMT+12", "Europe/Dublin", "Pacific/Kiritimati",
              "America/New_York", "Europe/Paris", "Asia/Kolkata", "Antarctica/Troll", "Africa/Casablanca",
              "America/Sao_Paulo", "Pacific/Chatham", "Europe/London", "Asia/Tokyo", "Pacific/Kwajalein"]

UNIT_NAMES = {
    "ms": "millisecond", "millisecond": "millisecond", "milliseconds": "millisecond",
    "s": "second", "sec": "second", "second": "second", "seconds": "second",
    "m": "minute", "min": "minute", "minute": "minute", "minutes": "minute",
    "h": "hour", "hour": "hour", "hours": "hour",
    "d": "day", "day": "day", "days": "day",
    "w": "week", "week": "week", "weeks": "week",
    "mo": "month", "month": "month", "months": "month",
    "q": "quarter", "quarter": "quarter", "quarters": "quarter",
    "y": "year", "year": "year", "years": "year",
}
FIELD_NAMES = {
    "ms": "millisecond", "millisecond": "millisecond", "milliseconds": "millisecond",
    "s": "second", "sec": "second", "second": "second", "seconds": "second",
    "m": "minute", "min": "minute", "minute": "minute", "minutes": "minute",
    "h": "hour", "hour": "hour", "hours": "hour",
    "d": "day", "day": "day", "days": "day", "weekday": "day", "week_day": "day",
    "dayofweek": "day", "day_of_week": "day",
    "date": "date", "dates": "date", "dayofmonth": "date", "day_of_month": "date",
    "mo": "month", "month": "month", "months": "month",
    "q": "quarter", "quarter": "quarter", "quarters": "quarter",
    "y": "year", "year": "year", "years": "year",
}
UNITS = ["millisecond", "second", "minute", "hour", "day", "week", "month", "quarter", "year"]
TIMELINE_MS = {"millisecond": 1, "second": 1000, "minute": 60_000, "hour": 3_600_000}
UNIT_LIST = "millisecond, second, minute, hour, day, week, month, quarter, year"
FIELD_LIST = "millisecond, second, minute, hour, day, date, month, quarter, year"
LOCALES = ["en", "fr", "es", "de", "pt"]
INCLUSIVITIES = ["()", "(]", "[)", "[]"]

# Unicode White_Space (str.strip() also strips U+001C..U+001F, which are not white space).
WHITE_SPACE = "\t\n\v\f\r \x85\xa0\u1680" + "".join(map(chr, range(0x2000, 0x200B))) + "\u2028\u2029\u202f\u205f\u3000"


def trim(text):
    return text.strip(WHITE_SPACE)


def ascii_lower(text):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def expected_unit(text):
    return UNIT_NAMES.get(ascii_lower(trim(text)))


def expected_field(text):
    return FIELD_NAMES.get(ascii_lower(trim(text)))


def expected_locale(text):
    """The pack code for a locale text, or None when it names no pack."""
    if text is None:
        return "en"
    t = trim(text)
    if not t:
        return "en"
    sub = ascii_lower(t).split("-", 1)[0]
    return sub if sub in LOCALES else None


def expected_zone(text):
    """The zone name a zone text gives, or None when it names no zone."""
    if text is None:
        return "UTC"
    t = trim(text)
    if t == "" or t in ("z", "Z") or (len(t) == 3 and ascii_lower(t) == "utc"):
        return "UTC"
    return t if t in ZONE_SET else None


ZONE_SET = set(ZONES)


def outcome(fn, *args):
    """('ok', result) or ('error', type, message); exceptions outside ALLOWED propagate."""
    try:
        return ("ok", fn(*args))
    except ALLOWED as e:
        return ("error", type(e), str(e))


def check_error(fn, *args):
    """Runs a call that may fail; returns its result or None after an allowed exception."""
    try:
        return fn(*args)
    except ALLOWED:
        return None


def wall_ms(arr):
    y, m0, d, hh, mi, ss, ms = arr
    return (days_from_civil(y, m0 + 1, d) * 86400 + hh * 3600 + mi * 60 + ss) * 1000 + ms


def check_time(t, zone_name=None):
    """The invariants of every VarnelTime the library hands out."""
    assert type(t) is T
    ms = t.unix_ms()
    assert MIN_MS <= ms <= MAX_MS, ms
    assert t.is_valid()
    assert t.value_of() == ms
    assert t.unix() == (abs(ms) // 1000 if ms >= 0 else -(abs(ms) // 1000))  # toward zero
    name = t.timezone()
    assert name in ZONE_SET or name == "UTC", name
    if zone_name is not None:
        assert name == zone_name, (name, zone_name)
    r = repr(t)
    assert r.startswith("VarnelTime(") and r.endswith("')"), r
    try:
        arr = t.to_array()
        iso = t.to_iso()
    except ValueError as e:
        # Only a local reading within a day of either end of the range may fail.
        assert abs(ms - MIN_MS) < DAY_MS or abs(MAX_MS - ms) < DAY_MS, (ms, name, e)
        assert str(e) == f"Invalid timestamp (ms): {ms}", str(e)
        return
    assert len(arr) == 7
    offset_ms = wall_ms(arr) - ms
    assert abs(offset_ms) < 26 * 3_600_000, offset_ms
    assert t.utc_offset() == int(offset_ms / 60_000)
    assert [t.year(), t.month(), t.date(), t.hour(), t.minute(), t.second(), t.millisecond()] == arr
    assert 0 <= arr[1] <= 11 and 1 <= arr[2] <= days_in_month(arr[0], arr[1] + 1)
    assert 0 <= arr[3] <= 23 and 0 <= arr[4] <= 59 and 0 <= arr[5] <= 59 and 0 <= arr[6] <= 999
    assert r == f"VarnelTime(iso='{iso}', timezone='{name}')", r
    if 0 <= arr[0] <= 9999 and offset_ms % 60_000 == 0:
        assert T.parse(iso, name).unix_ms() == ms, (iso, ms)


class Texts:
    """Builds caller texts from fuzz data: fragments of meaningful text mixed with raw characters."""

    FRAGMENTS = [
        "", " ", "  ", "\t", "\n", "\xa0", "\u3000", "\u2028", "\x1c", "\u200b", "\u2212", "-", "+", ":",
        ".", ",", "/", "T", "t", "Z", "z", "W", "%", "%%", "%j", "%:z", "%3f", "%.3f", "%s", "%n", "[", "]",
        "(", ")", "[]", "()", "(]", "[)", "0", "00", "01", "09", "1", "12", "13", "23", "24", "29", "30", "31",
        "32", "59", "60", "61", "99", "999", "1000", "123456789", "1234567890123", "0000", "1970", "2024",
        "9999", "10000", "262142", "262143", "-262143", "-262144", "+262142", "99999999999999999999",
        "2024-03-10", "2024-03-10T02:30:00", "2024-11-03 01:30", "2011-12-30 12:00", "2024-02-29",
        "2023-02-29", "T10:30:00.123", ":00.5", "+05:30", "-05:00", "+23:59", "+24:00", "Z",
        "YYYY", "YY", "MMMM", "MMM", "MM", "M", "DD", "D", "dddd", "ddd", "d", "HH", "H", "hh", "h",
        "mm", "m", "ss", "s", "SSS", "ZZ", "A", "a", "Do", "Q", "x",
        "January", "mar", "MAY", "Sunday", "tue", "am", "PM",
        "ms", "sec", "Min", "hours", "Day", "w", "mo", "Q", "years", "fortnight", "date", "weekday",
        "day_of_week", "dayofmonth", "en", "fr", "ES", "de-DE", "pt-BR", "en_US", "-en", "eng",
        "utc", "UtC", "UTC", "Etc/UTC", "Europe/Paris", "America/New_York", "Pacific/Apia", "US/Eastern",
        "Africa/Monrovia", "europe/paris", "Mars/Base", "\u0130", "\u00e9", "\U0001f600", "\x00",
    ]

    def __init__(self, fdp):
        self.fdp = fdp

    def text(self, max_pieces=8):
        fdp = self.fdp
        parts = []
        for _ in range(fdp.ConsumeIntInRange(0, max_pieces)):
            if fdp.ConsumeBool():
                parts.append(fdp.PickValueInList(self.FRAGMENTS))
            else:
                parts.append(fdp.ConsumeUnicodeNoSurrogates(fdp.ConsumeIntInRange(0, 6)))
        return "".join(parts)

    def maybe(self, text):
        return None if self.fdp.ConsumeIntInRange(0, 7) == 0 else text

    def zone(self):
        fdp = self.fdp
        k = fdp.ConsumeIntInRange(0, 5)
        if k == 0:
            return None
        if k == 1:
            return fdp.PickValueInList(ZONES)
        if k == 2:
            return fdp.PickValueInList(HARD_ZONES)
        if k == 3:
            return fdp.PickValueInList(["", " ", "z", "Z", " utc ", "uTc", "UTC\t", "\u3000Europe/Paris",
                                        "Europe/Paris ", "europe/paris", "UTC+1", "+05:00", "zz"])
        return self.text(4)

    def int64(self):
        fdp = self.fdp
        k = fdp.ConsumeIntInRange(0, 3)
        if k == 0:
            return fdp.ConsumeIntInRange(I64_MIN, I64_MAX)
        if k == 1:
            return fdp.ConsumeIntInRange(-1000, 1000)
        if k == 2:
            return self.clamp64(fdp.PickValueInList(EDGE_INTS) + fdp.ConsumeIntInRange(-2, 2))
        return fdp.ConsumeIntInRange(MIN_MS - 2 * DAY_MS, MAX_MS + 2 * DAY_MS)

    def clamp64(self, v):
        return max(I64_MIN, min(I64_MAX, v))

    def instant(self):
        """An instant in range: anywhere, near a range end, or in the years where zones change."""
        fdp = self.fdp
        k = fdp.ConsumeIntInRange(0, 3)
        if k == 0:
            return fdp.ConsumeIntInRange(MIN_MS, MAX_MS)
        if k == 1:
            return fdp.PickValueInList([MIN_MS, MAX_MS]) + fdp.ConsumeIntInRange(-3 * DAY_MS, 3 * DAY_MS) * \
                (1 if fdp.ConsumeBool() else 0)
        return fdp.ConsumeIntInRange(-5_000_000_000_000, 4_200_000_000_000)

    def time(self):
        ms = max(MIN_MS, min(MAX_MS, self.instant()))
        zone = self.fdp.PickValueInList(HARD_ZONES if self.fdp.ConsumeBool() else ZONES)
        return T.from_unix_ms(ms, zone)


EDGE_INTS = [0, 1, -1, I64_MIN, I64_MAX, I32_MIN, I32_MAX, 2**31, -(2**31) - 1, MIN_MS, MAX_MS,
             MIN_YEAR, MAX_YEAR, 9223372036854775, 3_507_324_295, 1_169_108_098, 292_277_024,
             DAY_MS, 86400, 3_600_000, 60_000, 1000, 12, 7, 53, 366, 106_751_991_167_300,
             I64_MAX // 1000, I64_MAX // 60000, I64_MAX // 3_600_000, I64_MAX // DAY_MS,
             I64_MAX // (7 * DAY_MS), 2**53, -(2**53)]
