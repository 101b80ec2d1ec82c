"""Locale formatting: a column of epoch milliseconds to text, and single values.

Run: python bench/bench_locale.py   (after `pip install .`; needs pandas)
The ratio column is each row's time over varneltime's. Aims: format_batch at
least 3x faster than pandas and 10x faster than a list comprehension over
datetime; one format_locale call at most half the time of datetime.strftime.
"""
import random
from datetime import datetime
from zoneinfo import ZoneInfo

import pandas as pd

import varneltime
from harness import run

T = varneltime.varnel_time
N = 1_000_000


def main():
    rng = random.Random(1)
    values = [rng.randrange(946_684_800_000, 1_893_456_000_000) for _ in range(N)]  # 2000..2030
    ordered = sorted(values)
    paris = ZoneInfo("Europe/Paris")

    def pandas_format(v):
        return pd.to_datetime(v, unit="ms", utc=True).tz_convert("Europe/Paris").strftime("%Y-%m-%d %H:%M:%S").tolist()

    # The three must agree before any of them is timed.
    sample = values[:1000]
    ours = T.format_batch(sample, "YYYY-MM-DD HH:mm:ss", "Europe/Paris", None)
    assert ours == pandas_format(sample)
    assert ours == [datetime.fromtimestamp(v / 1000, paris).strftime("%Y-%m-%d %H:%M:%S") for v in sample]

    ms = 1709645407042
    t = T.from_unix_ms(ms, "Europe/Paris")
    dt = datetime.fromtimestamp(ms / 1000, paris)
    assert t.format_locale("YYYY-MM-DD HH:mm:ss", None) == dt.strftime("%Y-%m-%d %H:%M:%S")
    assert t.format_locale("dddd D MMMM YYYY", None) == dt.strftime("%A %-d %B %Y")
    floor = ("floor: (12345).bit_length()", (12345).bit_length, 1)

    run({
        f"{N:,} ms -> 'YYYY-MM-DD HH:mm:ss' in Europe/Paris": [
            ("varneltime T.format_batch",
             lambda: T.format_batch(values, "YYYY-MM-DD HH:mm:ss", "Europe/Paris", None), N),
            ("pandas to_datetime+strftime", lambda: pandas_format(values), N),
            ("[fromtimestamp().strftime()]",
             lambda: [datetime.fromtimestamp(v / 1000, paris).strftime("%Y-%m-%d %H:%M:%S") for v in values], N),
        ],
        f"the same, values in time order": [
            ("varneltime T.format_batch",
             lambda: T.format_batch(ordered, "YYYY-MM-DD HH:mm:ss", "Europe/Paris", None), N),
            ("pandas to_datetime+strftime", lambda: pandas_format(ordered), N),
        ],
        "one value -> 'YYYY-MM-DD HH:mm:ss'": [
            ("varneltime t.format_locale", lambda: t.format_locale("YYYY-MM-DD HH:mm:ss", None), 1),
            ("datetime.strftime", lambda: dt.strftime("%Y-%m-%d %H:%M:%S"), 1),
            floor,
        ],
        "one value -> 'dddd D MMMM YYYY', fr": [
            ("varneltime t.format_locale", lambda: t.format_locale("dddd D MMMM YYYY", "fr"), 1),
            ("datetime.strftime (English)", lambda: dt.strftime("%A %-d %B %Y"), 1),
            floor,
        ],
    }, repeats=5)


if __name__ == "__main__":
    main()
