"""Fuzzes the Arrow import of varneltime.columns with hand-made C data (tests/arrow_factory.py):
random lengths, offsets, null counts, buffer counts, NULL buffers, children and release
callbacks, random offsets, views, validity bits and stated sizes against real buffers of exact
size, arrays and streams of several chunks, read by parse, to_iso, get and format.

The harness only forges what a consumer can see: a lie no check could catch (a length past
the real buffers, an offset past the data when the last offset is the only bound, a stated
size larger than its buffer) is never made. Against that, every outcome must be:
- a ValueError or TypeError where the struct breaks the C data interface (by the rules in
  `verdict` below) or where pyarrow's full validation refuses the data;
- otherwise rows equal to what the scalar methods give for pyarrow's reading of the same data
  (a refusal of valid data is a finding too);
- each export released exactly once.
A crash, a sanitizer report, any other exception or a failed check is a finding.

    bash fuzz/run.sh arrow 600                    # atheris, with native coverage
    python fuzz/fuzz_arrow.py --plain 60 [SEED]   # random inputs for 60 s, no atheris needed

The plain mode runs against whatever build PYTHONPATH gives (a sanitizer build in CI), prints
the number of executions and how their outcomes split (what the rules required / what the call
did), and exits 1 on a finding, printing its seed for a replay with `--replay SEED`.
"""

import collections
import os
import random
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))

PLAIN = len(sys.argv) > 1 and sys.argv[1] in ("--plain", "--replay")
if PLAIN:
    import arrow_factory as F
    from common import MAX_MS, MIN_MS, T
else:
    import atheris
    with atheris.instrument_imports():
        import arrow_factory as F
        from common import MAX_MS, MIN_MS, T

import pyarrow as pa
import pyarrow.compute as pc

from varneltime import columns as C

I64_MIN, I64_MAX = -(2**63), 2**63 - 1
ALLOWED = (ValueError, TypeError)

# format -> (layout, scale of a 64-bit value to ms as (multiply, floor-divide))
FORMATS = {
    "l": ("fixed", (1, 1)), "tss:": ("fixed", (1000, 1)), "tsm:UTC": ("fixed", (1, 1)),
    "tsu:Asia/Tokyo": ("fixed", (1, 1000)), "tsn:": ("fixed", (1, 1_000_000)),
    "u": ("offsets", None), "U": ("offsets", None), "vu": ("views", None), "n": ("null", None),
}
# Formats not read, by the layout their buffers have: a TypeError (or a ValueError for their structure).
UNREAD = {"fixed": ["g", "i", "tdm", "d:10,2"], "offsets": ["z", "Z"], "views": ["vz"], "null": ["+s"]}
BUFFERS = {"fixed": 2, "offsets": 3, "null": 0}
TEXT_PIECES = ["2024-01-15", "2024-03-10T02:30:00Z", "1969-12-31T23:59:59.999Z", "T10:30", ":00.5", "+05:30", "Z",
               " ", "2024-02-30", "99999", "x", "", "-", "2024-11-03 01:30", "20240115", "2024-W03-1", "\t"]
INT_EDGES = [0, 1, -1, I64_MIN, I64_MAX, MIN_MS, MAX_MS, MIN_MS - 1, MAX_MS + 1, 1715000000000, 1727000000000,
             -2208988800000, 2**53, 9223372036854775, -9223372036854775]
ZONES = [None, "UTC", "Europe/Paris", "Asia/Kolkata", "America/St_Johns"]
PATTERN = "YYYY-MM-DD HH:mm:ss.SSS dddd Z"


class Draws:
    """The choices of one input, from atheris' data or from a seeded generator."""

    def __init__(self, fdp=None, rng=None):
        self.fdp, self.rng = fdp, rng

    def int(self, lo, hi):
        return self.fdp.ConsumeIntInRange(lo, hi) if self.fdp else self.rng.randint(lo, hi)

    def bool(self):
        return self.int(0, 1) == 1

    def pick(self, items):
        return items[self.int(0, len(items) - 1)]

    def chance(self, n):
        """True one time in n."""
        return self.int(0, n - 1) == 0

    def bytes(self, n):
        return bytes(self.int(0, 255) for _ in range(n))


