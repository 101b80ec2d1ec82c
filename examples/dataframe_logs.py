"""Web-server logs in pandas or polars: requests per local hour in two zones, labelled in French.

The log is a CSV file whose `time` column is written as web servers write it
("27/Oct/2024:02:30:00 +0200"), each server on its own clock, so the offsets
are mixed. The job reads it, parses the times in one call (lines whose time
cannot be read count apart, as nulls), puts every request into the hour that
started it on the wall clock of Paris and of New York, counts requests and
bytes per hour, labels each hour in French ("dimanche 27 octobre 2024, 02 h
(+02:00)") and writes the table to Parquet. The sample spans the autumn clock
changes of both zones: the night Paris falls back has a two-hour "02 h"
bucket, as `start_of("hour")` reads a repeated hour.

Without a CSV argument the script writes a generated sample first.

    python3 examples/dataframe_logs.py [CSV] [--engine pandas|polars] [--rows 5000] [--out DIR]

`examples/distributed_logs.py` runs the same job, partition by partition, on
a Dask cluster.
"""
import argparse
import csv
import pathlib
import sys
import time

import numpy as np
import pandas as pd
import pyarrow as pa

from varneltime import columns as C

CLF = "DD/MMM/YYYY:HH:mm:ss ZZ"  # the time of the Common Log Format, without its brackets
ZONES = ("Europe/Paris", "America/New_York")
LABEL = "dddd D MMMM YYYY, HH[ h] (Z)"
SERVER_ZONES = ("Europe/Paris", "America/New_York", "Asia/Kolkata", "UTC", "Australia/Sydney")
SAMPLE_START = 1729814400000  # 2024-10-25T00:00:00Z: twelve days that hold 27 October and 3 November
SAMPLE_SPAN = 12 * 86400000
PATHS = ("/", "/index.html", "/api/orders", "/api/users/42", "/static/app.js", "/static/site.css", "/login")
HOSTS = tuple(f"192.0.2.{i}" for i in range(1, 41))
# What hourly_counts gives for one partition: partial counts, added up by finish.
COUNTS = {"zone": "str", "hour": "datetime64[ms, UTC]", "requests": "int64", "bytes": "int64"}


# ---------------------------------------------------------------- a sample log


def sample_log(rows, seed=0):
    """`rows` log lines as a pandas DataFrame (host, time, request, status, bytes), the same for a seed.

    Times are random instants of the sample's twelve days in order, each written on one
    of SERVER_ZONES' clocks; about one line in a thousand lost its time ("-").
    """
    rng = np.random.default_rng(seed)
    instants = np.sort(SAMPLE_START + rng.integers(0, SAMPLE_SPAN, rows, dtype=np.int64))
    server = rng.integers(0, len(SERVER_ZONES), rows)
    # Each clock writes its own lines; one take puts them back in log order.
    order = np.concatenate([np.flatnonzero(server == i) for i in range(len(SERVER_ZONES))])
    texts = pa.concat_arrays([pa.array(C.format(instants[server == i], CLF, zone))
                              for i, zone in enumerate(SERVER_ZONES)])
    texts = texts.take(pa.array(np.argsort(order, kind="stable")))
    lost = rng.random(rows) < 0.001
    texts = pa.compute.if_else(pa.array(lost), "-", texts)
    return pd.DataFrame({
        "host": pd.Series(pa.array(HOSTS).take(rng.integers(0, len(HOSTS), rows)), dtype="str"),
        "time": pd.Series(texts, dtype="str"),
        "request": pd.Series(pa.array([f"GET {p} HTTP/1.1" for p in PATHS]).take(rng.integers(0, len(PATHS), rows)),
                             dtype="str"),
        "status": rng.choice(np.array([200, 200, 200, 304, 404, 500], dtype=np.int64), rows),
        "bytes": rng.integers(200, 60000, rows, dtype=np.int64),
    })


# ---------------------------------------------------------------- the job in pandas


def hourly_counts(frame, threads=None):
    """Requests and bytes per (zone, start of the local hour) of one DataFrame of log lines.

    Lines whose time cannot be read have a null hour. A partition's counts add up with
    its neighbours' (`finish` does that), which is how distributed_logs.py uses it.
    """
    at = C.parse_format(frame["time"], CLF, "UTC", errors="null", threads=threads)
    parts = []
    for zone in ZONES:
        hour = C.start_of(at, "hour", zone, threads=threads).to_pandas().dt.tz_convert("UTC")
        counts = (pd.DataFrame({"hour": hour, "bytes": frame["bytes"].to_numpy()})
                  .groupby("hour", dropna=False, sort=False)["bytes"].agg(["size", "sum"]))
        parts.append(pd.DataFrame({"zone": zone, "hour": counts.index, "requests": counts["size"].to_numpy(),
                                   "bytes": counts["sum"].to_numpy()}))
    return pd.concat(parts, ignore_index=True).astype(COUNTS)


