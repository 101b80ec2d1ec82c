"""The list batch functions: ns per row by size, any sequence against a list, and how soon
Ctrl-C stops a long call.

Run: python3 bench/batch_lists.py [--rows 10000,1000000,10000000] [--cases parse_iso,...]
     [--rounds 3] [--skip sizes,containers,sigint] [--sigint-rows 100000000]

sizes       ns/row of each case at each size, each (case, size) in a process of its own, in
            CPU time of the calling thread (time.thread_time_ns); the processes of a round
            run one after the other in rotated order, and each row reports the fastest and
            the median of its rounds' medians. The verdict: the largest size within 10% of
            10^6 (cost per row flat).
containers  parse_batch of the same ISO texts given as a list, a tuple, a pandas Series
            (pandas' default str dtype, Arrow-backed), a pandas Series of objects, a NumPy
            'U' array and a polars Series, interleaved in one process: the median ratio to
            the list, round by round (target: within 1.5x).
sigint      a child process starts a call of --sigint-rows rows; SIGINT is sent half a
            second later, and the child reports when KeyboardInterrupt reached it (the two
            processes share the monotonic clock): the latency (target: within 0.2 s), in wall
            time. It is the time to notice the signal (at most one block of rows: from_array,
            which builds nothing, shows it alone) plus the time to release what the call
            had already made (ints are kept raw until the end, so nothing for the parsers;
            the texts of format_batch).

Cases:
  parse_iso    parse_batch, ISO texts with offsets ("2024-03-05T14:30:07.042+01:00"), UTC
  parse_naive  parse_batch, naive texts ("2024-03-05 14:30:07") in Europe/Paris
  parse_format parse_format_batch, "YYYY-MM-DD HH:mm:ss" in Europe/Paris
  format       format_batch, "YYYY-MM-DD HH:mm:ss" in Europe/Paris
  format_names format_batch, "dddd D MMMM YYYY" in fr
  from_array   from_array of a list of n ints (every item converted; the call then refuses
               more than 7 components)
"""
import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import time

CASES = ["parse_iso", "parse_naive", "parse_format", "format", "format_names", "from_array"]
CONTAINERS = ["list", "tuple", "pandas", "pandas_object", "numpy", "polars"]

SETUP = r"""
import random, statistics, sys, time, gc
import varneltime
T = varneltime.varnel_time

def instants(n, seed=7):
    rng = random.Random(seed)
    distinct = [rng.randrange(946684800000, 1893456000000) for _ in range(min(n, 100_000))]
    return (distinct * (n // len(distinct) + 1))[:n]

def inputs(case, n):
    ms = instants(n)
    if case == "parse_iso":
        base = [T.from_unix_ms(m, "Europe/Paris").format("YYYY-MM-DDTHH:mm:ss.SSSZ") for m in ms[:100_000]]
        return (base * (n // len(base) + 1))[:n]
    if case in ("parse_naive", "parse_format"):
        base = [T.from_unix_ms(m, "Europe/Paris").format("YYYY-MM-DD HH:mm:ss") for m in ms[:100_000]]
        return (base * (n // len(base) + 1))[:n]
    if case == "from_array":
        return [2024] * n
    return ms

def call(case, x):
    if case in ("parse_iso",):
        return lambda: T.parse_batch(x, "UTC")
    if case == "parse_naive":
        return lambda: T.parse_batch(x, "Europe/Paris")
    if case == "parse_format":
        return lambda: T.parse_format_batch(x, "YYYY-MM-DD HH:mm:ss", "Europe/Paris")
    if case == "format":
        return lambda: T.format_batch(x, "YYYY-MM-DD HH:mm:ss", "Europe/Paris", None)
    if case == "format_names":
        return lambda: T.format_batch(x, "dddd D MMMM YYYY", "Europe/Paris", "fr")
    def from_array():
        try:
            T.from_array(x, None)
        except ValueError:
            pass
    return from_array

def timed(f):
    gc.collect()
    gc.disable()
    start = time.thread_time_ns()
    r = f()
    ns = time.thread_time_ns() - start
    del r
    gc.enable()
    return ns
"""

SIZE_CHILD = SETUP + r"""
case, n, reps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
f = call(case, inputs(case, n))
f()  # warm-up: first touch of the result's memory, the interpreter's caches
print(statistics.median(timed(f) / n for _ in range(reps)))
"""

CONTAINER_CHILD = SETUP + r"""
import numpy as np, pandas as pd, polars as pl
n, rounds = int(sys.argv[1]), int(sys.argv[2])
texts = inputs("parse_iso", n)
made = {"list": texts, "tuple": tuple(texts), "pandas": pd.Series(texts),
        "pandas_object": pd.Series(texts, dtype=object), "numpy": np.array(texts), "polars": pl.Series(texts)}
expected = T.parse_batch(texts, "UTC")
for k, x in made.items():
    assert T.parse_batch(x, "UTC") == expected, k
samples = {k: [] for k in made}
names = list(made)
for r in range(rounds):
    for i in range(len(names)):
        k = names[(i + r) % len(names)]
        x = made[k]
        samples[k].append(timed(lambda: T.parse_batch(x, "UTC")) / n)
print(json.dumps(samples))
"""

