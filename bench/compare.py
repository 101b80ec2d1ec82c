"""varneltime beside its peers: every scenario, one process, one table.

Run (from the repository, with the module built or installed):

    python3 -m pip install '.[bench]'      # the peers
    python3 bench/compare.py [--json FILE] [--compare-with EARLIER.json] [--markdown FILE] [--plot FILE.png]

Every scenario gives each library the same inputs and times the library's
own idiom for the work; a library that cannot express a scenario shows a
dash, and one that is not installed is listed as absent.

Times are CPU time of the running thread, so the time spent waiting for a
core on a busy machine is not counted. The rows of a scenario run
interleaved after a warm-up: 21 rounds (5 for the batch scenarios), and in
each round every row takes turns of about half a millisecond with the
others until it has about 10 ms, so load that comes and goes falls on every
row of the round alike. A row shows its median ns per operation and the
quartiles of its samples; a peer also shows its time divided by
varneltime's (above 1.0: varneltime is faster), the median of the 21
round-by-round ratios and their quartiles, and a verdict: "varneltime
faster", "peer faster", or "tie" when the ratio is within 5% of 1.0 or its
quartiles straddle 1.0 (see verdict()).

The floor is (12345).bit_length() called as many times as the varneltime
statement makes calls, measured the same way: no Python-visible call can be
cheaper, so a row below it is a measurement fault, reported as such.

--json saves a run; --compare-with prints, row by row, whether this run's
verdicts are those of a saved one. The exit status is 1 when a verdict
differs or a measurement fault was found.

Peers: the standard library (datetime + zoneinfo, dateutil.relativedelta for
months), whenever, pendulum, arrow, ciso8601 (parsing only), pandas and numpy
(the batch rows only).
"""
import argparse
import gc
import importlib
import json
import platform
import random
import sys
import time
import warnings
from dataclasses import dataclass, field

import harness

LIBRARIES = ["varneltime", "datetime", "whenever", "pendulum", "arrow", "ciso8601", "pandas", "numpy"]
PEER_MODULES = {"whenever": "whenever", "pendulum": "pendulum", "arrow": "arrow", "ciso8601": "ciso8601",
                "pandas": "pandas", "numpy": "numpy", "datetime": "dateutil"}

ISO = "2024-01-15T10:30:00.123+01:00"
NAIVE = "2024-01-15T10:30:00"
MS = 1705314600123  # 2024-01-15T10:30:00.123Z
BEFORE_DST = "2024-03-30T12:00:00"  # Paris moves its clocks on the 31st
PATTERN = "YYYY-MM-DD HH:mm:ss"
STRFTIME = "%Y-%m-%d %H:%M:%S"
# Median ratios within [1/TIE, TIE] are ties. Timing one statement as two
# rows of a scenario on this busy 2-core machine, the median ratio stayed
# within 0.97-1.03 (23 statements, twice each); its quartiles alone excluded
# 1.0 in 3 of those 46 comparisons, hence the band beside the quartile rule
# in verdict().
TIE = 1.05


@dataclass
class Scenario:
    name: str
    rows: dict  # library -> statement (or list of (label, statement))
    calls: int = 1  # Python-visible calls of the varneltime statement
    batch: bool = False
    text_bytes: str = ""  # name of the namespace entry holding the text size in bytes (batch)
    results: dict = field(default_factory=dict)


