"""Threads: eight threads share the same values and call a mix of methods for two seconds;
every result equals the one computed on a single thread beforehand.

On a free-threaded interpreter (3.13t and later) these run truly in parallel;
the tests marked `free_threaded` check what only such an interpreter can show
and are skipped, with the reason, everywhere else."""
import copy
import os
import random
import subprocess
import sys
import sysconfig
import threading
import time
from datetime import datetime, timezone

import pytest

import varneltime
from conftest import T

FREE_THREADED = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))
free_threaded = pytest.mark.skipif(
    not FREE_THREADED, reason="needs a free-threaded CPython build (3.13t or later); this interpreter has the GIL")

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
    # The conversions to and from the rest of Python.
    aware = datetime(2024, 11, 3, 5, 30, 0, 123456, tzinfo=timezone.utc)
    for t in SHARED[:3]:
        out += [t.to_datetime, lambda t=t: T.from_datetime(t.to_datetime(), None), lambda t=t: f"{t:dddd HH:mm:ss.SSS}",
                lambda t=t: copy.deepcopy([t])[0] is t]
    out += [varneltime.supported_timezones, lambda: T.from_datetime(aware, "America/New_York"),
            lambda: T.from_datetime(aware.replace(tzinfo=None, hour=1, fold=1), "America/New_York"),
            lambda: T.from_unix_ms(-8334601228800000, None).to_datetime()]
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


def run_threads(count, target):
    """Runs target(0) ... target(count - 1) on threads of their own, switching as often as the interpreter allows."""
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    try:
        threads = [threading.Thread(target=target, args=(k,)) for k in range(count)]
        for th in threads:
            th.start()
        for th in threads:
            th.join()
    finally:
        sys.setswitchinterval(old)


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

    run_threads(8, worker)
    assert not failures, failures[:5]
    assert len(counts) == 8 and min(counts) > 0


def test_lists_changed_by_other_threads_while_batch_calls_read_them():
    # Without the interpreter lock a list may change while a batch call reads
    # it: every call must see some state of the list, never freed items.
    texts = [f"2024-01-{d:02}T10:30:00Z" for d in range(1, 29)]
    valid = {T.parse(x, None).unix_ms() for x in texts}
    shared = list(texts)
    millis = sorted(valid)
    numbers = list(millis)
    deadline = time.monotonic() + 1.5
    failures = []

    def worker(k):
        rng = random.Random(k)
        while time.monotonic() < deadline:
            try:
                if k % 2:  # writers: replace, grow and shrink
                    try:
                        shared[rng.randrange(40)] = "".join(rng.choice(texts))  # a new str object
                    except IndexError:
                        pass
                    shared.append(rng.choice(texts))
                    del shared[: max(len(shared) - 40, 0)]
                    numbers.append(rng.choice(millis))
                    del numbers[: max(len(numbers) - 40, 0)]
                else:
                    got = T.parse_batch(shared, None)
                    if not set(got) <= valid:
                        failures.append(got)
                    T.format_batch(numbers, "YYYY-MM-DD", None, None)
            except Exception as e:  # noqa: BLE001 - every failure is reported
                failures.append(repr(e))

    run_threads(6, worker)
    assert not failures, failures[:3]


@free_threaded
def test_import_leaves_the_gil_off():
    code = "import sys, varneltime; print(sys._is_gil_enabled())"
    # The interpreter warns (an error here) and turns the lock back on when it
    # imports a module that does not declare itself safe without it.
    env = {k: v for k, v in os.environ.items() if k != "PYTHON_GIL"}
    out = subprocess.run([sys.executable, "-W", "error::RuntimeWarning", "-c", code],
                         capture_output=True, text=True, check=True, env=env)
    assert out.stdout == "False\n", out.stderr