# ---------------------------------------------------------------- making data

def int_value(d):
    k = d.int(0, 3)
    if k == 0:
        return clamp64(d.pick(INT_EDGES) + d.int(-2, 2))
    if k == 1:
        return d.int(-10**6, 10**6)
    if k == 2:
        return d.int(I64_MIN, I64_MAX)
    return d.int(-5 * 10**12, 5 * 10**12)


def text_value(d):
    if d.chance(8):  # printable ASCII noise
        return "".join(chr(d.int(32, 126)) for _ in range(d.int(0, 30)))
    return "".join(d.pick(TEXT_PIECES) for _ in range(d.int(0, 3)))


def make_chunk(d, fmt):
    """A well-formed array of fmt (its physical rows, some before its offset), then forged."""
    layout = FORMATS.get(fmt, (None,))[0] or next(k for k, v in UNREAD.items() if fmt in v)
    rows = d.int(0, 12)
    offset = d.int(0, rows)
    nulls = d.chance(3)
    if layout == "null":
        return F.Array(fmt, rows - offset, [], null_count=rows - offset, offset=offset)
    if layout == "fixed":
        values = [None if nulls and d.chance(3) else int_value(d) for _ in range(rows)]
        return F.int64(values, offset=offset, format=fmt)
    texts = [None if nulls and d.chance(3) else text_value(d) for _ in range(rows)]
    if layout == "views":
        return F.string_view(texts, offset=offset, buffer_limit=d.pick([13, 32, 64, 1000]), format=fmt)
    return F.utf8(texts, offset=offset, large=fmt in ("U", "Z"), format=fmt)


def replace(arr, index, data):
    return arr.forged(buffers={index: F.Buffer(data)})


def clamp64(v):
    return min(max(v, I64_MIN), I64_MAX)


def forge(d, arr, layout):
    """Zero or more forgeries a consumer can see: first the slice (so that the offsets and views
    forged next are bounded by the rows the consumer will read), then the rest."""
    if d.chance(3):
        if d.chance(3):  # a length or offset out of any range
            field = d.pick(["length", "offset"])
            values = [-1, -2, I64_MIN, I64_MAX, 2**62, I64_MAX - arr.length + 1]
            if layout == "null" and field == "length":
                values = values[:3]  # a valid null array too long to hold is the test module's MemoryError case
            arr = arr.forged(**{field: clamp64(d.pick(values))})
        elif arr.length > 0:  # a legal shorter slice of the same buffers
            cut = d.int(0, arr.length)
            shift = d.int(0, cut)
            arr = arr.forged(offset=arr.offset + shift, length=arr.length - cut)
    for _ in range(d.int(0, 3)):
        k = d.int(0, 9)
        if k == 0:
            n = arr.length
            arr = arr.forged(null_count=clamp64(d.pick([-1, -1, -2, 0, 1, n, n + 1, d.int(-5, 40)])))
        elif k == 1 and layout != "views":
            arr = arr.forged(n_buffers=d.int(0, 5))
        elif k == 1:  # views: too few for the views and sizes, or more than there are (NULLs beyond)
            arr = arr.forged(n_buffers=d.pick([0, 1, 2, len(arr.buffers or ()) + d.int(1, 3)]))
        elif k == 2 and arr.buffers:
            arr = arr.forged(buffers={d.int(0, len(arr.buffers) - 1): None})
        elif k == 3 and d.chance(3):
            arr = arr.forged(buffers=None)
        elif k == 4 and d.chance(2):
            arr = arr.forged(release=None) if d.bool() else arr.forged(n_children=1)
        elif k == 5 and arr.buffers and arr.buffers[0] is not None:  # any validity bits
            arr = replace(arr, 0, d.bytes(arr.buffers[0].size))
        elif k in (6, 7, 8) and layout == "offsets" and arr.buffers and arr.buffers[1] is not None:
            arr = forge_offsets(d, arr)
        elif k in (6, 7, 8) and layout == "views" and arr.buffers and arr.buffers[1] is not None:
            arr = forge_views(d, arr)
        elif k == 9:
            arr = arr.forged(release="raise")
    return arr