def scenarios():
    return [
        Scenario("1. parse ISO text with offset", {
            "varneltime": "T.parse(ISO, None)",
            "datetime": "datetime.fromisoformat(ISO)",
            "whenever": "OffsetDateTime.parse_iso(ISO)",
            "pendulum": "pendulum.parse(ISO)",
            "arrow": "arrow.get(ISO)",
            "ciso8601": "parse_datetime(ISO)",
        }),
        Scenario("2. parse naive text in Europe/Paris", {
            "varneltime": "T.parse(NAIVE, 'Europe/Paris')",
            "datetime": "datetime.fromisoformat(NAIVE).replace(tzinfo=PARIS)",
            "whenever": "PlainDateTime.parse_iso(NAIVE).assume_tz('Europe/Paris')",
            "pendulum": "pendulum.parse(NAIVE, tz='Europe/Paris')",
            "arrow": "arrow.get(NAIVE, tzinfo='Europe/Paris')",
            "ciso8601": "parse_datetime(NAIVE).replace(tzinfo=PARIS)",
        }),
        Scenario("3. epoch ms in New York, ISO text", {
            "varneltime": "T.from_unix_ms(MS, 'America/New_York').to_iso()",
            "datetime": "datetime.fromtimestamp(MS / 1000, NEW_YORK).isoformat(timespec='milliseconds')",
            "whenever": "Instant.from_timestamp(MS, unit='millisecond').to_tz('America/New_York')"
                        ".format_iso(unit='millisecond')",
            "pendulum": "pendulum.from_timestamp(MS / 1000, tz='America/New_York').isoformat()",
            "arrow": "arrow.get(MS / 1000, tzinfo='America/New_York').isoformat()",
        }, calls=2),
        Scenario('4. format "YYYY-MM-DD HH:mm:ss"', {
            "varneltime": "t.format(PATTERN)",
            "datetime": "dt.strftime(STRFTIME)",
            "whenever": "z.format(PATTERN)",
            "pendulum": "p.format(PATTERN)",
            "arrow": "a.format(PATTERN)",
        }),
        Scenario("5. add 1 month in Europe/Paris", {
            "varneltime": "t.add(1, 'month')",
            "datetime": "dt + ONE_MONTH",
            "whenever": "z.add(months=1, disambiguation='compatible')",
            "pendulum": "p.add(months=1)",
            "arrow": "a.shift(months=1)",
        }),
        Scenario("6. add 1 day across a DST change", {
            "varneltime": "t_dst.add(1, 'day')",
            # The plain sum moves the wall clock and leaves the offset to be
            # found when it is read; the second row also finds the instant.
            "datetime": [("datetime", "dt_dst + ONE_DAY"),
                         ("datetime (resolved)", "datetime.fromtimestamp((dt_dst + ONE_DAY).timestamp(), PARIS)")],
            "whenever": "z_dst.add(days=1, disambiguation='compatible')",
            "pendulum": "p_dst.add(days=1)",
            "arrow": "a_dst.shift(days=1)",
        }),
        Scenario("7. start of day and end of month", {
            "varneltime": "t.start_of('day'); t.end_of('month')",
            "datetime": "dt.replace(hour=0, minute=0, second=0, microsecond=0); "
                        "dt.replace(day=1, hour=0, minute=0, second=0, microsecond=0) + ONE_MONTH - ONE_MS",
            "whenever": "z.start_of('day'); z.end_of('month')",
            "pendulum": "p.start_of('day'); p.end_of('month')",
            "arrow": "a.floor('day'); a.ceil('month')",
        }, calls=2),
        Scenario("8. read year, hour and ISO week", {
            "varneltime": "t.year(); t.hour(); t.iso_week()",
            "datetime": "dt.year; dt.hour; dt.isocalendar()[1]",
            "whenever": "z.year; z.hour; z.date().iso_week_date().week",
            "pendulum": "p.year; p.hour; p.week_of_year",
            "arrow": "a.year; a.hour; a.isocalendar()[1]",
        }, calls=3),
        Scenario("9. set the month", {
            "varneltime": "t.set_month(5)",
            "datetime": "dt.replace(month=6)",
            "whenever": "z.replace(month=6, disambiguation='compatible')",
            "pendulum": "p.set(month=6)",
            "arrow": "a.replace(month=6)",
        }),
        Scenario("10. difference in days", {
            "varneltime": "t.diff(u, 'day', False)",
            "datetime": "(dt - du).days",
            "whenever": "int((z - zu).total('days', days_assumed_24h_ok=True))",
            "pendulum": "p.diff(pu).in_days()",
            "arrow": "(a - au).days",
        }),
        Scenario("11. convert to another zone", {
            "varneltime": "t.to_timezone('Asia/Tokyo')",
            "datetime": "dt.astimezone(TOKYO)",
            "whenever": "z.to_tz('Asia/Tokyo')",
            "pendulum": "p.in_timezone('Asia/Tokyo')",
            "arrow": "a.to('Asia/Tokyo')",
        }),
        Scenario('12. relative phrase ("in 3 hours")', {
            "varneltime": "t.from_time(r, False)",
            "pendulum": "p.diff_for_humans(pr)",
            "arrow": "a.humanize(ar)",
        }),
        Scenario("13. batch-parse ISO texts to epoch ms", {
            "varneltime": "T.parse_batch(TEXTS, None)",
            "datetime": "[round(datetime.fromisoformat(s).timestamp() * 1000) for s in TEXTS]",
            "ciso8601": "[round(parse_datetime(s).timestamp() * 1000) for s in TEXTS]",
            "pandas": "pd.to_datetime(TEXTS, format='ISO8601', utc=True).as_unit('ms').asi8.tolist()",
            "numpy": "np.array(TEXTS, dtype='datetime64[ms]').astype(np.int64).tolist()",
        }, batch=True, text_bytes="TEXT_BYTES"),
        Scenario("14. batch-format epoch ms in Europe/Paris", {
            "varneltime": "T.format_batch(MILLIS, PATTERN, 'Europe/Paris', None)",
            "datetime": [
                ("datetime (strftime)", "[datetime.fromtimestamp(m / 1000, PARIS).strftime(STRFTIME) for m in MILLIS]"),
                ("datetime (isoformat)",
                 "[datetime.fromtimestamp(m / 1000, PARIS).isoformat(' ', 'seconds')[:19] for m in MILLIS]"),
            ],
            "pandas": "pd.to_datetime(MILLIS, unit='ms', utc=True).tz_convert('Europe/Paris')"
                      ".strftime(STRFTIME).tolist()",
            "numpy": "np.datetime_as_string(np.array(MILLIS, dtype='datetime64[ms]'), unit='s', timezone=PARIS)"
                     ".tolist()",
        }, batch=True, text_bytes="OUT_BYTES"),
    ]


