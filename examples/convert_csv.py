"""Convert a CSV column of timestamps from one time zone to another.

Run: python3 examples/convert_csv.py [CSV] [--column starts] [--source Europe/Paris]
                                      [--target America/New_York] [--pattern ...]

Timestamps with an offset ("...Z", "...+01:00") keep their instant; naive ones
("2024-03-08 09:30") are read on the source zone's wall clock. The whole column
is parsed in one call (parse_batch) and rendered in one call (format_batch);
the result is written to standard output with two new columns, the UTC
milliseconds and the time in the target zone.
"""
import argparse
import csv
import pathlib
import sys

import varneltime

T = varneltime.varnel_time
HERE = pathlib.Path(__file__).resolve().parent


def convert(rows, column, source, target, pattern, locale=None):
    """Return the rows with `utc_ms` and `<column>_<target>` columns added."""
    texts = [row[column] for row in rows]
    millis = T.parse_batch(texts, source)
    rendered = T.format_batch(millis, pattern, target, locale)
    name = f"{column} ({target})"
    return [{**row, "utc_ms": ms, name: text} for row, ms, text in zip(rows, millis, rendered)]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("csv", nargs="?", default=HERE / "events.csv", type=pathlib.Path)
    parser.add_argument("--column", default="starts")
    parser.add_argument("--source", default="Europe/Paris", help="zone of naive timestamps")
    parser.add_argument("--target", default="America/New_York")
    parser.add_argument("--pattern", default="ddd YYYY-MM-DD HH:mm Z")
    parser.add_argument("--locale", default=None)
    args = parser.parse_args(argv)

    with args.csv.open(newline="") as f:
        rows = list(csv.DictReader(f))
    try:
        out = convert(rows, args.column, args.source, args.target, args.pattern, args.locale)
    except ValueError as error:  # a bad zone, locale or timestamp: one clear message
        parser.exit(1, f"{args.csv}: {error}\n")
    writer = csv.DictWriter(sys.stdout, fieldnames=list(out[0]) if out else [args.column], lineterminator="\n")
    writer.writeheader()
    writer.writerows(out)


if __name__ == "__main__":
    main()