def forge_offsets(d, arr):
    wide = arr.format in ("U", "Z")
    code, width = ("q", 8) if wide else ("i", 4)
    offsets = list(struct.unpack(f"<{arr.buffers[1].size // width}{code}", arr.buffers[1].read()))
    data = arr.buffers[2].read() if arr.buffers[2] is not None else b""
    for _ in range(d.int(1, 3)):
        j = d.int(0, len(offsets) - 1)
        v = d.pick([-1, 0, len(data), d.int(-8, len(data) + 16), I64_MIN if wide else -(2**31),
                    (2**40 if wide else 2**31 - 1), offsets[j] + d.int(-3, 3)])
        offsets[j] = v
    # The last offset read is the consumer's only bound on the data: the data must reach it.
    last = arr.offset + arr.length
    if 0 <= arr.offset and 0 <= arr.length and last < len(offsets):
        bound = offsets[last]
        if bound > len(data) + 64:
            offsets[last] = bound = len(data) + d.int(0, 64)
        data += b"x" * max(0, bound - len(data))
    lo, hi = (I64_MIN, I64_MAX) if wide else (-(2**31), 2**31 - 1)
    offsets = [min(max(v, lo), hi) for v in offsets]
    arr = replace(arr, 1, struct.pack(f"<{len(offsets)}{code}", *offsets))
    return replace(arr, 2, data) if arr.buffers[2] is not None else arr


def forge_views(d, arr):
    raw = bytearray(arr.buffers[1].read())
    k = len(arr.buffers) - 3  # the real count, whatever n_buffers says
    variadic = [arr.buffers[2 + i].read() if arr.buffers[2 + i] is not None else b"" for i in range(k)]
    sizes = list(struct.unpack(f"<{k}q", arr.buffers[-1].read())) if arr.buffers[-1] is not None else []
    rows = len(raw) // 16
    for _ in range(d.int(1, 3)):
        if rows and d.int(0, 3):
            j = d.int(0, rows - 1)
            length = d.pick([-1, I64_MIN >> 32, 0, d.int(0, 12), d.int(13, 80), 2**31 - 1])
            index = d.pick([-1, 0, k - 1, k, d.int(-2, k + 2)])
            at = d.pick([-1, 0, d.int(0, 90), 2**31 - 1])
            if 0 <= length <= 12:
                raw[16 * j:16 * j + 16] = struct.pack("<i", length) + bytes(d.int(48, 57) for _ in range(length)).ljust(12, b"\0")
            else:
                # The prefix is the data's first bytes where the range is real, so that only the range is in question.
                good = 0 <= index < k and 0 <= at and at + max(length, 0) <= len(variadic[index])
                prefix = variadic[index][at:at + 4] if good else b"2024"
                raw[16 * j:16 * j + 16] = struct.pack("<i4sii", length, prefix.ljust(4, b"\0"), index, at)
        elif sizes:
            # A stated size may only be smaller than its buffer (a larger one is a lie no check can see).
            i = d.int(0, len(sizes) - 1)
            sizes[i] = d.pick([-1, 0, d.int(0, max(sizes[i], 0)), I64_MIN])
    arr = replace(arr, 1, bytes(raw))
    if arr.buffers[-1] is not None:
        arr = replace(arr, len(arr.buffers) - 1, struct.pack(f"<{len(sizes)}q", *sizes))
    return arr


# ---------------------------------------------------------------- what the outcome must be

DEFECT, TOLERATED, VALID = "defect", "tolerated", "valid"


