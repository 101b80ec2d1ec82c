"""format(pattern): the English token language and its renderer."""
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

import pytest
from hypothesis import given, settings, strategies as st

from conftest import MAX_MS, MIN_MS, T


MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]
WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]


def at(local, zone="UTC"):
    """The value whose wall clock in `zone` reads `local` (naive ISO text)."""
    return T.parse(local, zone)


# A Tuesday: 2024-03-05 07:08:09.007 on the wall clock.
TUE = "2024-03-05T07:08:09.007"


@pytest.mark.parametrize(
    "local, pattern, expected",
    [
        (TUE, "YYYY-MM-DD HH:mm:ss.SSS", "2024-03-05 07:08:09.007"),
        (TUE, "DD/MM/YY", "05/03/24"),
        (TUE, "", ""),
        ("2024-03-05T00:30", "hh:mm A", "12:30 AM"),
        ("2024-03-05T12:05", "hh:mm A", "12:05 PM"),
        ("2024-03-05T12:05", "hh:mm a", "12:05 pm"),
        ("2024-03-05T11:59:59.999", "hh:mm:ss.SSS a", "11:59:59.999 am"),
        ("2024-03-05T23:00", "hh A", "11 PM"),
        ("2024-03-05T00:30", "HH", "00"),
        # Single letters other than A, a and Z are literal text.
        (TUE, "dddd, MMMM D", "Tuesday, March D"),
        (TUE, "ddd MMM", "Tue Mar"),
        (TUE, "Y M D H h m s S d", "Y M D H h m s S d"),
        ("2024-03-05T09:30", "MMmm", "0330"),
        # Runs longer than a token are consumed from the left, longest token first.
        (TUE, "YYYYY", "2024Y"),
        (TUE, "YYY", "24Y"),
        (TUE, "YYYYYYYYYY", "2024202424"),
        (TUE, "MMMMM", "MarchM"),
        (TUE, "MMMMMMM", "MarchMar"),
        (TUE, "MMMMMM", "March03"),
        (TUE, "dddddd", "Tuesdaydd"),
        (TUE, "ddddddd", "TuesdayTue"),
        (TUE, "SSSS", "007S"),
        (TUE, "hhh mmm sss DDD HHH", "07h 08m 09s 05D 07H"),
        (TUE, "ZZZ", "+0000+00:00"),
        # Every A, a and Z is a token, also inside words; brackets escape nothing.
        ("2024-03-05T14:00", "[at] HH", "[pmt] 14"),
        (TUE, "Today is dddd", "Todamy is Tuesday"),
        (TUE, "AaAa", "AMamAMam"),
        (TUE, "Zulu", "+00:00ulu"),
        # Converted text is never matched again: "%m" put in for "MM" is not
        # "m" + "m", and "%B" is not read as a token.
        (TUE, "MMMMmm", "March08"),
        # A written "%" starts a directive of the converted text.
        (TUE, "%j", "065"),
        (TUE, "100%% YYYY", "100% 2024"),
        (TUE, "%A", "%p"),
        (TUE, "%a", "%P"),
        (TUE, "%Z", "%:z"),
        (TUE, "%%Z", "%+00:00"),
        (TUE, "%YYYY", "%Y"),
        (TUE, "%Y %y %B %b %m %d %H %I %M %S %3f %p %P %z %:z", "2024 24 March Mar 03 05 07 07 08 09 007 AM am +0000 +00:00"),
        (TUE, "%F %T", "2024-03-05 07:08:09"),
        (TUE, "[%e] %u %w", "[ 5] 2 2"),
        ("2024-03-17T00:00", "[%e] %u %w", "[17] 7 0"),
        ("2024-12-31T00:00", "%j", "366"),
        ("2023-01-01T00:00", "%j", "001"),
        # Everything else is copied unchanged.
        (TUE, "YYYY\u5e74MM\u6708DD\u65e5", "2024\u5e7403\u670805\u65e5"),
        (TUE, "HH\u00a0mm\t\nss", "07\u00a008\t\n09"),
        (TUE, "\x00YYYY\x7f", "\x002024\x7f"),
    ],
)
def test_patterns(local, pattern, expected):
    assert at(local).format(pattern) == expected


