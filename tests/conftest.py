import zoneinfo

import pytest

import varneltime

# Check against the pinned tzdata package only, never the system's zone files.
zoneinfo.reset_tzpath(to=[])


# Shared by the test modules (`from conftest import T, MIN_MS, MAX_MS`).
T = varneltime.varnel_time
# The supported range in epoch ms: 1 January -262143, 00:00 UTC to 31 December 262142, 23:59:59.999 UTC.
MIN_MS = -8334601228800000
MAX_MS = 8210266876799999


def parse_rows(texts, zone):
    """What the column parse gives row by row: VarnelTime.parse(text, zone) in epoch ms, None for a
    null or a text it refuses."""
    out = []
    for t in texts:
        try:
            out.append(None if t is None else T.parse(t, zone).unix_ms())
        except ValueError:
            out.append(None)
    return out