def available():
    """library -> True, or the reason it is absent."""
    out = {}
    for lib in LIBRARIES:
        mod = "varneltime" if lib == "varneltime" else PEER_MODULES.get(lib)
        try:
            if mod:
                importlib.import_module(mod)
            out[lib] = True
        except ImportError as e:
            out[lib] = f"not installed ({e.name})"
    return out


def make_namespace(batch_size, have):
    """Every name the statements use, built from the same inputs for every library."""
    from datetime import datetime, timedelta, timezone
    from zoneinfo import ZoneInfo

    import varneltime

    T = varneltime.varnel_time
    ns = {"ISO": ISO, "NAIVE": NAIVE, "MS": MS, "PATTERN": PATTERN, "STRFTIME": STRFTIME,
          "T": T, "datetime": datetime, "timezone": timezone}
    ns.update(PARIS=ZoneInfo("Europe/Paris"), NEW_YORK=ZoneInfo("America/New_York"), TOKYO=ZoneInfo("Asia/Tokyo"))
    # The values every instance scenario starts from.
    r_ms = MS - 3 * 3600 * 1000  # reference of the relative phrase: 3 hours earlier
    u_ms = MS - (3 * 86400 + 5) * 1000  # 3 days and 5 seconds earlier
    dst_ms = T.parse(BEFORE_DST, "Europe/Paris").unix_ms()
    ns.update(t=T.from_unix_ms(MS, "Europe/Paris"), u=T.from_unix_ms(u_ms, "Europe/Paris"),
              r=T.from_unix_ms(r_ms, "Europe/Paris"), t_dst=T.from_unix_ms(dst_ms, "Europe/Paris"))

    def dt_of(ms):
        return datetime.fromtimestamp(ms / 1000, ns["PARIS"])

    ns.update(dt=dt_of(MS), du=dt_of(u_ms), dt_dst=dt_of(dst_ms), ONE_DAY=timedelta(days=1),
              ONE_MS=timedelta(milliseconds=1))
    if have["datetime"] is True:
        from dateutil.relativedelta import relativedelta
        ns["ONE_MONTH"] = relativedelta(months=1)
    if have["whenever"] is True:
        import whenever
        ns.update(OffsetDateTime=whenever.OffsetDateTime, PlainDateTime=whenever.PlainDateTime,
                  Instant=whenever.Instant)

        def z_of(ms):
            return whenever.Instant.from_timestamp(ms, unit="millisecond").to_tz("Europe/Paris")

        ns.update(z=z_of(MS), zu=z_of(u_ms), z_dst=z_of(dst_ms))
    if have["pendulum"] is True:
        import pendulum

        def p_of(ms):
            return pendulum.from_timestamp(ms / 1000, tz="Europe/Paris")

        ns.update(pendulum=pendulum, p=p_of(MS), pu=p_of(u_ms), pr=p_of(r_ms), p_dst=p_of(dst_ms))
    if have["arrow"] is True:
        import arrow

        def a_of(ms):
            return arrow.get(ms / 1000, tzinfo="Europe/Paris")

        ns.update(arrow=arrow, a=a_of(MS), au=a_of(u_ms), ar=a_of(r_ms), a_dst=a_of(dst_ms))
    if have["ciso8601"] is True:
        import ciso8601
        ns["parse_datetime"] = ciso8601.parse_datetime
    if have["pandas"] is True:
        import pandas
        ns["pd"] = pandas
    if have["numpy"] is True:
        import numpy
        ns["np"] = numpy
    # Batch inputs: instants spread over 2000-2033, read in Europe/Paris, so the
    # texts carry both of its offsets.
    rng = random.Random(8)
    millis = [rng.randrange(946684800000, 2000000000000) for _ in range(batch_size)]
    texts = T.format_batch(millis, "YYYY-MM-DDTHH:mm:ss.SSSZ", "Europe/Paris", None)
    ns.update(MILLIS=millis, TEXTS=texts, TEXT_BYTES=sum(map(len, texts)),
              OUT_BYTES=len(PATTERN) * batch_size)
    return ns


