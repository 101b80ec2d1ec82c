"""Calendar fields: getters and setters beside datetime + zoneinfo.

Run: python bench/bench_fields.py   (after `pip install .`)
Getters are set beside datetime attribute reads and the floor, a bare builtin
method call ((12345).bit_length()) that is timed, like the first row, as a
bound method called directly. An attribute read needs a lambda around it, so
each getter is also timed through a lambda for a like-for-like row. Setters
are set beside replace() on an aware datetime followed by the normalisation
that zoneinfo needs to give a real instant (a round trip through UTC, which
moves a skipped wall-clock time out of its gap), which is what a setter returns.
"""
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

import varneltime
from harness import run

T = varneltime.varnel_time
UTC = timezone.utc


def main():
    ms = 1719835200123  # 2024-07-01T14:00:00.123+02:00
    t = T.from_unix_ms(ms, "Europe/Paris")
    paris = ZoneInfo("Europe/Paris")
    dt = datetime.fromtimestamp(ms / 1000, paris)
    floor = ("floor: (12345).bit_length()", (12345).bit_length, 1)

    def normalise(d):
        return d.astimezone(UTC).astimezone(paris)

    run({
        "year": [
            ("varneltime t.year", t.year, 1),
            ("lambda: t.year()", lambda: t.year(), 1),
            ("lambda: dt.year", lambda: dt.year, 1),
            floor,
        ],
        "hour": [
            ("varneltime t.hour", t.hour, 1),
            ("lambda: t.hour()", lambda: t.hour(), 1),
            ("lambda: dt.hour", lambda: dt.hour, 1),
            floor,
        ],
        "ISO week": [
            ("varneltime t.iso_week", t.iso_week, 1),
            ("lambda: t.iso_week()", lambda: t.iso_week(), 1),
            ("lambda: dt.isocalendar()[1]", lambda: dt.isocalendar()[1], 1),
            floor,
        ],
        "field by name": [
            ('varneltime t.get("month")', lambda: t.get("month"), 1),
            ('getattr(dt, "month")', lambda: getattr(dt, "month"), 1),
            floor,
        ],
        "set month (Europe/Paris)": [
            ("varneltime t.set_month(1)", lambda: t.set_month(1), 1),
            ("dt.replace(month=2)+normalise", lambda: normalise(dt.replace(month=2)), 1),
            ("dt.replace(month=2)", lambda: dt.replace(month=2), 1),
        ],
        "set hour (Europe/Paris)": [
            ("varneltime t.set_hour(5)", lambda: t.set_hour(5), 1),
            ("dt.replace(hour=5)+normalise", lambda: normalise(dt.replace(hour=5)), 1),
            ("dt.replace(hour=5)", lambda: dt.replace(hour=5), 1),
        ],
    })


if __name__ == "__main__":
    main()
