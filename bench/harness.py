"""Tiny benchmark harness: interleaved rounds in thread CPU time.

Each scenario is a list of (label, work, ops per call), where work is a
zero-argument callable or a statement text (timed as timeit does: the
statement is compiled into the timing loop, so no extra call is counted;
pass the names it uses as `namespace`).

The clock is the CPU time of the running thread (time.thread_time_ns), not
the wall clock: on a machine shared with other work, the time this thread
spends waiting for a core is not counted. What load still does to the
thread's own time (caches and memory shared with the other work, a host
that gives this virtual core less of a physical one) comes and goes within
tens of milliseconds, so the rows of a scenario share it out: a round gives
every row one sample of about 10 ms, made of turns of about half a
millisecond taken row after row (A B C, B C A, C A B, ...). Rows compared
round by round then saw the same machine. The clock's step (under a
microsecond here; see clock_step_ns) is lost in a turn. The garbage
collector is off while a turn runs.
"""
import gc
import statistics
import time
import timeit

CLOCK = time.thread_time_ns
TARGET_NS = 10_000_000  # CPU time of one sample
TURN_NS = 500_000  # CPU time of one turn of a row within a sample


def clock_step_ns(tries=20_000):
    """The smallest step of the clock seen by reading it repeatedly, in ns."""
    step = None
    prev = CLOCK()
    for _ in range(tries):
        now = CLOCK()
        if now != prev:
            step = now - prev if step is None else min(step, now - prev)
            prev = now
    return step


def measure(fn, number):
    """Total CPU ns of `number` calls of fn, the collector off."""
    enabled = gc.isenabled()
    gc.disable()
    try:
        start = CLOCK()
        for _ in range(number):
            fn()
        return CLOCK() - start
    finally:
        if enabled:
            gc.enable()


class OtherThreads(RuntimeError):
    """Another thread of this process ran during a sample: the thread clock
    did not see its work, so the sample says nothing."""


def _timer(work, namespace):
    """A function of `number` giving the total CPU ns of that many runs of `work`."""
    if callable(work):
        def run(number):
            return measure(work, number)
    else:
        run = timeit.Timer(work, timer=CLOCK, globals=namespace).timeit  # timeit turns the collector off itself

    def timed(number):
        """(CPU ns of this thread, CPU ns of the process's other threads and
        of this one outside the timed loop)"""
        process = time.process_time_ns()
        ns = run(number)
        return ns, time.process_time_ns() - process - ns
    return timed


def calibrate(timer, target_ns=TARGET_NS):
    """(runs, ns): how many runs take about target_ns, and the time they are
    expected to take. Each trial is the fastest of three (load only ever adds
    time), except for work that outlasts target_ns in one run."""
    number = 1
    while True:
        t = timer(number)[0]
        if t < target_ns:
            t = min(t, timer(number)[0], timer(number)[0])
        if t >= target_ns / 4 or number >= 1 << 24:
            runs = max(1, round(number * target_ns / max(t, 1)))
            return runs, t * runs / number
        number *= 2 if t >= target_ns / 16 else 8


def sample(rows, repeats=7, namespace=None, target_ns=TARGET_NS, turn_ns=TURN_NS):
    """ns per operation of each row, one list per row in round order: the i-th
    sample of every row comes from the same round, so two rows can be
    compared round by round.

    A round has target_ns / turn_ns turns; in each, the rows run one after
    the other for about turn_ns each. A row whose single run outlasts a turn
    (a batch row) runs only in as many turns, spread over the round, as
    make up its sample."""
    timers = [_timer(work, namespace) for _, work, _ in rows]
    for timer in timers:  # warm-up: imports, caches, the interpreter's specialisation
        timer(1)
    numbers, turn_of = zip(*(calibrate(timer, turn_ns) for timer in timers))
    turns = max(1, round(target_ns / turn_ns))
    runs_in = [max(1, min(turns, round(target_ns / max(t, 1)))) for t in turn_of]  # turns row i runs in
    n = len(rows)
    samples = [[] for _ in rows]
    here, elsewhere = [0] * n, [0] * n
    for r in range(repeats):
        gc.collect()
        total = [0] * n
        for turn in range(turns):
            for k in range(n):
                i = (r + turn + k) % n  # no row always follows the same one
                if (turn + 1) * runs_in[i] // turns > turn * runs_in[i] // turns:
                    ns, other = timers[i](numbers[i])
                    total[i] += ns
                    elsewhere[i] += other
        for i in range(n):
            here[i] += total[i]
            samples[i].append(total[i] / (numbers[i] * runs_in[i]) / rows[i][2])
    for (label, _, _), mine, other in zip(rows, here, elsewhere):
        # Some percent is the clock reads and timeit's own set-up, outside the
        # timed loop but inside the process clock's reading; another thread
        # doing the row's work would show as much as the row itself.
        if other > mine / 10:
            raise OtherThreads(f"{label}: {other / 1e6:.1f} ms of CPU time outside the timed loop "
                               f"(other threads) beside {mine / 1e6:.1f} ms in it")
    return samples


def warm_up(seconds=2.0):
    """Keeps the interpreter busy for a while, so that the first scenario is not
    timed while the machine is still raising its clock or settling caches."""
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        sum(range(1000))


def median(s):
    return statistics.median(s)


def quartiles(s):
    """(first quartile, median, third quartile) of the samples."""
    if len(s) < 2:
        return s[0], s[0], s[0]
    q1, q2, q3 = statistics.quantiles(s, n=4, method="inclusive")
    return q1, q2, q3


def run(scenarios, repeats=7, namespace=None):
    """scenarios: {name: [(label, work, ops_per_call), ...]}. Prints one table:
    median ns per operation, the interquartile range, and the median divided
    by the first row's."""
    print(f"{'scenario':44} {'library':28} {'ns/op (median)':>15} {'quartiles':>19} {'ratio':>7}")
    for name, rows in scenarios.items():
        samples = sample(rows, repeats, namespace)
        base = None
        for (label, _, _), s in zip(rows, samples):
            q1, med, q3 = quartiles(s)
            base = base or med
            print(f"{name:44} {label:28} {med:15.1f} {q1:9.1f}-{q3:<9.1f} {med / base:7.2f}")
            name = ""