@pytest.mark.parametrize(
    "zone, local, z, zz",
    [
        ("Asia/Kolkata", TUE, "+05:30", "+0530"),
        ("UTC", TUE, "+00:00", "+0000"),
        ("America/New_York", "2024-01-15T10:00", "-05:00", "-0500"),
        ("America/New_York", "2024-07-15T10:00", "-04:00", "-0400"),
        ("Asia/Kathmandu", TUE, "+05:45", "+0545"),
        ("America/St_Johns", TUE, "-03:30", "-0330"),
        # Local mean times with seconds round to the nearest minute:
        # Lagos +0:13:35, El Aaiun -0:52:48.
        ("Africa/Lagos", "1850-06-01T12:00", "+00:14", "+0014"),
        ("Africa/El_Aaiun", "1850-06-01T12:00", "-00:53", "-0053"),
        ("Europe/Paris", "1900-06-01T12:00", "+00:09", "+0009"),
        # Monrovia, -0:44:30: an exact half minute rounds away from zero.
        ("Africa/Monrovia", "1960-06-01T12:00", "-00:45", "-0045"),
    ],
)
def test_offsets(zone, local, z, zz):
    assert at(local, zone).format("Z|ZZ") == f"{z}|{zz}"


@pytest.mark.parametrize(
    "local, yyyy, yy",
    [
        ("0999-06-01", "0999", "99"),
        ("0000-06-01", "0000", "00"),
        ("+10000-06-01", "+10000", "00"),
        ("-0001-06-01", "-0001", "99"),
        ("-0100-06-01", "-0100", "00"),
        ("-12345-06-01", "-12345", "55"),
        ("-262143-01-01", "-262143", "57"),
        ("+262142-12-31", "+262142", "42"),
    ],
)
def test_years(local, yyyy, yy):
    assert at(local).format("YYYY|YY|%Y|%y") == f"{yyyy}|{yy}|{yyyy}|{yy}"


def test_english_names():
    for month in range(1, 13):
        t = at(f"2024-{month:02d}-01")
        assert t.format("MMMM|MMM|%B|%b") == "|".join([MONTHS[month - 1], MONTHS[month - 1][:3]] * 2)
    for day in range(7):  # 2024-03-03 was a Sunday
        t = at(f"2024-03-{3 + day:02d}")
        # The weekday directives are reached through "dddd" and "ddd" only: a
        # written "%A" is "%" followed by a meridiem token.
        assert t.format("dddd|ddd") == f"{WEEKDAYS[day]}|{WEEKDAYS[day][:3]}"


def test_format_leaves_the_value_alone():
    t = at(TUE, "Asia/Kolkata")
    t.format("YYYY")
    assert (t.unix_ms(), t.timezone()) == (T.parse(TUE, "Asia/Kolkata").unix_ms(), "Asia/Kolkata")


ROWS = [("YYYY", "%Y"), ("YY", "%y"), ("MMMM", "%B"), ("MMM", "%b"), ("MM", "%m"), ("DD", "%d"),
        ("HH", "%H"), ("hh", "%I"), ("mm", "%M"), ("ss", "%S"), ("SSS", "%3f"), ("dddd", "%A"),
        ("ddd", "%a"), ("ZZ", "%z"), ("Z", "%:z"), ("A", "%p"), ("a", "%P")]
# What each directive renders for TUE in Asia/Kolkata.
TUE_KOLKATA = {"%Y": "2024", "%y": "24", "%B": "March", "%b": "Mar", "%m": "03", "%d": "05", "%H": "07",
               "%I": "07", "%M": "08", "%S": "09", "%3f": "007", "%A": "Tuesday", "%a": "Tue",
               "%z": "+0530", "%:z": "+05:30", "%p": "AM", "%P": "am"}


def convert_row_by_row(pattern):
    """The conversion as the table states it: row after row, each over the
    stretches not yet converted, left to right, without overlap."""
    pieces = [(pattern, False)]
    for token, directive in ROWS:
        out = []
        for piece, converted in pieces:
            if converted:
                out.append((piece, True))
                continue
            start = 0
            while (j := piece.find(token, start)) >= 0:
                out += [(piece[start:j], False), (directive, True)]
                start = j + len(token)
            out.append((piece[start:], False))
        pieces = out
    return pieces


