"""Column work against pyarrow.compute, polars, pandas, NumPy and DuckDB: ns per row (wall and
CPU time, the best and the slowest of the repeats), MB/s of text and peak memory, each case in a
process of its own.

Run: python3 bench/columns.py [--rows 10000,1000000,10000000] [--cases iso,paris,...] [--json FILE]
     [--chart FILE] [--threads 1,all] [--repeats N]
     python3 bench/columns.py --rows 10000000 --targets 10   (pattern parsing beside ISO and DuckDB)

Cases (each library doing the same thing its own way, on input in its own native form, made
from one set of random instants between 2000 and 2030):
  iso       parse ISO text with offsets ("2024-03-05T14:30:07.042+01:00") from an Arrow array
  paris     parse naive text ("2024-03-05 14:30:07") as Europe/Paris wall-clock time
  new_york  the same in America/New_York
  weblog    parse web-server times by a pattern ("27/Oct/2024:02:30:00 +0200", offsets of four
            zones mixed; varneltime: parse_format "DD/MMM/YYYY:HH:mm:ss ZZ", peers: strptime
            "%d/%b/%Y:%H:%M:%S %z", DuckDB: try_strptime into an Arrow table)
  pat_paris parse "05/03/2024 14:30" by a pattern as Europe/Paris wall-clock time
  fmt_paris format epoch ms in Europe/Paris as "YYYY-MM-DD HH:mm:ss"
  fmt_ny    the same in America/New_York
  year      get("year") in Europe/Paris                  (peers: dt.year)
  month     add(1, "month") in Europe/Paris              (peers: dt.offset_by("1mo"), + DateOffset)
  day       start_of("day") in Europe/Paris              (peers: dt.truncate("1d"), floor_temporal)
Each library runs with one thread and with all cores (varneltime: threads=1 / None; pyarrow:
set_cpu_count; polars: POLARS_MAX_THREADS, set before it is imported; DuckDB: SET threads;
pandas and NumPy have one thread). The floor is a memchr pass over the same text bytes.

Each call is timed by the wall clock and by the process's CPU time (all its threads; on a
shared machine the CPU time leaves out the waits for a core). The best of the repeats is the
figure; the slowest is printed beside it, so that a call that stalls (in the kernel, say)
shows. --repeats 10 at 10,000,000 rows gives ten calls in a row.

Peak RSS is read in the child process: the kernel's high-water mark is reset once the input
exists (before the first call), so "extra" is what the operation itself took, its output
included.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

CASES = ["iso", "paris", "new_york", "weblog", "pat_paris", "fmt_paris", "fmt_ny", "year", "month", "day"]
ZONE = {"iso": "UTC", "paris": "Europe/Paris", "new_york": "America/New_York", "weblog": "UTC",
        "pat_paris": "Europe/Paris", "fmt_paris": "Europe/Paris", "fmt_ny": "America/New_York",
        "year": "Europe/Paris", "month": "Europe/Paris", "day": "Europe/Paris"}
LIBRARIES = ["varneltime", "pyarrow", "polars", "pandas", "numpy", "duckdb", "memchr"]
TEXT_CASES = {"iso", "paris", "new_york", "weblog", "pat_paris"}
WEBLOG, WEBLOG_STRF = "DD/MMM/YYYY:HH:mm:ss ZZ", "%d/%b/%Y:%H:%M:%S %z"
SERVER_ZONES = ["Europe/Paris", "America/New_York", "Asia/Kolkata", "UTC"]
PAT_PARIS, PAT_PARIS_STRF = "DD/MM/YYYY HH:mm", "%d/%m/%Y %H:%M"


def rss_now_and_peak():
    now = peak = 0
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                now = int(line.split()[1]) * 1024
            elif line.startswith("VmHWM:"):
                peak = int(line.split()[1]) * 1024
    return now, peak


def reset_peak():
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


def child(case, lib, threads, rows, repeats):
    """Runs one case in this process and prints one JSON line."""
    if lib == "polars":
        os.environ["POLARS_MAX_THREADS"] = "1" if threads == 1 else str(os.cpu_count())
    import numpy as np
    import pyarrow as pa

    from varneltime import columns as C

    rng = np.random.default_rng(20240305)
    ms = rng.integers(946684800000, 1893456000000, rows)
    zone = ZONE[case]
    texts = None
    if case == "iso":
        texts = pa.array(C.format(ms, "YYYY-MM-DDTHH:mm:ss.SSSZ", "Europe/Paris"))
    elif case == "weblog":
        texts = pa.concat_arrays([pa.array(C.format(ms[k::4], WEBLOG, z)) for k, z in enumerate(SERVER_ZONES)])
    elif case == "pat_paris":
        texts = pa.array(C.format(ms, PAT_PARIS, zone))
    elif case in TEXT_CASES:
        texts = pa.array(C.format(ms, "YYYY-MM-DD HH:mm:ss", zone))
    text_bytes = texts.buffers()[2].size if texts is not None else 0
    pattern, strf = "YYYY-MM-DD HH:mm:ss", "%Y-%m-%d %H:%M:%S"
    work = None

    if lib == "varneltime":
        t = None if threads != 1 else 1
        if case == "weblog":
            work = lambda: C.parse_format(texts, WEBLOG, zone, threads=t)
        elif case == "pat_paris":
            work = lambda: C.parse_format(texts, PAT_PARIS, zone, threads=t)
        elif case in TEXT_CASES:
            work = lambda: C.parse(texts, zone, threads=t)
        elif case.startswith("fmt"):
            work = lambda: C.format(ms, pattern, zone, threads=t)
        elif case == "year":
            work = lambda: C.get(ms, "year", zone, threads=t)
        elif case == "month":
            work = lambda: C.add(ms, 1, "month", zone, threads=t)
        elif case == "day":
            work = lambda: C.start_of(ms, "day", zone, threads=t)
    elif lib == "pyarrow":
        import pyarrow.compute as pc
        pa.set_cpu_count(1 if threads == 1 else os.cpu_count())
        ts = pa.array(ms, pa.timestamp("ms", tz=zone))
        if case == "iso":
            work = lambda: texts.cast(pa.timestamp("ms", tz="UTC"))
        elif case == "weblog":
            work = lambda: pc.strptime(texts, format=WEBLOG_STRF, unit="ms")
        elif case == "pat_paris":
            work = lambda: pc.assume_timezone(pc.strptime(texts, format=PAT_PARIS_STRF, unit="ms"), zone,
                                              ambiguous="earliest", nonexistent="earliest")
        elif case in TEXT_CASES:
            work = lambda: pc.assume_timezone(texts.cast(pa.timestamp("ms")), zone, ambiguous="earliest",
                                              nonexistent="earliest")
        elif case.startswith("fmt"):
            work = lambda: pc.strftime(ts, format=strf)
        elif case == "year":
            work = lambda: pc.year(ts)
        elif case == "day":
            work = lambda: pc.floor_temporal(ts, unit="day")
    elif lib == "polars":
        import polars as pl
        if case in TEXT_CASES:
            s = pl.from_arrow(texts)
            if case == "iso":
                work = lambda: s.str.to_datetime("%Y-%m-%dT%H:%M:%S%.3f%:z", time_unit="ms")
            elif case == "weblog":
                work = lambda: s.str.to_datetime(WEBLOG_STRF, time_unit="ms")
            elif case == "pat_paris":
                work = lambda: s.str.to_datetime(PAT_PARIS_STRF, time_unit="ms").dt.replace_time_zone(
                    zone, ambiguous="earliest", non_existent="null")
            else:
                work = lambda: s.str.to_datetime(strf, time_unit="ms").dt.replace_time_zone(
                    zone, ambiguous="earliest", non_existent="null")
        else:
            s = pl.from_arrow(pa.array(ms, pa.timestamp("ms", tz=zone)))
            work = {"fmt_paris": lambda: s.dt.strftime(strf), "fmt_ny": lambda: s.dt.strftime(strf),
                    "year": lambda: s.dt.year(), "month": lambda: s.dt.offset_by("1mo"),
                    "day": lambda: s.dt.truncate("1d")}[case]
    elif lib == "duckdb" and case == "weblog":
        import duckdb
        con = duckdb.connect()
        con.execute(f"SET threads={1 if threads == 1 else os.cpu_count()}")
        con.register("logs", pa.table({"s": texts}))
        query = f"SELECT try_strptime(s, '{WEBLOG_STRF}') AS at FROM logs"
        work = lambda: con.sql(query).to_arrow_table()
    elif lib == "pandas":
        import pandas as pd
        if case in TEXT_CASES:
            s = pd.Series(texts.to_pylist(), dtype="str")
            if case == "iso":
                work = lambda: pd.to_datetime(s, format="ISO8601", utc=True)
            elif case == "weblog":
                work = lambda: pd.to_datetime(s, format=WEBLOG_STRF, utc=True)
            else:
                naive_strf = PAT_PARIS_STRF if case == "pat_paris" else strf
                work = lambda: pd.to_datetime(s, format=naive_strf).dt.tz_localize(zone, ambiguous="NaT",
                                                                                   nonexistent="shift_forward")
        else:
            s = pd.Series(ms.astype("datetime64[ms]")).dt.tz_localize("UTC").dt.tz_convert(zone)
            work = {"fmt_paris": lambda: s.dt.strftime(strf), "fmt_ny": lambda: s.dt.strftime(strf),
                    "year": lambda: s.dt.year,
                    "month": lambda: (s.dt.tz_localize(None) + pd.DateOffset(months=1)).dt.tz_localize(
                        zone, ambiguous="NaT", nonexistent="shift_forward"),
                    "day": lambda: s.dt.floor("D", ambiguous="NaT", nonexistent="shift_forward")}[case]
    elif lib == "numpy" and case == "iso":
        # NumPy reads offsets only with a deprecation warning; naive ISO text of the same shape.
        naive = np.array(C.format(ms, "YYYY-MM-DDTHH:mm:ss.SSS", "UTC").to_list())
        work = lambda: naive.astype("datetime64[ms]")
    elif lib == "memchr" and texts is not None:
        data = texts.buffers()[2].to_pybytes()
        work = lambda: data.find(b"\x01")
    if work is None:
        print(json.dumps(None))
        return

    # The high-water mark is reset before the first call: a library whose allocator keeps
    # freed memory would otherwise show none of it in the repeats.
    import gc
    gc.collect()
    can_reset = reset_peak()
    base, _ = rss_now_and_peak()
    work()  # warm-up
    out = None
    walls, cpus = [], []
    for _ in range(repeats):
        start, cpu = time.perf_counter(), time.process_time()
        out = work()
        walls.append(time.perf_counter() - start)
        cpus.append(time.process_time() - cpu)
        del out
        out = None
    _, peak = rss_now_and_peak()
    best = min(walls)
    print(json.dumps({"ns_per_row": best * 1e9 / rows, "text_mb_s": text_bytes / best / 1e6 if text_bytes else None,
                      "wall_slowest": max(walls) * 1e9 / rows, "cpu": min(cpus) * 1e9 / rows,
                      "cpu_median": statistics.median(cpus) * 1e9 / rows, "cpu_slowest": max(cpus) * 1e9 / rows,
                      "peak_rss_mb": peak / 2**20, "extra_mb": (peak - base) / 2**20 if can_reset else None,
                      "input_mb": (text_bytes + (texts.buffers()[1].size if texts is not None else ms.nbytes)) / 2**20}))


def run(cases, rows_list, libs, repeats, modes=("1", "all")):
    results = []
    for rows in rows_list:
        reps = repeats if rows < 10**7 else max(1, repeats // 2)
        for case in cases:
            for lib in libs:
                for threads in [1 if m == "1" else 0 for m in modes]:
                    if lib in ("pandas", "numpy", "memchr") and threads == 0:
                        continue
                    cmd = [sys.executable, __file__, "--child", case, lib, str(threads), str(rows), str(reps)]
                    r = subprocess.run(cmd, capture_output=True, text=True)
                    line = r.stdout.strip().splitlines()[-1] if r.stdout.strip() else "null"
                    try:
                        data = json.loads(line)
                    except ValueError:
                        data = None
                    if data is None:
                        if r.returncode != 0:
                            print(f"  {case} {lib}: failed: {r.stderr.strip().splitlines()[-1:]}", file=sys.stderr)
                        continue
                    data.update(case=case, lib=lib, threads="1" if threads == 1 else "all", rows=rows)
                    results.append(data)
                    mbs = f"{data['text_mb_s']:8.0f}" if data["text_mb_s"] else "       -"
                    extra = f"{data['extra_mb']:8.1f}" if data["extra_mb"] is not None else "       -"
                    print(f"{rows:>9} {case:10} {lib:11} {data['threads']:>4} {data['ns_per_row']:9.1f} ns/row "
                          f"(slowest {data['wall_slowest']:7.1f}) cpu {data['cpu']:7.1f} (median "
                          f"{data['cpu_median']:7.1f}, slowest {data['cpu_slowest']:7.1f}) "
                          f"{mbs} MB/s  peak {data['peak_rss_mb']:8.1f} MB  extra {extra} MB", flush=True)
    return results


def table(results):
    """Markdown: ns per row, one column per library and thread mode (one thread: the best CPU time;
    all cores: the best wall time), varneltime's lead as a ratio and its slowest call."""
    cols = [(lib, th) for lib in LIBRARIES for th in ("1", "all")
            if any(r["lib"] == lib and r["threads"] == th for r in results)]
    head = ("| rows | case | " + " | ".join(f"{lib} ({th})" for lib, th in cols) +
            " | best peer / varneltime (1) | varneltime (1) slowest / median CPU |")
    lines = [head, "|" + "---|" * (len(cols) + 4)]
    for rows in sorted({r["rows"] for r in results}):
        for case in CASES:
            mine = [r for r in results if r["rows"] == rows and r["case"] == case]
            row = {(r["lib"], r["threads"]): r["cpu"] if r["threads"] == "1" else r["ns_per_row"] for r in mine}
            if not row:
                continue
            peers = [v for (lib, th), v in row.items() if lib not in ("varneltime", "memchr") and th == "1"]
            ours = row.get(("varneltime", "1"))
            ratio = f"{min(peers) / ours:.1f}x" if peers and ours else "-"
            slow = next((f"{r['cpu_slowest'] / r['cpu_median']:.2f}" for r in mine
                         if r["lib"] == "varneltime" and r["threads"] == "1"), "-")
            cells = [f"{row[c]:.1f}" if c in row else "-" for c in cols]
            lines.append(f"| {rows:,} | {case} | " + " | ".join(cells) + f" | {ratio} | {slow} |")
    return "\n".join(lines)


