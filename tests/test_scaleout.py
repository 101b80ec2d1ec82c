"""Scaling out: the log job in pandas and polars against a loop over the VarnelTime methods, the
same job on a two-worker Dask cluster, the pandas accessor and the polars namespace, and
columns and errors on their way between processes."""
import collections
import csv
import importlib.util
import multiprocessing
import pathlib
import pickle
import re
import subprocess
import sys
import zoneinfo
from datetime import datetime

import pytest

import varneltime
from varneltime import columns as C

np = pytest.importorskip("numpy")
pa = pytest.importorskip("pyarrow")
pd = pytest.importorskip("pandas")
pl = pytest.importorskip("polars")

ROOT = pathlib.Path(__file__).resolve().parent.parent
EXAMPLES = ROOT / "examples"


def load_example(name):
    found = importlib.util.spec_from_file_location(name, EXAMPLES / f"{name}.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


job = load_example("dataframe_logs")


def run(script, *args):
    done = subprocess.run([sys.executable, str(EXAMPLES / script), *map(str, args)],
                          capture_output=True, text=True, cwd=ROOT, timeout=300)
    assert done.returncode == 0, done.stderr
    return done.stdout


def clf_instant_ms(text):
    """The instant of a Common Log Format time, read by datetime (None where it refuses the text)."""
    try:
        return int(datetime.strptime(text, "%d/%b/%Y:%H:%M:%S %z").timestamp()) * 1000
    except ValueError:
        return None


# ---------------------------------------------------------------- one machine: pandas and polars

# Lines chosen for what they do to the buckets: the repeated 02 h of Paris on 27 October and
# 01 h of New York on 3 November, offsets of half hours and of 14 hours that move the local
# day, a year's end, a leap second, and times that do not parse (the lost "-", nothing, day 32,
# no offset, an unknown month).
EDGE_TIMES = [
    ("27/Oct/2024:02:30:00 +0200", 100), ("27/Oct/2024:02:30:00 +0100", 200), ("27/Oct/2024:02:59:59 +0100", 1),
    ("27/Oct/2024:03:00:00 +0100", 2), ("03/Nov/2024:01:15:00 -0400", 3), ("03/Nov/2024:01:15:00 -0500", 4),
    ("31/Dec/2024:23:30:00 -1000", 5), ("01/Jan/2025:05:00:00 +1400", 6), ("15/jun/2024:12:00:00 +0530", 7),
    ("-", 8), ("", 9), ("32/Oct/2024:00:00:00 +0000", 10), ("30/Jun/2024:23:59:60 +0000", 11),
    ("27/Oct/2024:02:30:00", 12), ("27/Okt/2024:02:30:00 +0200", 13),
]


def write_edge_log(path):
    with path.open("w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["host", "time", "request", "status", "bytes"])
        for i, (text, size) in enumerate(EDGE_TIMES):
            out.writerow([f"192.0.2.{i}", text, "GET / HTTP/1.1", 200, size])


def scalar_job(csv_path):
    """The hourly table by a plain loop over the VarnelTime methods: {(zone, hour ms): row}, lost lines."""
    buckets, lost = {}, 0
    with csv_path.open(newline="") as f:
        for row in csv.DictReader(f):
            try:
                at = T.parse_format(row["time"], job.CLF, "UTC")
            except ValueError:
                lost += 1
                continue
            # datetime reads the same instant (it refuses a leap second, which the method rolls over)
            assert at.unix_ms() == (clf_instant_ms(row["time"]) or clf_instant_ms(row["time"].replace(":60 ", ":59 ")) + 1000)
            for zone in job.ZONES:
                hour = T.from_unix_ms(at.unix_ms(), zone).start_of("hour")
                b = buckets.setdefault((zone, hour.unix_ms()), {
                    "day": hour.format("YYYY-MM-DD"), "label": hour.format_locale(job.LABEL, "fr"),
                    "requests": 0, "bytes": 0})
                b["requests"] += 1
                b["bytes"] += int(row["bytes"])
    return buckets, lost


@pytest.fixture(scope="module", params=["generated", "edges"])
def log_csv(request, tmp_path_factory):
    folder = tmp_path_factory.mktemp(request.param)
    path = folder / "access_log.csv"
    if request.param == "generated":
        job.sample_log(3000, seed=7).to_csv(path, index=False)
    else:
        write_edge_log(path)
    return path


@pytest.mark.parametrize("engine", ["pandas", "polars"])
def test_dataframe_logs_match_a_loop_over_the_methods(log_csv, engine, tmp_path):
    out = run("dataframe_logs.py", log_csv, "--engine", engine, "--out", tmp_path)
    table = pd.read_parquet(tmp_path / "hourly.parquet")
    expected, lost = scalar_job(log_csv)
    assert list(table.columns) == ["zone", "hour", "day", "label", "requests", "bytes"]
    assert str(table["hour"].dtype) == "datetime64[ms, UTC]"
    got = {(r.zone, r.hour.value // 10**6): {"day": r.day, "label": r.label, "requests": r.requests, "bytes": r.bytes}
           for r in table.itertuples()}
    assert got == expected
    assert list(zip(table["zone"], table["hour"])) == sorted(zip(table["zone"], table["hour"]))
    assert f", {lost} without a readable time;" in out


def test_dataframe_logs_buckets_of_a_clock_change(tmp_path):
    # The second 02 h of Paris starts where the first does: one bucket of two hours.
    write_edge_log(tmp_path / "log.csv")
    run("dataframe_logs.py", tmp_path / "log.csv", "--out", tmp_path)
    table = pd.read_parquet(tmp_path / "hourly.parquet").set_index(["zone", "label"])
    assert table.loc[("Europe/Paris", "dimanche 27 octobre 2024, 02 h (+02:00)"), "bytes"] == 100 + 200 + 1
    assert table.loc[("Europe/Paris", "dimanche 27 octobre 2024, 03 h (+01:00)"), "bytes"] == 2
    assert table.loc[("America/New_York", "dimanche 3 novembre 2024, 01 h (-04:00)"), "bytes"] == 3 + 4
    assert table.loc[("Europe/Paris", "mercredi 1 janvier 2025, 10 h (+01:00)"), "bytes"] == 5


def test_dataframe_logs_refuses_a_csv_without_times(tmp_path):
    (tmp_path / "log.csv").write_text("host,when,bytes\n192.0.2.1,2024-01-01,3\n")
    done = subprocess.run([sys.executable, str(EXAMPLES / "dataframe_logs.py"), str(tmp_path / "log.csv"),
                           "--out", str(tmp_path)], capture_output=True, text=True)
    assert done.returncode == 1 and "'time'" in done.stderr and "Traceback" not in done.stderr


# ---------------------------------------------------------------- many processes: Dask

def printed_days(out):
    """{day: (Paris count, New York count)} from the script's per-day table."""
    rows = re.findall(r"^(\d{4}-\d\d-\d\d)\s+(\d+)\s+(\d+)$", out, re.M)
    return {day: (int(a), int(b)) for day, a, b in rows}


@pytest.fixture(scope="module")
def cluster():
    """Two worker processes started from here: their sys.path does not hold the examples folder."""
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as c:
        yield c


@pytest.mark.parametrize("where", ["own cluster", "scheduler"])
def test_distributed_logs_on_two_workers(where, request):
    pytest.importorskip("distributed")
    rows, partitions = 20000, 4
    if where == "scheduler":
        address = request.getfixturevalue("cluster").scheduler_address
        out = run("distributed_logs.py", "--rows", rows, "--partitions", partitions, "--seed", 3, "--scheduler", address)
        assert out.startswith(f"the cluster at {address}: 2 workers, 2 threads; ")
    else:
        out = run("distributed_logs.py", "--rows", rows, "--partitions", partitions, "--seed", 3, "--workers", 2)
        assert out.startswith("a local cluster: 2 workers, 2 threads; ")
    assert f"{rows:,} log lines in {partitions} partitions" in out.splitlines()[0]
    assert "same table as the run without Dask, row for row: yes" in out
    assert len(re.findall(r"^  worker tcp://127\.0\.0\.1:\d+: peak [\d,]+ MB resident", out, re.M)) == 2
    # Per-day counts against datetime and zoneinfo, over the lines the workers generated.
    days = collections.Counter()
    lost = 0
    for i in range(partitions):
        for text in job.sample_log(rows // partitions, [3, i])["time"]:
            ms = clf_instant_ms(text)
            lost += ms is None
            if ms is not None:
                for k, zone in enumerate(job.ZONES):
                    days[datetime.fromtimestamp(ms / 1000, zoneinfo.ZoneInfo(zone)).date().isoformat(), k] += 1
    expected = {day: (days[day, 0], days[day, 1]) for day, _ in days}
    assert printed_days(out) == expected
    assert f"{lost:,} lines without a readable time" in out


# ---------------------------------------------------------------- the accessors

import varneltime.pandas  # noqa: E402  (registers "vt" on pandas Series)
import varneltime.polars  # noqa: E402  (registers "vt" on polars expressions and Series)
from conftest import T

# Registered once more under a name of this file's own: what register() is for.
NAME = "vt_scaleout"
varneltime.pandas.register(NAME)
varneltime.polars.register(NAME)


def vt(obj):
    return getattr(obj, NAME)


def test_importing_varneltime_imports_neither_library():
    code = ("import sys, varneltime, varneltime.columns\n"
            "from varneltime import *\n"
            "print(sorted({'pandas', 'polars', 'pyarrow', 'numpy'} & set(sys.modules)))\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert done.stdout == "[]\n"


def test_the_default_name_and_a_registered_one_are_the_same_accessor():
    s = pd.Series([0], index=[5])
    assert type(s.vt) is type(vt(s)) is varneltime.pandas.VarnelSeries
    assert type(pl.col("t").vt) is type(vt(pl.col("t"))) is varneltime.polars.VarnelExpr
    assert type(pl.Series([0]).vt) is varneltime.polars.VarnelSeries


TIMES = ["27/Oct/2024:02:30:00 +0200", None, "27/Oct/2024:02:30:00 +0100", "bad", "01/Jan/2025:05:00:00 +1400"]
CALLS = [
    ("parse_format", (job.CLF, "UTC"), {"errors": "null"}),
    ("start_of", ("hour", "Europe/Paris"), {}),
    ("format_locale", ("dddd D MMMM HH:mm", "America/New_York", "fr"), {}),
    ("get", ("is_dst", "Europe/Paris"), {}),
    ("get", ("day", "Pacific/Kiritimati"), {}),
    ("diff", (0, "day", True), {}),
    ("add", (1, "month", None), {}),
]


def parsed_times():
    return C.parse_format(TIMES, job.CLF, "UTC", errors="null")


@pytest.mark.parametrize("name, args, kwargs", CALLS)
def test_pandas_accessor_keeps_index_and_name(name, args, kwargs):
    source = TIMES if name == "parse_format" else parsed_times().to_pandas()
    s = pd.Series(source, index=[40, 10, 30, 20, 0], name="when")
    got = getattr(s.vt, name)(*args, **kwargs)
    expected = getattr(C, name)(s, *args, **kwargs).to_pandas()
    assert got.index.equals(s.index) and got.name == "when"
    pd.testing.assert_series_equal(got.reset_index(drop=True), expected, check_names=False)
    # Assigned into a frame with that index, every row lands on its own line.
    frame = pd.DataFrame({"x": range(5)}, index=s.index).sort_index()
    frame["out"] = got
    assert frame["out"].equals(got.loc[frame.index])


@pytest.fixture
def requests():
    """Requests around New York's 25-hour day (3 November 2024), every 50 minutes, 13 of them 'slow'."""
    start = 1730520000000  # 2024-11-02T04:00:00Z
    at = [start + i * 50 * 60_000 for i in range(100)]
    return pd.DataFrame({"at": pd.to_datetime(at, unit="ms", utc=True), "ms": at,
                         "slow": [i % 8 == 3 for i in range(100)]}, index=range(1000, 1100))


def new_york_day(ms):
    return datetime.fromtimestamp(ms / 1000, zoneinfo.ZoneInfo("America/New_York")).date().isoformat()


def test_pandas_accessor_on_a_filtered_frame_and_in_a_group_by_local_day(requests):
    slow = requests[requests["slow"]].copy()  # an index with holes, not 0..n-1
    slow["day"] = slow["at"].vt.format("YYYY-MM-DD", "America/New_York")
    slow["start"] = slow["at"].vt.start_of("day", "America/New_York")
    assert slow["day"].tolist() == [new_york_day(ms) for ms in slow["ms"]]  # no NaN, no row moved
    counts = slow.groupby(slow["at"].vt.start_of("day", "America/New_York")).size()
    expected = collections.Counter(new_york_day(ms) for ms in slow["ms"])
    assert {str(day.date()): n for day, n in counts.items()} == expected
    # The day of the clock change is 25 hours long, on the pandas result as well.
    starts = slow["start"].drop_duplicates().sort_values()
    assert (starts.diff().dt.total_seconds().dropna() / 3600).tolist() == [24.0, 25.0, 24.0][:len(starts) - 1]


def test_pandas_accessor_aligns_a_second_series_on_the_index(requests):
    at = requests["at"].iloc[:4]
    shuffled = at.iloc[[2, 0, 3, 1]]  # the same rows in another order
    assert at.vt.diff(shuffled, "minute", True).tolist() == [0.0] * 4
    # Rows missing from the second Series are nulls, as in `at - other`.
    assert at.vt.diff(at.iloc[:2], "minute", True).isna().tolist() == [False, False, True, True]
    assert at.vt.add(pd.Series([1, 2], index=at.index[2:]), "day", None).isna().tolist() == [True, True, False, False]


@pytest.mark.parametrize("name, args, kwargs", CALLS)
@pytest.mark.parametrize("engine", ["in-memory", "streaming"])
def test_polars_namespace_in_a_lazy_query(name, args, kwargs, engine):
    source = pl.Series("t", TIMES) if name == "parse_format" else parsed_times().to_polars().alias("t")
    query = pl.LazyFrame([source]).with_columns(out=getattr(pl.col("t").vt, name)(*args, **kwargs))
    eager = getattr(C, name)(source, *args, **kwargs).to_polars()
    assert query.collect_schema()["out"] == eager.dtype  # known before anything runs
    assert query.collect(engine=engine)["out"].to_list() == eager.to_list()
    assert getattr(source.vt, name)(*args, **kwargs).equals(eager.alias("t"))  # the Series namespace


def test_polars_namespace_types_a_result_in_the_input_zone():
    # A column of another unit and zone, read with timezone None: the result's type
    # comes from the input's, which polars tells when it plans the query.
    source = pl.Series("t", [1730611800123456, None], dtype=pl.Datetime("us", "America/New_York"))
    for fn, args in [("start_of", ("day", None)), ("add", (1, "day", None)), ("get", ("hour", None))]:
        query = pl.LazyFrame([source]).select(getattr(pl.col("t").vt, fn)(*args))
        eager = getattr(C, fn)(source, *args).to_polars()
        assert query.collect_schema()["t"] == eager.dtype
        assert query.collect(engine="streaming")["t"].to_list() == eager.to_list()


def test_polars_namespace_without_pipe_with_dtype(monkeypatch):
    # Older polars cannot tell the input's type when it plans: the type then comes from
    # the function on a list of no rows, right wherever a zone is given.
    monkeypatch.delattr(pl.Expr, "pipe_with_dtype")
    source = parsed_times().to_polars().alias("t")
    query = pl.LazyFrame([source]).select(pl.col("t").vt.start_of("hour", "Asia/Kolkata"))
    eager = C.start_of(source, "hour", "Asia/Kolkata").to_polars()
    assert query.collect_schema()["t"] == eager.dtype
    assert query.collect()["t"].to_list() == eager.to_list()


def test_polars_namespace_with_a_second_column_expression():
    frame = pl.LazyFrame({"start": [0, 3_600_000, None], "end": [5_400_000, 0, 0]})
    query = frame.select(minutes=pl.col("end").vt.diff(pl.col("start"), "minute", True),
                         later=pl.col("start").vt.add(pl.col("end") // 3_600_000, "hour", "UTC"))
    assert query.collect_schema() == {"minutes": pl.Float64, "later": pl.Datetime("ms", "UTC")}
    out = query.collect(engine="streaming")
    assert out["minutes"].to_list() == [90.0, -60.0, None]
    assert out["later"].dt.epoch("ms").to_list() == [3_600_000, 3_600_000, None]


def test_polars_namespace_checks_arguments_when_the_query_is_built():
    with pytest.raises(ValueError, match="^Invalid timezone: Europe/Pariss$"):
        pl.col("t").vt.start_of("hour", "Europe/Pariss")
    with pytest.raises(ValueError, match="^Invalid unit: fortnight"):
        vt(pl.col("t")).diff(pl.col("u"), "fortnight", None)
    with pytest.raises(ValueError, match="^threads must be"):
        pl.col("t").vt.get("year", None, threads=0)
    with pytest.raises(TypeError, match="^a second column in a polars expression must be an expression, not list"):
        pl.col("t").vt.add([1, 2], "day", None)
    # The row counts within the batch that polars handed over, which may be a slice of the column.
    with pytest.raises(ValueError, match=r"^Invalid date input: bad \(format: DD/MMM/YYYY:HH:mm:ss ZZ\) \(row \d\)"):
        pl.LazyFrame({"t": TIMES}).select(vt(pl.col("t")).parse_format(job.CLF, "UTC")).collect()


# ---------------------------------------------------------------- values that travel

MS = [1729989000000, None, -1, 0, 1730611800000, -62135596800000, 253402300799999]
TRAVELLERS = {
    "time": lambda: C.add(MS, 1, "month", "Europe/Paris"),
    "time, no nulls": lambda: C.parse(["2024-10-27T02:30:00+01:00"] * 3, "America/New_York"),
    "int": lambda: C.get(MS, "iso_week", "Asia/Kolkata"),
    "float": lambda: C.diff(MS, 0, "hour", True),
    "bool": lambda: C.get(MS, "is_dst", "Europe/Paris"),
    "bool from is_null": lambda: C.to_iso(MS, None).is_null(),
    "text": lambda: C.format_locale(MS, "dddd D MMMM YYYY \u00e0 HH:mm", "Europe/Paris", "fr"),
    "text, empty rows": lambda: C.format(MS, "", "UTC"),
    "text, sliced": lambda: C.to_iso(MS, "Australia/Lord_Howe")[5:0:-2],
    "all null": lambda: C.get([None] * 70, "year", None),
    "empty": lambda: C.start_of([], "week", "Pacific/Apia"),
}
FAILURES = {
    "row": lambda: C.parse(["2024-01-15", "15/01/2024"], None),
    "row, later chunk": lambda: C.add(np.r_[np.zeros(9999, dtype=np.int64), 2**62], 1, "day", None),
    "zone": lambda: C.to_iso([0], "Mars/Olympus_Mons"),
    "unit": lambda: C.start_of([0], "fortnight", None),
    "locale": lambda: C.format_locale([0], "MMMM", None, "xx"),
    "threads": lambda: C.get([0], "year", None, threads=0),
    "item type": lambda: C.parse([1], None),
    "lengths": lambda: C.diff([0, 1], [0], "day", False),
    "index": lambda: C.to_iso([0], None)[3],
}


def travelled_column(name):
    return TRAVELLERS[name]()


def travelled_failure(name):
    FAILURES[name]()


def same_column(a, b):
    assert (a.kind, a.timezone, a.null_count, len(a)) == (b.kind, b.timezone, b.null_count, len(b))
    assert pa.array(a).equals(pa.array(b))  # values, nulls and the type with its zone


def caught(fn, *args):
    try:
        fn(*args)
    except Exception as error:  # noqa: BLE001  (the error is the value under test)
        return error
    raise AssertionError("no error")


@pytest.fixture(scope="module")
def pool():
    # A fresh interpreter per worker ("spawn"), as on macOS and Windows and as Dask's workers.
    with multiprocessing.get_context("spawn").Pool(1) as p:
        yield p


@pytest.mark.parametrize("name", list(TRAVELLERS))
def test_every_column_kind_travels(name, pool):
    here = TRAVELLERS[name]()
    for protocol in range(2, pickle.HIGHEST_PROTOCOL + 1):
        same_column(pickle.loads(pickle.dumps(here, protocol)), here)
    same_column(pool.apply(travelled_column, (name,)), here)  # made in another process
    assert pool.apply(len, (here,)) == len(here)  # and sent to one


@pytest.mark.parametrize("name", list(FAILURES))
def test_every_error_travels(name, pool):
    here = caught(FAILURES[name])
    for protocol in range(2, pickle.HIGHEST_PROTOCOL + 1):
        back = pickle.loads(pickle.dumps(here, protocol))
        assert type(back) is type(here) and back.args == here.args
    there = caught(pool.apply, travelled_failure, (name,))
    assert type(there) is type(here) and str(there) == str(here)


def test_values_stay_behind_with_a_clear_error():
    with pytest.raises(TypeError, match="^cannot pickle 'builtins.VarnelTime' object$"):
        pickle.dumps(T.from_unix_ms(0, None))
    with pytest.raises(TypeError, match="^cannot pickle 'builtins.VarnelDuration' object$"):
        pickle.dumps(varneltime.varnel_duration(5, "minutes"))
    # What travels instead: the instant and the zone, or a column.
    t = T.parse("2024-10-27T02:30:00+01:00", "Europe/Paris")
    back = T.from_unix_ms(*pickle.loads(pickle.dumps((t.unix_ms(), t.timezone()))))
    assert back.is_same(t) and back.to_iso() == t.to_iso()


def test_dask_refuses_a_function_holding_the_class_as_the_guide_says():
    pytest.importorskip("dask.dataframe")
    text = (ROOT / "docs" / "guides" / "scaling-out.md").read_text(encoding="utf-8")
    travel = text[text.index("\n## Values that travel\n"):]
    quoted = " ".join(re.search(r'\("(TokenizationError:\s.*?)"\)', travel, re.S)[1].split())
    # Defined in the script Dask runs (here `python -c`), so sent by value.
    code = ("import dask.dataframe as dd, pandas as pd, varneltime\n"
            "T = varneltime.varnel_time\n"
            "def f(frame):\n"
            "    return frame.assign(ms=T.from_unix_ms(0, None).unix_ms())\n"
            "try:\n"
            "    dd.from_pandas(pd.DataFrame({'a': [1]}), npartitions=1).map_partitions(f, meta={'a': int, 'ms': int})\n"
            "except Exception as e:\n"
            "    print(type(e).__name__ + ': ' + str(e))\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert re.fullmatch(re.escape(quoted).replace(r"0x\.\.\.", "0x[0-9a-f]+") + "\n", out), (quoted, out)


def test_columns_and_errors_through_dask(cluster):
    distributed = pytest.importorskip("distributed")
    with distributed.Client(cluster) as client:
        here = C.parse(["2024-03-10 02:30", None], "America/New_York")
        there = client.submit(C.parse, ["2024-03-10 02:30", None], "America/New_York").result()
        same_column(there, here)
        same_column(client.submit(C.format_locale, there, "dddd HH:mm", "Europe/Paris", "de").result(),
                    C.format_locale(here, "dddd HH:mm", "Europe/Paris", "de"))
        with pytest.raises(ValueError, match=r"^Invalid date input: 2024-13-01 \(row 1\)$"):
            client.submit(C.parse, ["2024-01-01", "2024-13-01"], None).result()
