"""The list batch functions: ns per row by size, any sequence against a list, and how soon
Ctrl-C stops a long call.

Run: python3 bench/batch_lists.py [--rows 10000,1000000,10000000] [--cases parse_iso,...]
     [--rounds 3] [--skip sizes,containers,sigint] [--sigint-rows 30000000]
     [--sigint-cases parse_batch,...] [--shares 0.02,0.25,...]

sizes       ns/row of each case at each size, each (case, size) in a process of its own, in
            CPU time of the calling thread (time.thread_time_ns); the processes of a round
            run one after the other in rotated order, and each row reports the fastest and
            the median of its rounds' medians. The verdict: the largest size within 10% of
            10^6 (cost per row flat).
containers  parse_batch of the same ISO texts given as a list, a tuple, a pandas Series
            (pandas' default str dtype, Arrow-backed), a pandas Series of objects, a NumPy
            'U' array and a polars Series, interleaved in one process: the median ratio to
            the list, round by round (target: within 1.5x).
sigint      each case in a child process: a call of --sigint-rows rows is timed, then made
            again with SIGALRM from a kernel interval timer (setitimer, a signal that arrives
            as a terminal's Ctrl-C does, with no thread of the process having to run) due at
            each of --shares of that time; its handler raises KeyboardInterrupt. Reported in
            wall time from the signal: when the call noticed it (the handler ran), when
            KeyboardInterrupt left the call (target: within 0.2 s), and, in CPU time of the
            thread, the freeing between the two (what the call had made: the ints of the
            parsers' last pass, the texts of format_batch). A call that returned though the
            signal had come is marked RETURNED. For the parsers the time of the call with a
            bad last row (all but the last pass, which makes the Python ints) places the
            phases. --sigint-cases lists the cases (list functions by default; over NumPy,
            pandas and an iterated sequence, and column functions, by name).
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

# The calls whose Ctrl-C latency is measured: each makes `fn` and `args` from n rows and, where
# the call ends in a pass that builds the Python result from raw answers, `failing`: the same
# arguments with a bad last row, a call that does all but that pass.
SIGINT_CASES = {
    "parse_batch": """