def chart(results, path, rows):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    picked = [r for r in results if r["rows"] == rows and r["lib"] != "memchr"]
    libs = [lib for lib in LIBRARIES if any(r["lib"] == lib for r in picked)]
    fig, ax = plt.subplots(figsize=(11, 5))
    width = 0.8 / len(libs)
    for k, lib in enumerate(libs):
        values = [next((r["cpu"] for r in picked if r["lib"] == lib and r["case"] == c and r["threads"] == "1"),
                       0) for c in CASES]
        ax.bar([i + k * width for i in range(len(CASES))], values, width, label=lib)
    ax.set_xticks([i + 0.4 - width / 2 for i in range(len(CASES))])
    ax.set_xticklabels(CASES)
    ax.set_yscale("log")
    ax.set_ylabel("CPU ns per row, one thread (log)")
    ax.set_title(f"Column work, {rows:,} rows")
    ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=90)


def targets(rows, rounds):
    """Pattern parsing beside ISO parsing and DuckDB, in one process, one thread, the calls taking
    turns (A B C D E, B C D E A, ...): CPU time per row of each, and the ratios of the round."""
    import duckdb
    import numpy as np
    import pyarrow as pa

    from varneltime import columns as C
    ms = np.random.default_rng(20240305).integers(946684800000, 1893456000000, rows)
    iso = pa.array(C.format(ms, "YYYY-MM-DDTHH:mm:ss.SSSZ", "Europe/Paris"))
    naive = pa.array(C.format(ms, "YYYY-MM-DD HH:mm:ss", "Europe/Paris"))
    web = pa.concat_arrays([pa.array(C.format(ms[k::4], WEBLOG, z)) for k, z in enumerate(SERVER_ZONES)])
    pat = pa.array(C.format(ms, PAT_PARIS, "Europe/Paris"))
    con = duckdb.connect()
    con.execute("SET threads=1")
    con.register("logs", pa.table({"s": web}))
    query = f"SELECT try_strptime(s, '{WEBLOG_STRF}') AS at FROM logs"
    cases = {
        "iso": lambda: C.parse(iso, "UTC", threads=1),
        "weblog": lambda: C.parse_format(web, WEBLOG, "UTC", threads=1),
        "naive_paris": lambda: C.parse(naive, "Europe/Paris", threads=1),
        "pat_paris": lambda: C.parse_format(pat, PAT_PARIS, "Europe/Paris", threads=1),
        "duckdb_weblog": lambda: con.sql(query).to_arrow_table(),
    }
    names = list(cases)
    for fn in cases.values():
        fn()  # warm-up
    cpu = {k: [] for k in names}
    for r in range(rounds):
        for k in names[r % len(names):] + names[:r % len(names)]:
            start = time.process_time()
            out = cases[k]()
            cpu[k].append((time.process_time() - start) * 1e9 / rows)
            del out
    print(f"{rows:,} rows, {rounds} rounds, CPU ns per row: median (best-slowest)")
    for k in names:
        print(f"  {k:14} {statistics.median(cpu[k]):7.1f} ({min(cpu[k]):.1f}-{max(cpu[k]):.1f})")
    for a, b in [("weblog", "iso"), ("pat_paris", "naive_paris"), ("duckdb_weblog", "weblog")]:
        ratios = [x / y for x, y in zip(cpu[a], cpu[b])]
        print(f"  {a} / {b}: median {statistics.median(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f})")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        case, lib, threads, rows, repeats = sys.argv[2:7]
        child(case, lib, int(threads), int(rows), int(repeats))
        return
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--rows", default="10000,1000000,10000000")
    p.add_argument("--cases", default=",".join(CASES))
    p.add_argument("--libs", default=",".join(LIBRARIES))
    p.add_argument("--repeats", type=int, default=5, help="calls timed per case (half as many at 10^7 rows)")
    p.add_argument("--threads", default="1,all", help="thread modes: 1, all or both")
    p.add_argument("--json")
    p.add_argument("--chart")
    p.add_argument("--targets", type=int, metavar="ROUNDS",
                   help="only time pattern parsing beside ISO and DuckDB, interleaved, at the largest --rows")
    a = p.parse_args()
    rows_list = [int(x) for x in a.rows.split(",")]
    if a.targets:
        targets(max(rows_list), a.targets)
        return
    results = run(a.cases.split(","), rows_list, a.libs.split(","), a.repeats, a.threads.split(","))
    print()
    print(table(results))
    if a.json:
        with open(a.json, "w") as f:
            json.dump(results, f, indent=1)
    if a.chart:
        chart(results, a.chart, max(rows_list))


if __name__ == "__main__":
    main()
