"""Construction and reading: varneltime beside the standard library.

Run: python bench/bench_core.py   (after `pip install .`)
The floor row, (12345).bit_length(), is a bare builtin method call: no
Python-visible call can be cheaper.
"""
import random
import sys
from datetime import datetime
from zoneinfo import ZoneInfo

import varneltime
from harness import run

T = varneltime.varnel_time


def main():
    ms = 1705314600123
    t = T.from_unix_ms(ms, "America/New_York")
    paris = ZoneInfo("Europe/Paris")
    ny = ZoneInfo("America/New_York")
    dt = datetime.fromtimestamp(ms / 1000, ny)
    rng = random.Random(1)
    texts = [T.from_unix_ms(rng.randrange(0, 2_000_000_000_000), None).to_iso() for _ in range(100_000)]
    texts_z = [x.replace("Z", "+00:00") for x in texts]  # fromisoformat before 3.11 needs +00:00
    n = len(texts)
    floor = ("floor: (12345).bit_length()", (12345).bit_length, 1)
    run({
        "parse ISO text with offset": [
            ("varneltime T.parse", lambda: T.parse("2024-01-15T10:30:00Z", None), 1),
            ("datetime.fromisoformat", lambda: datetime.fromisoformat("2024-01-15T10:30:00+00:00"), 1),
            floor,
        ],
        "parse naive text in Europe/Paris": [
            ("varneltime T.parse", lambda: T.parse("2024-01-15T10:30:00", "Europe/Paris"), 1),
            ("fromisoformat + replace(tzinfo)", lambda: datetime.fromisoformat("2024-01-15T10:30:00").replace(tzinfo=paris), 1),
            floor,
        ],
        "from epoch ms in New York, then ISO text": [
            ("varneltime", lambda: T.from_unix_ms(ms, "America/New_York").to_iso(), 1),
            ("datetime.fromtimestamp+isoformat", lambda: datetime.fromtimestamp(ms / 1000, ny).isoformat(timespec="milliseconds"), 1),
            floor,
        ],
        "utc offset": [
            ("varneltime t.utc_offset()", t.utc_offset, 1),
            ("datetime.utcoffset()", dt.utcoffset, 1),
            floor,
        ],
        "parse_batch 100,000 ISO texts": [
            ("varneltime T.parse_batch", lambda: T.parse_batch(texts, None), n),
            ("[fromisoformat(x) ...]", lambda: [datetime.fromisoformat(x) for x in texts_z], n),
        ],
    })
    print(f"\nsys.getsizeof(VarnelTime) = {sys.getsizeof(t)} bytes; datetime = {sys.getsizeof(dt)} bytes")


if __name__ == "__main__":
    main()
