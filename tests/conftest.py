import sys
import sysconfig
import zoneinfo

import pytest

import varneltime

# Check against the pinned tzdata package only, never the system's zone files.
zoneinfo.reset_tzpath(to=[])

FREE_THREADED = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))

# Tests whose expectation holds only with the interpreter lock. Without it a batch call
# reads a list through a snapshot taken when the call starts (docs/decisions/free-threading.md),
# so a signal handler that changes the list mid-call changes nothing the call sees;
# test_threads.py checks that on free-threaded builds.
WITH_THE_LOCK_ONLY = {
    "test_batch_lists.py::test_a_signal_handler_may_change_the_list_being_read":
        "without the interpreter lock the call reads a snapshot of the list, which "
        "test_threads.py::test_a_signal_handler_changes_a_list_after_its_snapshot checks",
}


def pytest_addoption(parser):
    parser.addoption(
        "--require-gil-off", action="store_true",
        help="free-threaded builds: end the session with a failure if the interpreter lock is on "
             "after importing varneltime, after the test modules' imports or at the end")


def _check_gil_off(config, when):
    if config.getoption("require_gil_off"):
        is_gil_enabled = getattr(sys, "_is_gil_enabled", lambda: True)
        if is_gil_enabled():
            pytest.exit(f"--require-gil-off: the interpreter lock is on {when}", returncode=1)


def pytest_configure(config):
    _check_gil_off(config, "after import varneltime")


def pytest_collection_modifyitems(config, items):
    if not FREE_THREADED:
        return
    for item in items:
        reason = WITH_THE_LOCK_ONLY.get(item.nodeid.split("/")[-1].split("[")[0])
        if reason:
            item.add_marker(pytest.mark.skip(reason=reason))


def pytest_collection_finish(session):
    _check_gil_off(session.config, "after the test modules' imports")


def pytest_sessionfinish(session):
    _check_gil_off(session.config, "at the end of the session")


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
