import zoneinfo

import pytest

import varneltime

# Check against the pinned tzdata package only, never the system's zone files.
zoneinfo.reset_tzpath(to=[])


@pytest.fixture(scope="session")
def T():
    return varneltime.varnel_time