base = [T.from_unix_ms(1700000000000 + k * 7919, "UTC").to_iso() for k in range(1000)]
fn, args = T.parse_batch, (base * (n // 1000), "UTC")
failing = (args[0][:-1] + ["bad"], "UTC")
""",
    "parse_format_batch": """
base = [T.from_unix_ms(1700000000000 + k * 7919000, "UTC").format("YYYY-MM-DD HH:mm:ss") for k in range(1000)]
fn, args = T.parse_format_batch, (base * (n // 1000), "YYYY-MM-DD HH:mm:ss", "Europe/Paris")
failing = (args[0][:-1] + ["bad"],) + args[1:]
""",
    "format_batch": """
fn, args = T.format_batch, ([1700000000000 + k * 7919000 for k in range(1000)] * (n // 1000),
                            "YYYY-MM-DD HH:mm:ss", "Europe/Paris", None)
""",
    "from_array": """
fn, args = T.from_array, ([2024 + k for k in range(1000)] * (n // 1000), None)
""",
    "parse_batch/numpy": """
base = [T.from_unix_ms(1700000000000 + k * 7919, "UTC").to_iso() for k in range(1000)]
fn, args = T.parse_batch, (np.array(base * (n // 1000)), "UTC")
""",
    "parse_batch/pandas": """
base = [T.from_unix_ms(1700000000000 + k * 7919, "UTC").to_iso() for k in range(1000)]
fn, args = T.parse_batch, (pd.Series(base * (n // 1000)), "UTC")
""",
    "parse_batch/iterator": """
base = [T.from_unix_ms(1700000000000 + k * 7919, "UTC").to_iso() for k in range(1000)]
class Items:  # a sequence that only iterates
    def __init__(self, items): self.items = items
    def __len__(self): return len(self.items)
    def __getitem__(self, i): return self.items[i]
fn, args = T.parse_batch, (Items(base * (n // 1000)), "UTC")
""",
    "columns.parse/list": """
base = [T.from_unix_ms(1700000000000 + k * 7919, "UTC").to_iso() for k in range(1000)]
fn, args = C.parse, (base * (n // 1000), "UTC")
""",
    "columns.parse/arrow": """
base = [T.from_unix_ms(1700000000000 + k * 7919, "UTC").to_iso() for k in range(1000)]
fn, args = C.parse, (pa.array(base * (n // 1000)), "UTC")
""",
    "columns.format/list": """
fn, args = C.format, ([1700000000000 + k * 7919000 for k in range(1000)] * (n // 1000),
                      "dddd D MMMM YYYY HH:mm:ss", "Europe/Paris")
""",
    "columns.format/numpy": """
fn, args = C.format, (np.arange(n, dtype=np.int64) * 7919 + 1700000000000, "dddd D MMMM YYYY HH:mm:ss",
                      "Europe/Paris")
""",
}
LIST_CASES = ["parse_batch", "parse_format_batch", "format_batch", "from_array"]

SIGINT_CHILD = r"""
import gc, itertools, json, signal, sys, time
import numpy as np, pandas as pd, pyarrow as pa
import varneltime
import varneltime.columns as C
T = varneltime.varnel_time
case, n, shares, setup = sys.argv[1], int(sys.argv[2]), [float(s) for s in sys.argv[3].split(",")], sys.argv[4]
failing = None
exec(setup)

def timed(a):
    gc.collect()
    start = time.perf_counter()
    try:
        r = fn(*a)
    except ValueError:
        pass
    else:
        del r
    return time.perf_counter() - start

def shot(delay):
    # SIGALRM from a kernel interval timer, as a terminal's Ctrl-C arrives: no thread of this
    # process has to run for it. The handler marks when the call noticed it. The call is made,
    # and its end recorded, by C code (list.extend over starmap): no handler runs in between, so
    # a KeyboardInterrupt with nothing recorded came from inside the call.
    marks, ended = {}, []
    def handler(signum, frame):
        marks.setdefault("noticed", time.perf_counter())
        marks.setdefault("noticed_cpu", time.thread_time())
        raise KeyboardInterrupt
    gc.collect()
    old = signal.signal(signal.SIGALRM, handler)
    fired = time.perf_counter() + delay
    signal.setitimer(signal.ITIMER_REAL, delay)
    try:
        try:
            ended.extend(itertools.starmap(fn, [args]))
        except ValueError:
            ended.append(None)
        signal.setitimer(signal.ITIMER_REAL, 0)
        return {"end": "early"}
    except KeyboardInterrupt:
        raised, raised_cpu = time.perf_counter(), time.thread_time()
        if ended:
            return {"end": "returned"}
        return {"end": "raised", "noticed": marks["noticed"] - fired, "raised": raised - fired,
                "freeing_cpu": raised_cpu - marks["noticed_cpu"]}
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)

timed(args)  # warm-up: the result's memory touched once
call = min(timed(args) for _ in range(2))
report = {"call": call}
if failing is not None:
    report["failing"] = min(timed(failing) for _ in range(2))
report["shots"] = []
for s in shares:
    # On a busy machine a call may finish before a late signal: try again a little earlier.
    for _ in range(4):
        got = shot(s * call)
        if got["end"] != "early":
            break
        s *= 0.97
    report["shots"].append(dict(got, share=s))
print(json.dumps(report))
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


def sigint(n, cases, shares):
    print(f"\nSIGALRM (a kernel timer) at shares of a call of {n:,} rows: ms of wall time until the call noticed"
          " it and until KeyboardInterrupt left it, and the freeing between the two in ms of CPU time")
    for case in cases:
        r = json.loads(run(SIGINT_CHILD, case, n, ",".join(map(str, shares)), SIGINT_CASES[case]))
        phase = ""
        if "failing" in r:
            phase = f"; all but the result's last pass {r['failing']:.2f} s ({r['failing'] / r['call']:.0%})"
        print(f"  {case}: a call {r['call']:.2f} s{phase}")
        worst = 0.0
        for shot in r["shots"]:
            if shot["end"] != "raised":
                note = "finished first" if shot["end"] == "early" else "RETURNED after the signal"
                print(f"    {shot['share']:>6.1%}  {note}")
                continue
            worst = max(worst, shot["raised"])
            print(f"    {shot['share']:>6.1%}  noticed {shot['noticed'] * 1000:7.1f}   raised {shot['raised'] * 1000:7.1f}"
                  f"   freeing {shot['freeing_cpu'] * 1000:6.1f}   {'ok' if shot['raised'] <= 0.2 else 'LATE'}")
        print(f"    worst {worst * 1000:.1f} ms")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--rows", default="10000,1000000,10000000")
    p.add_argument("--cases", default=",".join(CASES))
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--container-rows", type=int, default=1_000_000)
    p.add_argument("--sigint-rows", type=int, default=30_000_000)
    p.add_argument("--sigint-cases", default=",".join(LIST_CASES),
                   help="any of: " + ", ".join(SIGINT_CASES))
    p.add_argument("--shares", default="0.02,0.25,0.5,0.75,0.9,0.97,0.995")
    p.add_argument("--skip", default="")
    a = p.parse_args()
    skip = set(a.skip.split(",")) - {""}
    if "sizes" not in skip:
        sizes(a.cases.split(","), [int(x) for x in a.rows.split(",")], a.rounds)
    if "containers" not in skip:
        containers(a.container_rows, max(a.rounds, 5))
    if "sigint" not in skip:
        sigint(a.sigint_rows, a.sigint_cases.split(","), [float(x) for x in a.shares.split(",")])


if __name__ == "__main__":
    main()