@settings(max_examples=500, deadline=None)
@given(st.text(alphabet="YMDHhmsSdZAa -x\u00e9", max_size=40))
def test_conversion_row_by_row(pattern):
    expected = "".join(TUE_KOLKATA[p] if converted else p for p, converted in convert_row_by_row(pattern))
    assert at(TUE, "Asia/Kolkata").format(pattern) == expected


# ---------------------------------------------------------------- errors

# The directives a written "%" can reach, besides the converted tokens: "A",
# "a" and "Z" are tokens, so "%A" is "%%p" and renders the literal "%p".
ACCEPTED_AFTER_PERCENT = set("%YyBbmdeHIMSzpPjuwFT") | set("AaZ")


@pytest.mark.parametrize("code", range(128))
def test_every_ascii_character_after_percent(code):
    c = chr(code)
    t = at(TUE)
    if c in ACCEPTED_AFTER_PERCENT:
        assert isinstance(t.format("%" + c), str)
    elif c in ":3":
        with pytest.raises(ValueError) as info:
            t.format("%" + c)
        assert str(info.value) == f'Invalid format pattern: %{c} (unfinished directive "%{c}" at the end)'
    else:
        with pytest.raises(ValueError) as info:
            t.format("%" + c + "YYYY")
        assert str(info.value) == f'Invalid format pattern: %{c}YYYY (unknown directive "%{c}")'


@pytest.mark.parametrize(
    "pattern, message",
    [
        ("YYYY %", 'Invalid format pattern: YYYY % (unfinished directive "%" at the end)'),
        ("%%%", 'Invalid format pattern: %%% (unfinished directive "%" at the end)'),
        ("%:x", 'Invalid format pattern: %:x (unknown directive "%:x")'),
        ("%3F", 'Invalid format pattern: %3F (unknown directive "%3F")'),
        ("%:ZZ", 'Invalid format pattern: %:ZZ (unknown directive "%:Z")'),
        ("x%\u00e9", 'Invalid format pattern: x%\u00e9 (unknown directive "%\u00e9")'),
        ("%\U0001f600!", 'Invalid format pattern: %\U0001f600! (unknown directive "%\U0001f600")'),
        (" %D ", 'Invalid format pattern:  %D  (unknown directive "%D")'),
    ],
)
def test_refused_directives(pattern, message):
    with pytest.raises(ValueError) as info:
        at(TUE).format(pattern)
    assert type(info.value) is ValueError and str(info.value) == message


def test_argument_errors():
    t = at(TUE)
    with pytest.raises(TypeError, match="^argument 'pattern': 'NoneType' object cannot be cast as 'str'$"):
        t.format(None)
    with pytest.raises(TypeError):
        t.format()
    assert t.format(pattern="YYYY") == "2024"


def test_unreadable_value_fails_before_the_pattern():
    # The first instant read in New York falls on a local date before the supported range.
    t = T.from_unix_ms(MIN_MS, "America/New_York")
    with pytest.raises(ValueError, match=rf"^Invalid timestamp \(ms\): {MIN_MS}$"):
        t.format("%q")


def test_long_patterns():
    t = at(TUE)
    assert t.format("YYYY" * 100_000) == "2024" * 100_000
    assert t.format("A" * 300_000) == "AM" * 300_000
    assert t.format("x" * 1_000_000 + "Z") == "x" * 1_000_000 + "+00:00"


@settings(max_examples=500, deadline=None)
@given(st.text(alphabet=st.characters(blacklist_categories=["Cs"])))
def test_any_pattern_gives_text_or_value_error(pattern):
    try:
        assert isinstance(at(TUE, "Asia/Kolkata").format(pattern), str)
    except ValueError as e:
        assert str(e).startswith("Invalid format pattern: " + pattern + " (")


@settings(max_examples=300, deadline=None)
@given(st.text(alphabet="YMDHhmsSdZAa%:3fjFT -x"))
def test_token_soup_gives_text_or_value_error(pattern):
    try:
        at(TUE).format(pattern)
    except ValueError as e:
        assert "directive" in str(e)


# ---------------------------------------------------------------- oracle

ORACLE_ZONES = ["UTC", "Europe/Paris", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe",
                "Africa/Lagos", "Africa/Monrovia", "America/Sao_Paulo", "Pacific/Chatham", "Europe/Dublin"]