def rows_of(scenario, have, ns):
    """[(library, label, statement)] that can run, and {library: reason} for the others."""
    rows, missing = [], {}
    for lib in LIBRARIES:
        if lib not in scenario.rows:
            continue
        if have[lib] is not True:
            missing[lib] = "absent"
            continue
        stmts = scenario.rows[lib]
        for label, stmt in ([(lib, stmts)] if isinstance(stmts, str) else stmts):
            try:
                exec(stmt, dict(ns))
            except AttributeError as e:
                missing[lib] = f"cannot run: {e}"
                continue
            rows.append((lib, label, stmt))
    return rows, missing


def verdict(paired, tie):
    """Which of two libraries is faster: "varneltime", "peer" or "tie".

    `paired` holds the peer's time divided by varneltime's, one ratio per
    round. It is a tie when the median ratio is within [1/tie, tie], or when
    the quartiles of the ratios straddle 1.0 (in a quarter of the rounds or
    more, each was the faster one): either way the difference is within the
    noise, and naming a winner would let the verdict flip from run to run.
    """
    q1, ratio, q3 = harness.quartiles(paired)
    if 1 / tie <= ratio <= tie or q1 <= 1 <= q3:
        return "tie"
    return "varneltime" if ratio > 1 else "peer"


def measure_scenario(s, have, ns, args):
    """Times one scenario; a dict with every row's samples, quartiles, ratio and verdict."""
    rows, missing = rows_of(s, have, ns)
    ops = args.batch_size if s.batch else 1
    timed = [(label, stmt, ops) for _, label, stmt in rows]
    if not s.batch:
        timed.append(("floor", "; ".join(["(12345).bit_length()"] * s.calls), 1))
    repeats = args.batch_repeats if s.batch else args.repeats
    samples = harness.sample(timed, repeats, ns, args.sample_ms * 1_000_000)
    ours = samples[0] if rows and rows[0][0] == "varneltime" else None
    entry = {"scenario": s.name, "calls": s.calls, "batch": s.batch, "rows": [], "missing": missing}
    for (label, _, _), smp in zip(timed, samples):
        q1, med, q3 = harness.quartiles(smp)
        row = {"label": label, "median": med, "q1": q1, "q3": q3, "min": min(smp), "max": max(smp),
               "samples": smp}
        if ours is not None and label != "varneltime":
            # Round by round: both samples of a round saw the same load.
            paired = [p / o for p, o in zip(smp, ours)]
            row["ratio_q1"], row["ratio"], row["ratio_q3"] = harness.quartiles(paired)
            if label != "floor":
                row["verdict"] = verdict(paired, args.tie)
        entry["rows"].append(row)
    if not s.batch:
        # No statement of the scenario can be cheaper than the floor's builtin
        # calls; a row below it measured something else than its statement.
        floor = samples[-1]
        below = [label for (label, _, _), smp in zip(timed[:-1], samples)
                 if harness.median([f / x for f, x in zip(floor, smp)]) > 1]
        entry["rows"][-1].update(verdict="fault" if below else "ok", below=below)
    if s.batch and ours is not None:
        entry["mb_per_s"] = ns[s.text_bytes] / (harness.median(ours) * args.batch_size) * 1e3
    return entry


