"""Threads: eight threads share the same values and call a mix of methods for two seconds;
every result equals the one computed on a single thread beforehand."""
import random
import sys
import threading
import time

import varneltime

T = varneltime.varnel_time
D = varneltime.varnel_duration

SHARED = [
    T.parse("2024-03-05T14:30:07.042Z", "America/New_York"),
    T.parse("2024-11-03 01:30", "America/New_York"),
    T.parse("2011-12-29 12:00", "Pacific/Apia"),
    T.from_unix_ms(-8334601228800000, None),
    T.from_unix_ms(8210266876799999, "Asia/Tokyo"),
    T.parse("1972-01-06T23:59:00Z", "Africa/Monrovia"),
]
DURATIONS = [D(90, "minute"), D.from_milliseconds(-(2**63)), D.from_years(3)]


def calls():
    """Deterministic calls (no clock) on the shared values, success and error paths alike."""
    out = []
    for i, t in enumerate(SHARED):
        other = SHARED[(i + 1) % len(SHARED)]
        out += [
            t.to_iso, t.to_array, t.utc_offset, t.is_dst, t.iso_week, t.week, t.day_of_year, lambda t=t: repr(t),
            lambda t=t: t.format_locale("dddd D MMMM YYYY h:mm A Z [at] x", "es"),
            lambda t=t: T.format_batch([t.unix_ms(), 0, -1], "YYYY-MM-DD HH:mm:ss.SSS ZZ", t.timezone(), "de"),
            lambda t=t, o=other: t.calendar(o, "fr"),
            lambda t=t: t.add(1, "month"), lambda t=t: t.subtract(7, "week"), lambda t=t: t.add(-3, "hour"),
            lambda t=t: t.start_of("week"), lambda t=t: t.end_of("year"), lambda t=t: t.set_date(31),
            lambda t=t: t.set("month", 1), lambda t=t: t.set_iso_week(53), lambda t=t: t.to_timezone("Europe/Dublin"),
            lambda t=t, o=other: t.diff(o, "day", True), lambda t=t, o=other: t.is_same_unit(o, "day"),
            lambda t=t, o=other: t.is_between(o, t, "hour", "[]"), lambda t=t, o=other: t.clamp(o, t),
            lambda t=t, o=other: t.from_time(o, None), lambda t=t: t.add_duration(DURATIONS[0]),
            lambda t=t: t.add(2**40, "day"), lambda t=t: t.get("fortnight"),
            lambda t=t: t.format("dddd, MMMM DD YYYY hh:mm:ss.SSS A Z"),
        ]
    out += [
        lambda: T.parse_batch(["2024-01-15", "2024-03-10T02:30:00", "2024-01-15T10:30:00+01:00"], "America/New_York"),
        lambda: T.parse("2011-12-30 12:00", "Pacific/Apia"), lambda: T.from_array([2024, 2, 10, 2, 30], "America/New_York"),
        lambda: T.parse("bad", None), lambda: T.now("Mars/Base"),
    ]
    for d in DURATIONS:
        out += [d.as_days, d.negate, d.abs, lambda d=d: d.humanize(True), lambda d=d: d.add(DURATIONS[0]), lambda d=d: repr(d)]
    out.append(lambda: T.parse_format_batch(["05/03/2024", "06/03/2024"], "DD/MM/YYYY", "Europe/Paris"))
    return out


def key(fn):
    """A comparable outcome of a call."""
    try:
        r = fn()
    except (ValueError, TypeError, OverflowError) as e:
        return ("error", type(e).__name__, str(e))
    if type(r) is T:
        return ("time", r.unix_ms(), r.timezone())
    if type(r) is D:
        return ("duration", r.as_milliseconds())
    return ("value", r)


def test_threads_agree_with_one_thread():
    work = calls()
    expected = [key(fn) for fn in work]
    deadline = time.monotonic() + 2.0
    failures, counts = [], []
    start = threading.Barrier(8)

    def worker(seed):
        rng = random.Random(seed)
        order = list(range(len(work)))
        n = 0
        start.wait()
        while time.monotonic() < deadline:
            rng.shuffle(order)
            for i in order:
                got = key(work[i])
                if got != expected[i]:
                    failures.append((i, got, expected[i]))
                n += 1
        counts.append(n)

    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)  # switch threads as often as the interpreter allows
    try:
        threads = [threading.Thread(target=worker, args=(k,)) for k in range(8)]
        for th in threads:
            th.start()
        for th in threads:
            th.join()
    finally:
        sys.setswitchinterval(old)
    assert not failures, failures[:5]
    assert len(counts) == 8 and min(counts) > 0