def rounded_offset(seconds, colon):
    sign = "-" if seconds < 0 else "+"
    minutes = (abs(seconds) + 30) // 60
    return f"{sign}{minutes // 60:02d}{':' if colon else ''}{minutes % 60:02d}"


@settings(max_examples=400, deadline=None)
@given(st.integers(-62104060800000, 253370764800000), st.sampled_from(ORACLE_ZONES))  # years 2..9998
def test_against_zoneinfo(ms, zone):
    t = T.from_unix_ms(ms, zone)
    d = datetime.fromtimestamp(ms // 1000, timezone.utc).astimezone(ZoneInfo(zone))
    off = int(d.utcoffset().total_seconds())
    expected = (
        f"{d.year:04d}|{d.year % 100:02d}|{d.month:02d}|{MONTHS[d.month - 1]}|{d.day:02d}|"
        f"{WEEKDAYS[(d.weekday() + 1) % 7]}|{d.hour:02d}|{(d.hour + 11) % 12 + 1:02d}|"
        f"{'AM' if d.hour < 12 else 'PM'}|{d.minute:02d}|{d.second:02d}|{ms % 1000:03d}|"
        f"{rounded_offset(off, False)}|{rounded_offset(off, True)}|{d.timetuple().tm_yday:03d}"
    )
    assert t.format("YYYY|YY|MM|MMMM|DD|dddd|HH|hh|A|mm|ss|SSS|ZZ|Z|%j") == expected


# ---------------------------------------------------------------- model over random patterns

ABBREV_MONTHS = [m[:3] for m in MONTHS]
ERA_MS = 146097 * 86400 * 1000  # 400 Gregorian years: months, weekdays and days of the year repeat
UTC_EPOCH = datetime(1970, 1, 1, tzinfo=timezone.utc)
SAFE_LO = int((datetime(10, 1, 1, tzinfo=timezone.utc) - UTC_EPOCH).total_seconds()) * 1000
SAFE_HI = int((datetime(9990, 1, 1, tzinfo=timezone.utc) - UTC_EPOCH).total_seconds()) * 1000
MODEL_ZONES = ["UTC", "Europe/Paris", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe",
               "Africa/Monrovia", "Pacific/Chatham", "America/St_Johns", "Asia/Kathmandu"]


def model_fields(ms, zone):
    """The wall-clock reading by zoneinfo. An instant outside datetime's years
    is moved by whole 400-year eras into them: before 10 AD every zone keeps
    its first (local mean) offset, after 9990 its yearly rule, so the offset
    and the calendar fields other than the year are those of the moved instant."""
    eras = 0
    if ms < SAFE_LO:
        eras = -((SAFE_LO - ms - 1) // ERA_MS + 1)
    elif ms > SAFE_HI:
        eras = (ms - SAFE_HI - 1) // ERA_MS + 1
    d = (UTC_EPOCH + timedelta(milliseconds=ms - eras * ERA_MS)).astimezone(ZoneInfo(zone))
    hour = d.hour
    year = d.year + 400 * eras
    yyyy = f"{year:04d}" if 0 <= year <= 9999 else f"{'-' if year < 0 else '+'}{abs(year):04d}"
    weekday = (d.weekday() + 1) % 7  # 0 = Sunday
    off = int(d.utcoffset().total_seconds())
    return {
        "Y": yyyy, "y": f"{year % 100:02d}", "B": MONTHS[d.month - 1], "b": ABBREV_MONTHS[d.month - 1],
        "m": f"{d.month:02d}", "d": f"{d.day:02d}", "e": f"{d.day:2d}", "H": f"{hour:02d}",
        "I": f"{(hour + 11) % 12 + 1:02d}", "M": f"{d.minute:02d}", "S": f"{d.second:02d}",
        "3f": f"{d.microsecond // 1000:03d}", "A": WEEKDAYS[weekday], "a": WEEKDAYS[weekday][:3],
        "z": rounded_offset(off, False), ":z": rounded_offset(off, True),
        "p": "AM" if hour < 12 else "PM", "P": "am" if hour < 12 else "pm",
        "j": f"{d.timetuple().tm_yday:03d}", "u": str(weekday or 7), "w": str(weekday),
    }


class ModelRefusal(Exception):
    pass


def model_format(pattern, fields):
    """format() by the rules as written: the row-by-row conversion, then the
    directive string read left to right. Each character of the directive
    string remembers where in the pattern it comes from (a put-in directive:
    its token's first letter), which is what a refusal quotes."""
    pieces = [(pattern, False, 0)]
    for token, directive in ROWS:
        out = []
        for piece, converted, at in pieces:
            if converted:
                out.append((piece, True, at))
                continue
            start = 0
            while (j := piece.find(token, start)) >= 0:
                out += [(piece[start:j], False, at + start), (directive, True, at + j)]
                start = j + len(token)
            out.append((piece[start:], False, at + start))
        pieces = out
    stream = []
    for piece, converted, at in pieces:
        stream += [(ch, at if converted else at + k) for k, ch in enumerate(piece)]

    def refuse(percent_at, source=None):
        if source is None:
            raise ModelRefusal(f'Invalid format pattern: {pattern} (unfinished directive "{pattern[percent_at:]}" at the end)')
        raise ModelRefusal(f'Invalid format pattern: {pattern} (unknown directive "{pattern[percent_at:source + 1]}")')

    simple = dict(fields, F=f"{fields['Y']}-{fields['m']}-{fields['d']}",
                  T=f"{fields['H']}:{fields['M']}:{fields['S']}")
    simple["%"] = "%"
    out, i = [], 0
    while i < len(stream):
        ch, source = stream[i]
        if ch != "%":
            out.append(ch)
            i += 1
            continue
        if i + 1 == len(stream):
            refuse(source)
        second, second_at = stream[i + 1]
        if second in ":3":
            if i + 2 == len(stream):
                refuse(source)
            third, third_at = stream[i + 2]
            if third != {":": "z", "3": "f"}[second]:
                refuse(source, third_at)
            out.append(fields[second + third])
            i += 3
        elif second in simple:
            out.append(simple[second])
            i += 2
        else:
            refuse(source, second_at)
    return "".join(out)


def format_or_refusal(t, pattern):
    try:
        return t.format(pattern)
    except ValueError as e:
        return ("refused", str(e))


def model_or_refusal(pattern, fields):
    try:
        return model_format(pattern, fields)
    except ModelRefusal as e:
        return ("refused", str(e))


PATTERN_PIECES = st.one_of(
    st.sampled_from([token for token, _ in ROWS]),
    st.builds(lambda c, k: c * k, st.sampled_from("YMDHhmsSdZAa"), st.integers(1, 9)),
    st.sampled_from(["-", ":", " ", "/", ".", ", ", "T", "x", "at", "[", "]", "[at]", "[YYYY]", "\\", "\\Y",
                     "Do", "Q", "\u00e9", "\u5e74", "\t", "\u00a0", "\U0001f600", "\x00"]),
    # Written directives, a few refused or unfinished.
    st.sampled_from(["%" + c for c in "YyBbmdeHIMSzpPjuwFTAaZ%"] + ["%3f", "%:z", "%%Z", "%q", "%:", "%3x"]),
)


# Instants in datetime's years, and as many in far years (whole eras away, kept
# two days inside the supported range so that every zone can read them).
INSTANTS = st.one_of(
    st.integers(SAFE_LO, SAFE_HI),
    st.builds(lambda ms, eras: ms + eras * ERA_MS, st.integers(SAFE_LO, SAFE_HI), st.integers(-655, 630))
    .map(lambda ms: min(max(ms, MIN_MS + 2 * 86400000), MAX_MS - 2 * 86400000)),
)


@settings(max_examples=600, deadline=None)
@given(st.lists(PATTERN_PIECES, max_size=50).map("".join), INSTANTS, st.sampled_from(MODEL_ZONES))
def test_random_patterns_against_model(pattern, ms, zone):
    assert format_or_refusal(T.from_unix_ms(ms, zone), pattern) == \
        model_or_refusal(pattern, model_fields(ms, zone))


@pytest.mark.parametrize("shape", ["{}dddd MMMM ZZ", "dddd{}Z", "{}YYYYYYY", "Z{}MMMMMMM A", "{}%j Z"])
def test_outputs_around_the_inline_size(shape):
    # Lengths on both sides of what the result holds without its heap string.
    t = at(TUE, "Asia/Kolkata")
    fields = model_fields(t.unix_ms(), "Asia/Kolkata")
    for k in range(100, 200):
        pattern = shape.format("-" * k)
        assert t.format(pattern) == model_format(pattern, fields)
