"""Threads: eight threads share the same values and call a mix of methods for two seconds;
every result equals the one computed on a single thread beforehand.

On a free-threaded interpreter (3.13t and later) these run truly in parallel;
the tests marked `free_threaded` check what only such an interpreter can show
and are skipped, with the reason, everywhere else."""
import copy
import os
import random
import signal
import subprocess
import sys
import sysconfig
import threading
import time
from datetime import datetime, timezone

import pytest

import varneltime
from conftest import T
from varneltime import columns as C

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


def fresh(items):
    """New objects equal to `items`, so that a list that lets them go frees them."""
    return [(x + "#")[:-1] if type(x) is str else x + 1 - 1 for x in items]


def test_column_and_scalar_calls_on_eight_threads_while_a_list_is_rewritten():
    # Eight threads run the scalar calls above, column calls on long inputs (each call past the
    # size at which the lock is let go and workers share the rows) and batch calls reading two
    # lists that a ninth thread keeps replacing, whole, by fresh copies of one of three
    # versions. A replacement is one step of the list's own, so each read sees one version
    # whole: every batch result is one version's result, never a mix or a freed item.
    np = pytest.importorskip("numpy")
    pa = pytest.importorskip("pyarrow")
    rng = random.Random(29)
    n = 40_000  # two workers' worth of rows
    ms = np.array([rng.randrange(-2208988800000, 4102444800000) for _ in range(n)], dtype=np.int64)
    ms[::97] = -8334601228800000  # the first instant of the range
    times = C.add(pa.array(ms), 0, "day", "America/New_York")
    texts = C.format(ms, "YYYY-MM-DD HH:mm:ss.SSS", "UTC")
    columns = [
        lambda: C.format(ms, "YYYY-MM-DD HH:mm:ss.SSS Z", "America/New_York", threads=2),
        lambda: C.format_locale(times, "dddd D MMMM YYYY", "Europe/Paris", "fr", threads=2),
        lambda: C.get(ms, "iso_week", "Pacific/Apia", threads=2),
        lambda: C.add(times, 1, "month", "America/New_York", threads=2),
        lambda: C.start_of(times, "day", "Asia/Kolkata", threads=2),
        lambda: C.diff(times, times[0], "hour", True, threads=2),
        lambda: C.parse_format(texts, "YYYY-MM-DD HH:mm:ss.SSS", "Europe/Dublin", threads=2),
        lambda: C.to_iso(times[:100], "Australia/Lord_Howe"),
        lambda: C.parse(["2024-02-30", "2024-01-15"], None),  # an error
    ]

    def column_key(fn):
        try:
            return ("column", fn().to_arrow())
        except ValueError as e:
            return ("error", str(e))

    versions = [[f"2024-{m:02}-{d:02}T{h:02}:30:00Z" for d in range(1, 29) for h in range(24)] * 30
                for m in (3, 10, 11)]
    versions[2] = versions[2][:15_000]  # a shorter version too
    numbers = [[T.parse(x, None).unix_ms() for x in v[:2000]] for v in versions]
    read_texts, read_numbers = list(versions[0]), list(numbers[0])
    lists = [
        (lambda: tuple(T.parse_batch(read_texts, "Europe/Paris")), [tuple(T.parse_batch(v, "Europe/Paris")) for v in versions]),
        (lambda: C.parse(read_texts, "Europe/Paris", threads=2).to_arrow(), [C.parse(v, "Europe/Paris").to_arrow() for v in versions]),
        (lambda: tuple(T.format_batch(read_numbers, "YYYY-MM-DD HH:mm", "Asia/Tokyo", "de")),
         [tuple(T.format_batch(v, "YYYY-MM-DD HH:mm", "Asia/Tokyo", "de")) for v in numbers]),
        (lambda: C.format(read_numbers, "x", "UTC").to_arrow(), [C.format(v, "x", "UTC").to_arrow() for v in numbers]),
    ]

    scalars = calls()
    work = [(fn, key, key(fn)) for fn in scalars] + [(fn, column_key, column_key(fn)) for fn in columns]
    deadline = time.monotonic() + 2.0
    failures, counts = [], []
    start = threading.Barrier(9)

    def worker(k):
        start.wait()
        if k == 8:  # the writer
            r = random.Random(k)
            while time.monotonic() < deadline:
                v = r.randrange(3)
                read_texts[:] = fresh(versions[v])
                read_numbers[:] = fresh(numbers[v])
            return
        r = random.Random(k)
        order = list(range(len(work) + len(lists)))
        done = 0
        while time.monotonic() < deadline:
            r.shuffle(order)
            for i in order:
                if i < len(work):
                    fn, key_of, expected = work[i]
                    got = key_of(fn)
                    if got != expected:
                        failures.append((i, str(got)[:200]))
                else:
                    fn, results = lists[i - len(work)]
                    got = fn()
                    if not any(got == result for result in results):
                        failures.append(("list", i - len(work), str(got)[:200]))
                done += 1
        counts.append(done)

    run_threads(9, worker)
    assert not failures, failures[:3]
    assert len(counts) == 8 and min(counts) >= len(work)


@free_threaded
@pytest.mark.skipif(sys.platform == "win32", reason="signals sent with os.kill")
@pytest.mark.parametrize("change", ["clear", "replace"])
def test_a_signal_handler_changes_a_list_after_its_snapshot(change):
    # Without the interpreter lock a batch call reads a list through a snapshot taken as it
    # starts: a handler that changes the list mid-call changes nothing the call sees. (With
    # the lock the call reads the list as it is then: test_batch_lists.py checks that.)
    long_iso = "2024-01-15T10:30:00." + "1" * 20_000 + "Z"  # each row reads 20,000 digits
    texts = [long_iso if k % 2 else f"2024-01-{k % 28 + 1:02}" for k in range(100_000)]
    texts = fresh(texts)
    expected = [T.parse(t, None).unix_ms() for t in [long_iso] + [f"2024-01-{d:02}" for d in range(1, 29)]]
    expected = [expected[0] if k % 2 else expected[k % 28 + 1] for k in range(len(texts))]
    seen = {}

    def handler(signum, frame):
        seen["during the call"] = not returned
        if change == "clear":
            texts.clear()
        else:
            texts[:] = [f"bad {k}" for k in range(len(texts))]

    def profile(frame, event, arg):  # when parse_batch has returned
        nonlocal returned
        if event == "c_return" and getattr(arg, "__name__", "") == "parse_batch":
            returned = True

    returned = False
    old = signal.signal(signal.SIGUSR1, handler)
    sender = subprocess.Popen([sys.executable, "-c", f"import os, time; time.sleep(0.3); os.kill({os.getpid()}, {int(signal.SIGUSR1)})"])
    try:
        sys.setprofile(profile)
        try:
            got = T.parse_batch(texts, None)
        finally:
            sys.setprofile(None)
        sender.wait()
    finally:
        signal.signal(signal.SIGUSR1, old)
    if not seen.get("during the call"):
        pytest.skip("the signal came after the call had returned (a busy machine)")
    assert got == expected
    assert len(texts) == (0 if change == "clear" else len(expected))
