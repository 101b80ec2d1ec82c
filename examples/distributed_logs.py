"""The job of dataframe_logs.py over a partitioned dataset, on a Dask cluster.

By default the script starts a cluster of its own on this machine
(`distributed.LocalCluster`, one worker process per core, one thread each);
`--scheduler tcp://host:8786` sends the same work to a running cluster
instead, whose workers need only varneltime, pandas, pyarrow and dask
installed (the script uploads the job's module, dataframe_logs.py, to the
scheduler and the workers). The log lines are generated on the workers,
`--partitions` pieces of the same sample each time, and kept in their
memory; then every partition goes through
`hourly_counts` (`map_partitions`: varneltime.columns on pandas columns) and
the partial counts come back to be added up, dated and labelled. Workers
exchange DataFrames, never VarnelTime values.

The same partitions then go through the same functions in this process,
without Dask, and the two tables must agree row for row (`--no-check` skips
this). The script prints the requests per local day, the rows per second of
each run and the peak memory of each worker, and closes the cluster it
started.

    python3 examples/distributed_logs.py [--rows 2000000] [--partitions 16] [--workers 2]
                                         [--scheduler tcp://host:8786] [--threads 1] [--no-check]
"""
import argparse
import contextlib
import pathlib
import sys
import time

import dask.dataframe as dd
import pandas as pd
from distributed import Client, LocalCluster, wait

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import dataframe_logs as job  # noqa: E402  (the example beside this one)


def sizes(rows, partitions):
    """`partitions` row counts that add up to `rows`."""
    return [rows // partitions + (i < rows % partitions) for i in range(partitions)]


def seeds(seed, partitions):
    return [[seed, i] for i in range(partitions)]


def memory():
    """(resident bytes now, peak resident bytes) of this process."""
    try:
        with open("/proc/self/status") as f:
            fields = dict(line.split(":", 1) for line in f)
        return int(fields["VmRSS"].split()[0]) * 1024, int(fields["VmHWM"].split()[0]) * 1024
    except (OSError, KeyError):  # not Linux: the peak of the process's whole life
        import psutil  # distributed depends on it

        info = psutil.Process().memory_info()
        peak = getattr(info, "peak_wset", None)  # Windows
        if peak is None:
            import resource

            peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * (1 if sys.platform == "darwin" else 1024)
        return info.rss, peak


def reset_peak():
    """Start this process's peak resident memory again from what it holds now (Linux)."""
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass


def run_dask(client, rows, partitions, seed):
    """(table, unreadable lines, seconds, CPU seconds of the workers) of the job on the cluster."""
    lines = dd.from_map(job.sample_log, sizes(rows, partitions), seeds(seed, partitions), meta=job.sample_log(0))
    lines = lines.persist()  # made on the workers and kept there: the job then reads memory, not a generator
    wait(lines)
    client.run(reset_peak)
    cpu = client.run(time.process_time)
    started = time.perf_counter()
    counts = lines.map_partitions(job.hourly_counts, threads=1, meta=job.hourly_counts(job.sample_log(0))).compute()
    table, lost = job.finish(counts)
    took = time.perf_counter() - started
    cpu = sum(client.run(time.process_time).values()) - sum(cpu.values())
    return table, lost, took, cpu


def run_single(rows, partitions, seed, threads):
    """The same partitions through the same functions, one after the other, in this process."""
    frames = [job.sample_log(n, s) for n, s in zip(sizes(rows, partitions), seeds(seed, partitions))]
    reset_peak()
    started, cpu = time.perf_counter(), time.process_time()
    table, lost = job.finish(pd.concat([job.hourly_counts(f, threads=threads) for f in frames], ignore_index=True))
    return table, lost, time.perf_counter() - started, time.process_time() - cpu


def megabytes(n):
    return "?" if n is None else f"{n / 2**20:,.0f} MB"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=2_000_000, help="log lines to generate")
    parser.add_argument("--partitions", type=int, default=16)
    parser.add_argument("--workers", type=int, default=None,
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--scheduler", help="address of a running cluster's scheduler, e.g. tcp://host:8786")
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--threads", type=int, default=1,
                        help="threads of each column call in the run without Dask (default 1, as in a worker)")
    parser.add_argument("--no-check", dest="check", action="store_false",
                        help="skip the run without Dask and the comparison with it")
    args = parser.parse_args(argv)
    if args.rows < 0 or min(args.partitions, args.threads, args.workers or 1) < 1:
        parser.error("--rows must be at least 0, --partitions, --workers and --threads at least 1")

    with contextlib.ExitStack() as stack:
        if args.scheduler:
            client = stack.enter_context(Client(args.scheduler))
        else:
            cluster = stack.enter_context(LocalCluster(
                n_workers=args.workers or job.C.available_threads, threads_per_worker=1, processes=True,
                dashboard_address=None))
            client = stack.enter_context(Client(cluster))
        # The job's module goes to the scheduler and every worker, which need no copy of this folder.
        client.upload_file(str(HERE / "dataframe_logs.py"))
        nthreads = client.nthreads()  # {worker address: threads}
        where = f"the cluster at {args.scheduler}" if args.scheduler else "a local cluster"
        print(f"{where}: {len(nthreads)} workers, {sum(nthreads.values())} threads; "
              f"{args.rows:,} log lines in {args.partitions} partitions")
        table, lost, took, cpu = run_dask(client, args.rows, args.partitions, args.seed)
        peaks = client.run(memory)

    print()
    print(job.per_day(table).to_string())
    print()
    print(f"{lost:,} lines without a readable time; {len(table)} hourly buckets")
    print(f"dask:   {took:.2f} s, {args.rows / took:,.0f} rows/s ({cpu:.2f} s of CPU in the workers)")
    for address, (now, peak) in sorted(peaks.items()):
        print(f"  worker {address}: peak {megabytes(peak)} resident, {megabytes(now)} now")
    if args.check:
        single, single_lost, single_took, single_cpu = run_single(args.rows, args.partitions, args.seed, args.threads)
        same = single_lost == lost and single.equals(table)
        print(f"single: {single_took:.2f} s, {args.rows / single_took:,.0f} rows/s ({single_cpu:.2f} s of CPU), "
              f"peak {megabytes(memory()[1])} resident (one process, no Dask, {args.threads} "
              f"thread{'s' if args.threads > 1 else ''})")
        print("same table as the run without Dask, row for row:", "yes" if same else "NO")
        if not same:
            sys.exit(1)


if __name__ == "__main__":
    main()
