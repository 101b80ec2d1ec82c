"""Tiny benchmark harness: interleaved repeats, median ns per operation.

Each scenario is a list of (label, zero-argument callable, ops per call). The
callables of one scenario run in turn (A B C A B C ...) after a warm-up, so
every library sees the same machine state; the table shows the median and the
min-max of the repeats, and each row's time divided by the first row's.
"""
import time


def measure(fn, number):
    start = time.perf_counter_ns()
    for _ in range(number):
        fn()
    return (time.perf_counter_ns() - start) / number


def calibrate(fn, target_ns=20_000_000):
    number = 1
    while True:
        t = measure(fn, number) * number
        if t >= target_ns / 10 or number >= 1 << 22:
            return max(1, int(number * target_ns / max(t, 1)))
        number *= 10


def run(scenarios, repeats=7):
    """scenarios: {name: [(label, fn, ops_per_call), ...]}. Prints one table."""
    print(f"{'scenario':44} {'library':28} {'ns/op (median)':>15} {'min-max':>19} {'ratio':>7}")
    for name, rows in scenarios.items():
        numbers = [calibrate(fn) for _, fn, _ in rows]
        samples = [[] for _ in rows]
        for _ in range(repeats):
            for i, (_, fn, ops) in enumerate(rows):
                samples[i].append(measure(fn, numbers[i]) / ops)
        base = None
        for i, (label, _, _) in enumerate(rows):
            s = sorted(samples[i])
            med = s[len(s) // 2]
            base = base or med
            print(f"{name:44} {label:28} {med:15.1f} {s[0]:9.1f}-{s[-1]:<9.1f} {med / base:7.2f}")
            name = ""