HEADER = f"{'scenario':42} {'library':22} {'ns/op':>10} {'quartiles':>21} {'peer/ours':>8} {'quartiles':>15} verdict"
VERDICT_TEXT = {"varneltime": "varneltime faster", "peer": "peer faster", "tie": "tie",
                "ok": "every row above it", "fault": "MEASUREMENT FAULT: rows below it"}


def print_entry(e):
    name = e["scenario"]
    for r in e["rows"]:
        label = r["label"]
        if label == "floor":
            label = f"floor ({e['calls']} call{'s' if e['calls'] > 1 else ''})"
        ratio = ""
        if "ratio" in r:
            ratio = f"{r['ratio']:8.2f} {r['ratio_q1']:7.2f}-{r['ratio_q3']:<7.2f} {VERDICT_TEXT[r['verdict']]}"
            if r.get("below"):
                ratio += ": " + ", ".join(r["below"])
        if e["batch"] and r["label"] == "varneltime":
            ratio = f"{'':24} {e['mb_per_s']:.0f} MB/s"
        print(f"{name:42} {label:22} {r['median']:10.1f} {r['q1']:10.1f}-{r['q3']:<10.1f}{ratio}", flush=True)
        name = ""
    for lib, why in e["missing"].items():
        print(f"{name:42} {lib:22} {'-':>10}   {why}")
        name = ""


def compare_verdicts(results, path):
    """Prints this run's verdicts beside those of the run saved in `path`;
    True when every row both runs measured has the same verdict."""
    with open(path) as f:
        before = {(e["scenario"], r["label"]): r.get("verdict") for e in json.load(f)["results"] for r in e["rows"]}
    print(f"\nverdicts beside {path}:")
    same = differ = 0
    for e in results:
        name = e["scenario"]
        for r in e["rows"]:
            if "verdict" not in r:
                continue
            then = before.get((e["scenario"], r["label"]))
            mark = "not in that run" if then is None else "same" if then == r["verdict"] else "DIFFERS"
            same += mark == "same"
            differ += mark == "DIFFERS"
            print(f"{name:42} {r['label']:22} {VERDICT_TEXT.get(then, '-'):20} {VERDICT_TEXT[r['verdict']]:20} {mark}")
            name = ""
    print(f"{same} verdicts the same, {differ} different")
    return differ == 0 and same > 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--repeats", type=int, default=21, help="rounds, one sample of each row a round (default 21)")
    ap.add_argument("--batch-repeats", type=int, default=5, help="rounds of the batch scenarios (default 5)")
    ap.add_argument("--sample-ms", type=float, default=10, help="CPU ms of one sample (default 10)")
    ap.add_argument("--tie", type=float, default=TIE,
                    help=f"median ratios within [1/TIE, TIE] are ties (default {TIE})")
    ap.add_argument("--batch-size", type=int, default=200_000, help="items of a batch row (default 200,000)")
    ap.add_argument("--only", default="", help="run the scenarios whose name contains this text")
    ap.add_argument("--check", action="store_true", help="print each statement's result instead of timing")
    ap.add_argument("--plot", metavar="FILE.png", help="draw the table as a grouped bar chart (log scale)")
    ap.add_argument("--markdown", metavar="FILE", help="write the table as Markdown")
    ap.add_argument("--json", metavar="FILE", help="write the measurements as JSON")
    ap.add_argument("--replay", metavar="FILE",
                    help="measure nothing: print, draw and compare the run saved in FILE by --json")
    ap.add_argument("--compare-with", metavar="FILE",
                    help="a JSON file of an earlier run: print whether each verdict is the same, "
                         "and exit with status 1 if any differs")
    args = ap.parse_args()

    if args.replay:
        with open(args.replay) as f:
            saved = json.load(f)
        results, meta, faults = saved["results"], saved["meta"], saved.get("faults", [])
        print(HEADER)
        for e in results:
            print_entry(e)
    else:
        measured = measure(args)
        if measured is None:
            return 0
        results, meta, faults = measured
    if faults:
        print("\nmeasurement fault in: " + "; ".join(faults))
    print("\nsys.getsizeof: " + ", ".join(f"{k} {v} bytes" for k, v in meta["sizes"].items()))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"meta": meta, "results": results, "faults": faults}, f, indent=1)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(markdown(results))
    if args.plot:
        plot(results, args.plot)
    confirmed = compare_verdicts(results, args.compare_with) if args.compare_with else True
    return 0 if confirmed and not faults else 1