def verdict(arr, fmt):
    """DEFECT (must be refused), TOLERATED (refused or read as a consumer that ignores the oddity
    would), or VALID, by the C data interface's rules for the structure and the offsets/views."""
    layout = FORMATS[fmt][0] if fmt in FORMATS else None
    if arr.release is None:
        return DEFECT
    n, off, nc, nb = arr.length, arr.offset, arr.null_count, arr.n_buffers
    if n < 0 or off < 0 or off + n > I64_MAX or nc < -1:
        return DEFECT
    if layout is None:
        return DEFECT  # not read: a TypeError at best
    if (nb < 3) if layout == "views" else (nb != BUFFERS[layout]):
        return DEFECT
    if nb > 0 and arr.buffers is None:
        return DEFECT
    if off + n > 2**59:
        # Rows past any buffer an address space can hold: a consumer can tell, and must refuse
        # to read them (with no rows to read, or no buffers, refusing is sound too).
        return DEFECT if n > 0 and layout != "null" else TOLERATED
    odd = arr.n_children != 0 or nc > n

    def buf(i):
        return arr.buffers[i] if arr.buffers is not None and i < len(arr.buffers) else None

    if layout == "null":
        return TOLERATED if odd else VALID
    if nc > 0 and buf(0) is None:
        return DEFECT if n > 0 else TOLERATED
    if nc > 0:
        bits = buf(0).read()
        if sum(not (bits[r >> 3] >> (r & 7)) & 1 for r in range(off, off + n)) != nc:
            odd = True
    if n == 0:
        return TOLERATED if odd else VALID
    if layout == "fixed":
        return DEFECT if buf(1) is None else (TOLERATED if odd else VALID)
    if buf(1) is None:
        return DEFECT
    if layout == "offsets":
        wide = fmt == "U"
        code, width = ("q", 8) if wide else ("i", 4)
        offsets = struct.unpack_from(f"<{n + 1}{code}", buf(1).read(), off * width)
        if offsets[0] < 0 or any(b < a for a, b in zip(offsets, offsets[1:])):
            return DEFECT
        if buf(2) is None and offsets[-1] != offsets[0]:
            return DEFECT
        return TOLERATED if odd else VALID
    k = nb - 3
    if k > 0 and buf(nb - 1) is None:
        return DEFECT
    sizes = struct.unpack(f"<{k}q", buf(nb - 1).read()) if k > 0 else ()
    views = buf(1).read()
    valid_bits = buf(0).read() if nc != 0 and buf(0) is not None else None
    for r in range(off, off + n):
        length, _, index, at = struct.unpack_from("<i4sii", views, 16 * r)
        if length <= 12 and length >= 0:
            continue
        bad = length < 0 or not 0 <= index < k or buf(2 + index) is None or at < 0 or at + length > sizes[index]
        if bad:
            if valid_bits is not None and not (valid_bits[r >> 3] >> (r & 7)) & 1:
                odd = True  # a broken view in a null row: refusing it or not are both sound
            else:
                return DEFECT
    if any(buf(2 + i) is None or sizes[i] < 0 for i in range(k)):
        odd = True
    return TOLERATED if odd else VALID


