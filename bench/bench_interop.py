"""datetime in and out: varneltime beside whenever, pendulum and arrow.

Run: python bench/bench_interop.py   (after `pip install '.[bench]'`)
Every library converts the same instant, 2024-01-15T10:30:00.123Z held in
Europe/Paris, to an aware datetime.datetime and back, each with its own idiom.
The floor row, (12345).bit_length(), is a bare builtin method call: no
Python-visible call can be cheaper. Ratios are to the first row of each
scenario (varneltime).
"""
import copy
from datetime import datetime, timezone
from functools import partial
from zoneinfo import ZoneInfo

import arrow
import pendulum
import whenever

import varneltime
from harness import run, warm_up

T = varneltime.varnel_time
PARIS = "Europe/Paris"


def main():
    t = T.from_unix_ms(1705311000123, PARIS)
    dt = t.to_datetime()
    w = whenever.Instant.from_timestamp(1705311000123, unit="millisecond").to_tz(PARIS)
    p = pendulum.from_timestamp(1705311000.123, tz=PARIS)
    a = arrow.get(1705311000.123).to(PARIS)
    floor = ("floor: (12345).bit_length()", (12345).bit_length, 1)
    warm_up()
    run({
        "value -> aware datetime": [
            ("varneltime t.to_datetime()", t.to_datetime, 1),
            ("whenever to_stdlib()", w.to_stdlib, 1),
            ("arrow .datetime", partial(getattr, a, "datetime"), 1),
            ("datetime.astimezone(ZoneInfo)", partial(datetime.fromtimestamp(1705311000.123, timezone.utc).astimezone,
                                                      ZoneInfo(PARIS)), 1),
            floor,
        ],
        "aware datetime -> value": [
            ("varneltime from_datetime(dt)", partial(T.from_datetime, dt, None), 1),
            ("whenever ZonedDateTime(dt)", partial(whenever.ZonedDateTime, dt), 1),
            ("pendulum.instance(dt)", partial(pendulum.instance, dt), 1),
            ("arrow.get(dt)", partial(arrow.get, dt), 1),
            floor,
        ],
        "naive datetime in a zone -> value": [
            ("varneltime from_datetime(dt, z)", partial(T.from_datetime, dt.replace(tzinfo=None), PARIS), 1),
            ("datetime.replace(tzinfo=ZoneInfo)", partial(dt.replace(tzinfo=None).replace, tzinfo=ZoneInfo(PARIS)), 1),
            ("pendulum.instance(dt, tz)", partial(pendulum.instance, dt.replace(tzinfo=None), PARIS), 1),
            floor,
        ],
        "copy.deepcopy of a value": [
            ("varneltime", partial(copy.deepcopy, t), 1),
            ("datetime", partial(copy.deepcopy, dt), 1),
            ("whenever", partial(copy.deepcopy, w), 1),
            ("pendulum", partial(copy.deepcopy, p), 1),
            floor,
        ],
        'f"{value:pattern}"': [
            ("varneltime YYYY-MM-DD HH:mm", partial(format, t, "YYYY-MM-DD HH:mm"), 1),
            ("datetime %Y-%m-%d %H:%M", partial(format, dt, "%Y-%m-%d %H:%M"), 1),
            ("pendulum YYYY-MM-DD HH:mm", partial(p.format, "YYYY-MM-DD HH:mm"), 1),
            floor,
        ],
    })
    assert T.from_datetime(w.to_stdlib(), None).unix_ms() == t.unix_ms() == T.from_datetime(a.datetime, None).unix_ms()


if __name__ == "__main__":
    main()
