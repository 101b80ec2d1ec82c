"""Durations and relative phrases: varneltime beside the standard library.

Run: python bench/bench_duration.py   (after `pip install .`)
Every callable is a bound method or a functools.partial, so no Python frame
is timed. The floor row, (12345).bit_length(), is a bare builtin method call:
no Python-visible call can be cheaper. The "new int" and "new str" rows are
the floor plus the cost of creating a like result object: a builtin call that
returns a new int or a new short str. The aim for each varneltime row is at
most twice that row.
"""
from datetime import datetime, timedelta, timezone
from functools import partial

import varneltime
from harness import run

T = varneltime.varnel_time
D = varneltime.varnel_duration


def main():
    d = D(3, "hour")
    td = timedelta(hours=3)
    t = T.from_unix_ms(1705314600123, "America/New_York")
    dt = datetime.fromtimestamp(1705314600.123, timezone.utc)
    floor = ("floor: (12345).bit_length()", (12345).bit_length, 1)
    new_int = ("abs(-10800000): new int", partial(abs, -10_800_000), 1)
    new_str = ('str.upper(): new str', "in 3 hours".upper, 1)
    run({
        "make a duration of 3 hours": [
            ('varneltime D(3, "hour")', partial(D, 3, "hour"), 1),
            ("timedelta(0, 10800)", partial(timedelta, 0, 10800), 1),
            new_int,
            floor,
        ],
        "add two durations": [
            ("varneltime d.add(d)", partial(d.add, d), 1),
            ("timedelta.__add__", partial(td.__add__, td), 1),
            new_int,
            floor,
        ],
        "humanize a duration": [
            ("varneltime d.humanize(True)", partial(d.humanize, True), 1),
            new_str,
            floor,
        ],
        "phrase relative to now": [
            ("varneltime t.from_now(None)", partial(t.from_now, None), 1),
            ("datetime.now(utc): clock", partial(datetime.now, timezone.utc), 1),
            new_str,
            floor,
        ],
    })
    assert (d.humanize(True), t.from_now(None).endswith(" ago")) == ("in 3 hours", True)


if __name__ == "__main__":
    main()
