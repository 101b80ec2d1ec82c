"""format() and parsing by pattern: varneltime beside datetime.strftime/strptime.

Run: python bench/bench_format.py   (after `pip install .`)
Both sides do the same work: render a local reading with milliseconds and its
offset; read a naive date-time with milliseconds and place it in Europe/Paris.
"""
import random
from datetime import datetime
from zoneinfo import ZoneInfo

import varneltime
from harness import run

T = varneltime.varnel_time
PATTERN = "YYYY-MM-DD HH:mm:ss.SSS Z"
PARSE_PATTERN = "YYYY-MM-DD HH:mm:ss.SSS"
PY_PARSE = "%Y-%m-%d %H:%M:%S.%f"


def main():
    paris = ZoneInfo("Europe/Paris")
    ms = 1709649007042
    t = T.from_unix_ms(ms, "Europe/Paris")
    dt = datetime.fromtimestamp(ms / 1000, paris)
    # strftime's nearest work: microseconds for milliseconds, no colon in the offset.
    py_format = lambda: dt.strftime("%Y-%m-%d %H:%M:%S.%f %z")
    py_text = py_format()
    assert t.format(PATTERN) == py_text[:23] + py_text[26:-2] + ":" + py_text[-2:]

    rng = random.Random(1)
    texts = [T.from_unix_ms(rng.randrange(0, 2_000_000_000_000), None).format(PARSE_PATTERN)
             for _ in range(100_000)]
    n = len(texts)
    text = "2024-03-05 14:30:07.042"
    assert T.parse_format(text, PARSE_PATTERN, "Europe/Paris").unix_ms() == int(
        datetime.strptime(text, PY_PARSE).replace(tzinfo=paris).timestamp() * 1000)
    floor = ("floor: (12345).bit_length()", (12345).bit_length, 1)
    run({
        "format 'YYYY-MM-DD HH:mm:ss.SSS Z'": [
            ("varneltime t.format", lambda: t.format(PATTERN), 1),
            ("datetime.strftime", py_format, 1),
            floor,
        ],
        "parse_format in Europe/Paris": [
            ("varneltime T.parse_format", lambda: T.parse_format(text, PARSE_PATTERN, "Europe/Paris"), 1),
            ("strptime + replace(tzinfo)", lambda: datetime.strptime(text, PY_PARSE).replace(tzinfo=paris), 1),
            floor,
        ],
        "parse_format_batch 100,000 texts": [
            ("varneltime parse_format_batch", lambda: T.parse_format_batch(texts, PARSE_PATTERN, "Europe/Paris"), n),
            ("[strptime(x).replace(tzinfo)]", lambda: [datetime.strptime(x, PY_PARSE).replace(tzinfo=paris)
                                                        for x in texts], n),
        ],
    })


if __name__ == "__main__":
    main()