def cleaned(arr):
    """The array as a consumer that ignores the oddities reads it: no children, nulls from the
    bitmap, no broken views in null rows, no unused NULL or negative-sized variadic buffers."""
    nc = arr.null_count
    fields = {"n_children": 0, "null_count": -1 if nc > 0 else nc, "release": "ok"}
    buffers = {}
    if nc == 0 and arr.buffers:
        buffers[0] = None
    if arr.format == "vu" and arr.length > 0:
        k = arr.n_buffers - 3
        views = bytearray(arr.buffers[1].read())
        if nc != 0 and arr.buffers[0] is not None:
            bits = arr.buffers[0].read()
            for r in range(arr.offset, arr.offset + arr.length):
                if not (bits[r >> 3] >> (r & 7)) & 1:
                    views[16 * r:16 * r + 16] = bytes(16)
            buffers[1] = F.Buffer(views)
        for i in range(k):
            if arr.buffers[2 + i] is None:
                buffers[2 + i] = F.Buffer(b"")
        sizes = struct.unpack(f"<{k}q", arr.buffers[-1].read()) if k else ()
        if any(v < 0 for v in sizes):
            buffers[len(arr.buffers) - 1] = F.Buffer(struct.pack(f"<{k}q", *[max(v, 0) for v in sizes]))
    if arr.format in ("u", "U") and arr.length > 0 and arr.buffers[2] is None:
        # No data where no row has any (pyarrow wants a buffer as long as the last offset).
        code, width = ("q", 8) if arr.format == "U" else ("i", 4)
        (last,) = struct.unpack_from(f"<{code}", arr.buffers[1].read(), (arr.offset + arr.length) * width)
        buffers[2] = F.Buffer(b"x" * max(last, 0))
    if buffers:
        fields["buffers"] = buffers
    return arr.forged(**fields)


def pyarrow_rows(arr, fmt):
    """pyarrow's values of the array after its full validation, or None when it refuses them."""
    try:
        got = pa.array(cleaned(arr))
        got.validate(full=True)
        if FORMATS[fmt][0] == "fixed":
            got = pc.cast(got, pa.int64())
        return got.to_pylist()
    except Exception:  # noqa: BLE001 - any refusal by pyarrow
        return None


