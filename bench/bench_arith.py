"""Calendar arithmetic and comparison: varneltime beside the standard library.

Run: python bench/bench_arith.py   (with the built module on the path;
`pip install python-dateutil` for the month arithmetic of the peers)
Each scenario times one operation on a value held in Europe/Paris beside the
nearest datetime + zoneinfo (+ dateutil.relativedelta) expression, and the
floor row (12345).bit_length(), a bare builtin method call.
"""
from datetime import datetime, timedelta
from zoneinfo import ZoneInfo

from dateutil.relativedelta import relativedelta

import varneltime
from harness import run

T = varneltime.varnel_time


def main():
    paris = ZoneInfo("Europe/Paris")
    t = T.parse("2024-01-31T10:30:15.250", "Europe/Paris")
    u = T.parse("2024-03-15T08:00:00", "Europe/Paris")
    dt = datetime(2024, 1, 31, 10, 30, 15, 250000, tzinfo=paris)
    du = datetime(2024, 3, 15, 8, tzinfo=paris)
    one_month, one_day, one_ms = relativedelta(months=1), timedelta(days=1), timedelta(milliseconds=1)
    floor = ("floor: (12345).bit_length()", (12345).bit_length, 1)

    def dt_end_of_month():
        return dt.replace(day=1, hour=0, minute=0, second=0, microsecond=0) + one_month - one_ms

    # The plain datetime expressions below move the wall clock without resolving
    # it to an instant; these two rows do what varneltime does in full.
    def dt_add_day_resolved():
        return datetime.fromtimestamp((dt + one_day).timestamp(), paris)

    def dt_same_day_resolved():
        return (dt.replace(hour=0, minute=0, second=0, microsecond=0).timestamp()
                == du.replace(hour=0, minute=0, second=0, microsecond=0).timestamp())

    run({
        'add(1, "month")': [
            ("varneltime t.add", lambda: t.add(1, "month"), 1),
            ("dt + relativedelta(months=1)", lambda: dt + one_month, 1),
            floor,
        ],
        'add(1, "day")': [
            ("varneltime t.add", lambda: t.add(1, "day"), 1),
            ("dt + timedelta(days=1)", lambda: dt + one_day, 1),
            ("  ... resolved to an instant", dt_add_day_resolved, 1),
            floor,
        ],
        'start_of("day")': [
            ("varneltime t.start_of", lambda: t.start_of("day"), 1),
            ("dt.replace(hour=0, ...)", lambda: dt.replace(hour=0, minute=0, second=0, microsecond=0), 1),
            floor,
        ],
        'end_of("month")': [
            ("varneltime t.end_of", lambda: t.end_of("month"), 1),
            ("replace(day=1..) + 1 month - 1ms", dt_end_of_month, 1),
            floor,
        ],
        'diff(u, "day", True)': [
            ("varneltime t.diff", lambda: t.diff(u, "day", True), 1),
            ("(dt - du) / timedelta(days=1)", lambda: (dt - du) / one_day, 1),
            floor,
        ],
        'is_same_unit(u, "day")': [
            ("varneltime t.is_same_unit", lambda: t.is_same_unit(u, "day"), 1),
            ("dt.date() == du.date()", lambda: dt.date() == du.date(), 1),
            ("  ... start-of-day instants", dt_same_day_resolved, 1),
            floor,
        ],
    })


if __name__ == "__main__":
    main()