def measure(args):
    """Runs the chosen scenarios: (results, meta, faults), or None for --check."""
    warnings.simplefilter("ignore")
    have = available()
    ns = make_namespace(args.batch_size, have)
    # Everything made so far lives to the end: the collector run before each
    # sample need not walk it again.
    gc.collect()
    gc.freeze()
    chosen = [s for s in scenarios() if args.only in s.name]
    if args.check:
        for s in chosen:
            rows, missing = rows_of(s, have, ns)
            print(s.name)
            for lib, label, stmt in rows:
                value = eval(stmt.split("; ")[-1], dict(ns))
                if s.batch:
                    value = value[:2]
                print(f"    {label:22} {value!r}")
        return None

    for lib, ok in have.items():
        if ok is not True:
            print(f"{lib}: {ok}; its rows show as absent")
    step = harness.clock_step_ns()
    clock = time.get_clock_info("thread_time").implementation
    print(f"clock: thread CPU time ({clock}), smallest step seen {step} ns; samples of {args.sample_ms:g} ms, "
          f"{args.repeats} rounds ({args.batch_repeats} for batch rows); ties within {1 / args.tie:.2f}-{args.tie:.2f}")
    print(HEADER)
    harness.warm_up()
    results = []
    faults = []
    for s in chosen:
        try:
            e = measure_scenario(s, have, ns, args)
        except harness.OtherThreads as err:
            print(f"{s.name:42} not measured: {err}")
            faults.append(s.name)
            continue
        print_entry(e)
        results.append(e)
    faults += [f"{e['scenario']} ({', '.join(r['below'])} below the floor)"
               for e in results for r in e["rows"] if r.get("verdict") == "fault"]
    meta = {"python": sys.version.split()[0], "machine": platform.machine(), "processor": cpu_name(),
            "clock": clock, "clock_step_ns": step, "sample_ms": args.sample_ms, "repeats": args.repeats,
            "batch_repeats": args.batch_repeats, "tie": args.tie, "batch_size": args.batch_size,
            "versions": versions(have), "sizes": value_sizes()}
    return results, meta, faults


def value_sizes():
    from datetime import datetime, timedelta, timezone

    import varneltime
    out = {"VarnelTime": sys.getsizeof(varneltime.varnel_time.from_unix_ms(MS, "Europe/Paris")),
           "VarnelDuration": sys.getsizeof(varneltime.varnel_duration(5, None)),
           "datetime (aware)": sys.getsizeof(datetime.now(timezone.utc)),
           "timedelta": sys.getsizeof(timedelta(1))}
    try:
        import whenever
        out["whenever.ZonedDateTime"] = sys.getsizeof(whenever.ZonedDateTime.now("Europe/Paris"))
    except ImportError:
        pass
    return out


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor()


def versions(have):
    from importlib.metadata import PackageNotFoundError, version
    out = {}
    for lib in ["varneltime", "whenever", "pendulum", "arrow", "ciso8601", "pandas", "numpy", "python-dateutil"]:
        try:
            out[lib] = version(lib)
        except PackageNotFoundError:
            out[lib] = None
    return out