def scalar_row(kind, value, fmt, zone):
    if zone is None and fmt.startswith("ts") and fmt[4:]:
        zone = fmt[4:]  # a time column's own zone, when it has one and the call names none
    try:
        if value is None:
            return None
        if kind == "parse":
            return T.parse(value, zone).unix_ms()
        mul, div = FORMATS[fmt][1] or (1, 1)
        t = T.from_unix_ms(value * mul // div, zone)
        return {"to_iso": t.to_iso, "get": t.year, "format": lambda: t.format(PATTERN)}[kind]()
    except (ValueError, OverflowError):
        return None


CALLS = {
    "to_iso": lambda col, zone, threads: C.to_iso(col, zone, errors="null", threads=threads).to_list(),
    "get": lambda col, zone, threads: C.get(col, "year", zone, errors="null", threads=threads).to_list(),
    "format": lambda col, zone, threads: C.format(col, PATTERN, zone, errors="null", threads=threads).to_list(),
    "parse": lambda col, zone, threads: [None if t is None else t.unix_ms()
                                         for t in C.parse(col, zone, errors="null", threads=threads).to_list()],
}


def expect(chunks, fmt, kind, zone):
    """(must refuse, may refuse, rows) for the chunks read under fmt by kind."""
    layout = FORMATS[fmt][0] if fmt in FORMATS else None
    readable = layout == "null" or (layout == "fixed") == (kind != "parse")
    must, may, rows = not readable, False, []
    for arr in chunks:
        v = verdict(arr, fmt)
        if v == DEFECT:
            return True, True, None
        if must:
            continue
        values = [] if arr.length == 0 else pyarrow_rows(arr, fmt)
        if values is None:
            return True, True, None  # pyarrow's full validation refuses the data
        may = may or v == TOLERATED
        rows += [scalar_row(kind, x, fmt, zone) for x in values]
    if must and not chunks:
        # A stream of a type not read that ends before its first chunk gives no rows today
        # (an array of it is a TypeError): either is accepted here.
        return False, True, []
    return must, may or must, rows


OUTCOMES = collections.Counter()  # (what the model says, what happened): executions


def check(d):
    fmt = d.pick([f for v in UNREAD.values() for f in v]) if d.chance(12) else d.pick(list(FORMATS))
    layout = FORMATS[fmt][0] if fmt in FORMATS else next(k for k, v in UNREAD.items() if fmt in v)
    if d.chance(8):
        kind = d.pick(list(CALLS))
    else:
        kind = d.pick(["parse"] if layout in ("offsets", "views") else ["to_iso", "get", "format"])
    zone, threads = d.pick(ZONES), d.pick([1, 1, 2])
    stream = d.chance(3)
    chunks = []
    for _ in range(d.int(1, 3) if stream else 1):
        if stream and d.chance(8):
            # A chunk of another layout, told apart by its buffer count (so never forged further).
            chunks.append(make_chunk(d, "u" if layout == "fixed" else "l").forged(format=fmt))
        else:
            chunks.append(forge(d, make_chunk(d, fmt), layout))
    if stream:
        # A chunk whose release is NULL is how a stream says it has ended.
        ends = [i for i, c in enumerate(chunks) if c.release is None]
        read = chunks[:ends[0]] if ends else chunks
    must, may, rows = expect(read if stream else chunks, fmt, kind, zone)
    if stream:
        fail_at = d.int(0, len(chunks)) if d.chance(6) else None
        producer = F.Stream(chunks, format=fmt, fail_at=fail_at, release=None if d.chance(20) else "ok")
        if fail_at is not None and fail_at <= len(read) or producer.release is None:
            must = may = True
        owners = [producer, producer.schema] + chunks
    else:
        producer = chunks[0]
        owners = chunks
    what = f"{kind} of a {fmt} {'stream' if stream else 'array'} in {zone}"
    expected = "must refuse" if must else "may refuse" if may else "must read"
    try:
        got = CALLS[kind](producer, zone, threads)
    except ALLOWED as e:
        OUTCOMES[expected, "refused"] += 1
        assert may, f"{what} refused valid data: {type(e).__name__}: {e}"
    else:
        OUTCOMES[expected, f"read {'no' if not got else 'some'} rows"] += 1
        assert not must, f"{what} read broken data: {got[:8]}"
        assert got == rows, f"{what}: rows {got[:8]} where pyarrow's data gives {rows[:8]}"
    del producer
    for o in owners:
        assert not o.outstanding and o.double_releases == 0, f"{what}: an export not released exactly once"


def test_one_input(data):
    check(Draws(fdp=atheris.FuzzedDataProvider(data)))


def plain(seconds, base=None, once=False):
    """Random inputs for `seconds` from seed `base` on (or only that one): the number of findings."""
    started, runs, findings = time.monotonic(), 0, 0
    base = random.randrange(2**32) if base is None else base
    while True:
        seed = base + runs
        try:
            check(Draws(rng=random.Random(seed)))
        except Exception as e:  # noqa: BLE001 - every escape is a finding
            findings += 1
            print(f"finding with seed {seed}: {type(e).__name__}: {e}", flush=True)
            if once:
                raise
        runs += 1
        if once or time.monotonic() - started > seconds:
            break
    took = time.monotonic() - started
    print(f"fuzz_arrow: {runs} executions in {took:.1f} s ({runs / max(took, 1e-9) * 60:.0f} a minute) "
          f"from seed {base}, {findings} findings", flush=True)
    print("  " + ", ".join(f"{want}/{did}: {n}" for (want, did), n in sorted(OUTCOMES.items())))
    return findings


def quiet_release_failures(hook=sys.unraisablehook):
    """The producers' own release failures, raised on purpose, are not worth a traceback each."""
    sys.unraisablehook = lambda u: None if isinstance(u.exc_value, F.ReleaseFailed) else hook(u)


if __name__ == "__main__":
    quiet_release_failures()
    if PLAIN and sys.argv[1] == "--plain":
        sys.exit(1 if plain(float(sys.argv[2]) if len(sys.argv) > 2 else 60,
                            int(sys.argv[3]) if len(sys.argv) > 3 else None) else 0)
    elif PLAIN:
        sys.exit(1 if plain(0, int(sys.argv[2]), once=True) else 0)
    else:
        atheris.Setup(sys.argv, test_one_input)
        atheris.Fuzz()
