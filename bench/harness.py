"""Tiny benchmark harness: interleaved repeats, median ns per operation.

Each scenario is a list of (label, work, ops per call), where work is a
zero-argument callable or a statement text (timed as timeit does: the
statement is compiled into the timing loop, so no extra call is counted;
pass the names it uses as `namespace`). The rows of one scenario run in turn
(A B C A B C ...) after a warm-up, so every library sees the same machine
state; the table shows the median and the min-max of the repeats, and each
row's time divided by the first row's.
"""
import gc
import time
import timeit


def measure(fn, number):
    start = time.perf_counter_ns()
    for _ in range(number):
        fn()
    return (time.perf_counter_ns() - start) / number


def _timer(work, namespace):
    """A function of `number` giving ns per call of `work`."""
    if callable(work):
        return lambda number: measure(work, number)
    t = timeit.Timer(work, globals=namespace)
    return lambda number: t.timeit(number) * 1e9 / number


def calibrate(timer, target_ns=20_000_000):
    number = 1
    while True:
        t = timer(number) * number
        if t >= target_ns / 10 or number >= 1 << 22:
            return max(1, int(number * target_ns / max(t, 1)))
        number *= 10


def sample(rows, repeats=7, namespace=None, target_ns=20_000_000):
    """Interleaved samples of ns per operation: one sorted list per row."""
    timers = [_timer(work, namespace) for _, work, _ in rows]
    for timer in timers:  # warm-up
        timer(1)
    numbers = [calibrate(timer, target_ns) for timer in timers]
    samples = [[] for _ in rows]
    for _ in range(repeats):
        for i, (timer, (_, _, ops)) in enumerate(zip(timers, rows)):
            gc.collect()
            samples[i].append(timer(numbers[i]) / ops)
    return [sorted(s) for s in samples]


def warm_up(seconds=2.0):
    """Keeps the interpreter busy for a while, so that the first scenario is not
    timed while the machine is still raising its clock or settling caches."""
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        sum(range(1000))


def median(s):
    return s[len(s) // 2]


def run(scenarios, repeats=7, namespace=None):
    """scenarios: {name: [(label, work, ops_per_call), ...]}. Prints one table."""
    print(f"{'scenario':44} {'library':28} {'ns/op (median)':>15} {'min-max':>19} {'ratio':>7}")
    for name, rows in scenarios.items():
        samples = sample(rows, repeats, namespace)
        base = None
        for (label, _, _), s in zip(rows, samples):
            med = median(s)
            base = base or med
            print(f"{name:44} {label:28} {med:15.1f} {s[0]:9.1f}-{s[-1]:<9.1f} {med / base:7.2f}")
            name = ""