SIGINT_CHILD = r"""
import os, signal, sys, time
import numpy as np
import varneltime
T = varneltime.varnel_time
case, n = sys.argv[1], int(sys.argv[2])
if case == "parse_batch":
    base = [T.from_unix_ms(1700000000000 + k * 7919, "UTC").to_iso() for k in range(1000)]
    x = base * (n // 1000)
    f = lambda: T.parse_batch(x, "UTC")
elif case == "parse_format_batch":
    x = ["2024-03-05 14:30:07"] * n
    f = lambda: T.parse_format_batch(x, "YYYY-MM-DD HH:mm:ss", "Europe/Paris")
elif case == "format_batch":
    x = np.broadcast_to(np.int64(1709649007042), (n,))
    f = lambda: T.format_batch(x, "YYYY-MM-DD HH:mm:ss", "Europe/Paris", None)
else:
    x = np.broadcast_to(np.int64(2024), (n * 100,))  # conversion alone: many more items
    f = lambda: T.from_array(x, None)
print("ready", flush=True)
try:
    f()
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
"""


def run(code, *args):
    r = subprocess.run([sys.executable, "-c", code, *map(str, args)], capture_output=True, text=True, check=False)
    if r.returncode != 0:
        raise RuntimeError(r.stderr[-2000:])
    return r.stdout.strip().splitlines()[-1]


def sizes(cases, rows, rounds):
    print(f"ns/row by size (CPU time, median of {rounds} rounds, each (case, size) in its own process)")
    jobs = [(c, n) for c in cases for n in rows]
    got = {job: [] for job in jobs}
    for r in range(rounds):
        for i in range(len(jobs)):
            case, n = jobs[(i + r) % len(jobs)]
            reps = max(3, min(50, 2_000_000 // n))
            got[(case, n)].append(float(run("import json\n" + SIZE_CHILD, case, n, reps)))
    header = f"{'case':<14}" + "".join(f"{n:>16,}" for n in rows) + "   largest / 10^6"
    print(header)
    results = {}
    for case in cases:
        line = f"{case:<14}"
        for n in rows:
            s = got[(case, n)]
            results[(case, n)] = statistics.median(s)
            line += f"{statistics.median(s):>9.1f} ({min(s):>4.0f})"
        if 1_000_000 in rows and max(rows) > 1_000_000:
            ratio = results[(case, max(rows))] / results[(case, 1_000_000)]
            line += f"   {ratio:.3f} {'ok' if ratio <= 1.10 else 'GROWS'}"
        print(line)
    print("(median, and the fastest round in parentheses)")
    return results


def containers(n, rounds):
    samples = json.loads(run("import json\n" + CONTAINER_CHILD, n, rounds))
    print(f"\nparse_batch of {n:,} ISO texts by container (ns/row; ratio to the list, median of {rounds} rounds)")
    for k, s in samples.items():
        ratios = [a / b for a, b in zip(s, samples["list"])]
        ratio = statistics.median(ratios)
        verdict = "ok" if ratio <= 1.5 else "SLOW"
        print(f"  {k:<14} {statistics.median(s):8.1f}   x{ratio:.2f} (x{min(ratios):.2f}..x{max(ratios):.2f}) {verdict}")


def sigint(n):
    print(f"\nSIGINT half a second into a call of {n:,} rows (from_array: {n * 100:,} items): latency")
    for case in ["parse_batch", "parse_format_batch", "format_batch", "from_array"]:
        child = subprocess.Popen([sys.executable, "-c", SIGINT_CHILD, case, str(n)], stdout=subprocess.PIPE, text=True)
        assert child.stdout.readline().strip() == "ready"
        time.sleep(0.5)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out = child.stdout.readline().split()
        child.wait()
        if out and out[0] == "interrupted":
            latency = float(out[1]) - sent
            print(f"  {case:<20} {latency * 1000:8.1f} ms {'ok' if latency <= 0.2 else 'LATE'}")
        else:
            print(f"  {case:<20} {' '.join(out) or 'no answer'}")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--rows", default="10000,1000000,10000000")
    p.add_argument("--cases", default=",".join(CASES))
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--container-rows", type=int, default=1_000_000)
    p.add_argument("--sigint-rows", type=int, default=100_000_000)
    p.add_argument("--skip", default="")
    a = p.parse_args()
    skip = set(a.skip.split(",")) - {""}
    if "sizes" not in skip:
        sizes(a.cases.split(","), [int(x) for x in a.rows.split(",")], a.rounds)
    if "containers" not in skip:
        containers(a.container_rows, max(a.rounds, 5))
    if "sigint" not in skip:
        sigint(a.sigint_rows)


if __name__ == "__main__":
    main()