def ns_text(r):
    """The median and the quartiles of a row's samples, in ns or µs."""
    scale, unit = (1000, "µs") if r["median"] >= 10_000 else (1, "ns")

    def num(x):
        x /= scale
        return f"{x:.0f}" if x >= 100 else f"{x:.1f}" if x >= 10 or scale > 1 else f"{x:.2f}"
    return f"{num(r['median'])} {unit} ({num(r['q1'])}-{num(r['q3'])})"


def ratio_text(x):
    return f"{x:.2f}" if x < 10 else f"{x:.1f}" if x < 100 else f"{x:.0f}"


def markdown(results):
    """Scenarios down, libraries across. A cell is the median with the
    quartiles of the samples; a peer's cell adds its
    time divided by varneltime's with the quartiles of the round-by-round
    ratios, and the verdict when it is not "varneltime faster"."""
    columns = [lib for lib in LIBRARIES if any(r["label"].startswith(lib) for e in results for r in e["rows"])
               or any(lib in e["missing"] for e in results)]
    head = "| scenario | floor | " + " | ".join(columns) + " |\n"
    head += "|---|---:|" + "---:|" * len(columns) + "\n"
    lines = []
    for e in results:
        unit = " per item" if e["batch"] else ""
        floor = next((r for r in e["rows"] if r["label"] == "floor"), None)
        cells = [ns_text(floor) if floor else ""]
        if floor and floor.get("verdict") == "fault":
            cells[0] += f" (fault: {', '.join(floor['below'])} below it)"
        for lib in columns:
            mine = [r for r in e["rows"] if r["label"] == lib or r["label"].startswith(lib + " (")]
            if not mine:
                cells.append("absent" if e["missing"].get(lib) == "absent" else "-")
                continue
            best = min(mine, key=lambda r: r["median"])
            text = ns_text(best)
            if "ratio" in best:
                text += (f", {ratio_text(best['ratio'])}x "
                         f"({ratio_text(best['ratio_q1'])}-{ratio_text(best['ratio_q3'])})")
                if best["verdict"] == "tie":
                    text += " tie"
                elif best["verdict"] == "peer":
                    text += f" {lib} faster"
            if lib == "varneltime" and e.get("mb_per_s"):
                text += f", {e['mb_per_s']:.0f} MB/s"
            cells.append(text)
        lines.append(f"| {e['scenario']}{unit} | " + " | ".join(cells) + " |")
    return head + "\n".join(lines) + "\n"


def plot(results, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    libs = [lib for lib in LIBRARIES
            if any(r["label"] == lib or r["label"].startswith(lib + " (") for e in results for r in e["rows"])]
    fig, ax = plt.subplots(figsize=(14, 6.5))
    width = 0.8 / (len(libs) + 1)
    colors = plt.get_cmap("tab10")
    for k, lib in enumerate(libs + ["floor"]):
        xs, ys, lo, hi = [], [], [], []
        for i, e in enumerate(results):
            mine = [r for r in e["rows"] if r["label"] == lib or r["label"].startswith(lib + " (")]
            if mine:
                best = min(mine, key=lambda r: r["median"])
                xs.append(i + (k - len(libs) / 2) * width)
                ys.append(best["median"])
                lo.append(best["median"] - best["q1"])
                hi.append(best["q3"] - best["median"])
        ax.bar(xs, ys, width, yerr=[lo, hi], capsize=1.5, error_kw={"elinewidth": 0.8},
               label=lib, color="0.7" if lib == "floor" else colors(k))
    ax.set_yscale("log")
    top = max(r["q3"] for e in results for r in e["rows"])
    ax.set_ylim(top=top * 12)  # room for the legend above the tallest bar
    ax.set_ylabel("CPU ns per operation (batch rows: per item), log scale")
    ax.set_xticks(range(len(results)))
    ax.set_xticklabels([e["scenario"].split(". ", 1)[1] for e in results], rotation=35, ha="right", fontsize=8)
    ax.set_title("varneltime beside its peers (median of interleaved samples, whiskers at the quartiles; "
                 "lower is faster)")
    ax.legend(ncol=5, fontsize=8)
    ax.grid(axis="y", which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=110)


if __name__ == "__main__":
    sys.exit(main())