def finish(counts, threads=None):
    """The hourly table from partial counts: summed, sorted, with the local day and a French label.

    Returns (table, unreadable lines). Only this step makes text, so it runs on
    a few hundred rows however long the log was.
    """
    lost = int(counts.loc[counts["hour"].isna() & (counts["zone"] == ZONES[0]), "requests"].sum())
    table = (counts.dropna(subset=["hour"]).groupby(["zone", "hour"], as_index=False, sort=True)
             .agg(requests=("requests", "sum"), bytes=("bytes", "sum")))
    days, labels = [], []
    for zone in table["zone"].unique():
        hours = table.loc[table["zone"] == zone, "hour"]
        days.append(C.format(hours, "YYYY-MM-DD", zone, threads=threads).to_pandas().set_axis(hours.index))
        labels.append(C.format_locale(hours, LABEL, zone, "fr", threads=threads).to_pandas().set_axis(hours.index))
    table.insert(2, "day", pd.concat(days) if days else pd.Series(dtype="str"))
    table.insert(3, "label", pd.concat(labels) if labels else pd.Series(dtype="str"))
    return table.astype({"day": "str", "label": "str"}), lost


def run_pandas(csv_path, threads=None):
    frame = pd.read_csv(csv_path, dtype={"time": "str"}, engine="pyarrow")
    return finish(hourly_counts(frame, threads), threads)


# ---------------------------------------------------------------- the same job in polars


def run_polars(csv_path):
    """The same table with a polars lazy query; varneltime runs inside it through map_batches."""
    import polars as pl

    def column(fn, dtype):  # a varneltime column function as a polars expression
        return lambda expr: expr.map_batches(lambda s: fn(s).to_polars(), return_dtype=dtype, is_elementwise=True)

    parse = column(lambda s: C.parse_format(s, CLF, "UTC", errors="null"), pl.Datetime("ms", "UTC"))
    lines = pl.scan_csv(csv_path, schema_overrides={"time": pl.String}).with_columns(at=parse(pl.col("time")))
    per_zone = []
    for zone in ZONES:
        start = column(lambda s, z=zone: C.start_of(s, "hour", z), pl.Datetime("ms", zone))
        day = column(lambda s, z=zone: C.format(s, "YYYY-MM-DD", z), pl.String)
        label = column(lambda s, z=zone: C.format_locale(s, LABEL, z, "fr"), pl.String)
        per_zone.append(
            lines.drop_nulls("at")
            .group_by(hour=start(pl.col("at")).dt.convert_time_zone("UTC"))
            .agg(requests=pl.len().cast(pl.Int64), bytes=pl.col("bytes").sum())
            .select(pl.lit(zone).alias("zone"), "hour", day=day(pl.col("hour")), label=label(pl.col("hour")),
                    requests="requests", bytes="bytes"))
    # One query for both answers, so that the CSV is read and parsed once.
    lost, table = pl.collect_all([lines.select(pl.col("at").null_count()), pl.concat(per_zone).sort("zone", "hour")])
    return table.to_pandas().astype({"zone": "str", "day": "str", "label": "str"}), lost.item()


# ---------------------------------------------------------------- the script


def per_day(table):
    """Requests per local day, one column per zone."""
    days = table.pivot_table(index="day", columns="zone", values="requests", aggfunc="sum", fill_value=0)
    return days.reindex(columns=list(ZONES), fill_value=0)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("csv", nargs="?", type=pathlib.Path, help="a log CSV with a `time` and a `bytes` column")
    parser.add_argument("--engine", choices=("pandas", "polars"), default="pandas")
    parser.add_argument("--rows", type=int, default=5000, help="lines of the generated sample")
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("dataframe_logs_out"))
    args = parser.parse_args(argv)

    args.out.mkdir(parents=True, exist_ok=True)
    source = args.csv
    if source is None:
        source = args.out / "access_log.csv"
        sample_log(args.rows).to_csv(source, index=False)
        print(f"Wrote a sample of {args.rows:,} log lines to {source}")
    with open(source, newline="") as f:
        header = next(csv.reader(f), [])
    missing = [name for name in ("time", "bytes") if name not in header]
    if missing:
        parser.exit(1, f"{source}: no column {missing[0]!r} (the columns are {', '.join(header)})\n")
    started = time.perf_counter()
    table, lost = run_pandas(source) if args.engine == "pandas" else run_polars(source)
    took = time.perf_counter() - started
    target = args.out / "hourly.parquet"
    table.to_parquet(target, index=False)
    lines = int(table.loc[table["zone"] == ZONES[0], "requests"].sum()) + lost
    print(f"{args.engine}: {lines:,} lines in {took:.3f} s, {lost} without a readable time; "
          f"{len(table)} hourly buckets written to {target}")
    print()
    print(per_day(table).to_string())
    print()
    print("Busiest hours:")
    print(table.nlargest(3, "requests").to_string(index=False))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
