"""The list batch functions (parse_batch, parse_format_batch, format_batch) and from_array over
any sequence: every container reads as iterating it would, errors come in the order of
conversion, and a signal handler that changes the list being read is safe (Ctrl-C itself:
test_interrupts.py).

The oracle for a container is the same call on list(container): the list path is checked
against the scalar methods elsewhere (test_parse.py, test_locale.py, test_parse_format.py).
"""
import gc
import os
import signal
import subprocess
import sys
from types import SimpleNamespace

import numpy as np
import pandas as pd
import pyarrow as pa
import pytest

try:
    import polars as pl
except ImportError:  # it has no free-threaded wheels: its cases skip, saying so
    pl = SimpleNamespace(Series=lambda items: pytest.skip("polars is not installed (test-frames extra)"))

import varneltime
from conftest import T


ISO = [T.from_unix_ms(k * 86_400_000 * 37 + k * 3_600_123, "Europe/Paris").to_iso() for k in range(-400, 400)]
NAIVE = [text[:19].replace("T", " ") for text in ISO]
MILLIS = [T.parse(text, None).unix_ms() for text in ISO] + [-1, 0, 8210266876799999, -8334601315200000]
# More rows than one block, so that blocks, their edges and the signal checks between them are crossed.
MANY = (NAIVE * 6)[:4500]


def outcome(call):
    """A call's result, or its exception's type, message and the type of its cause."""
    try:
        return ("ok", call())
    except Exception as e:  # noqa: BLE001 - the exception is the result
        return (type(e), str(e), type(e.__cause__))


def calls(inputs):
    """The three list functions on one sequence of texts (or of counts, for format_batch)."""
    return {
        "parse_batch": lambda: T.parse_batch(inputs, "America/New_York"),
        "parse_format_batch": lambda: T.parse_format_batch(inputs, "YYYY-MM-DD HH:mm:ss", "Asia/Kolkata"),
    }


class Seq:
    """A sequence that only iterates (through __getitem__), with a length that is a hint."""

    def __init__(self, items, length=None):
        self.items = list(items)
        self.length = len(self.items) if length is None else length

    def __len__(self):
        return self.length

    def __getitem__(self, i):
        return self.items[i]


def made(container, items):
    """The container holding the items; a container that refuses them skips the case."""
    try:
        return container(items)
    except Exception:  # noqa: BLE001 - any refusal of the container's own
        pytest.skip("the container does not hold these items")


TEXT_CONTAINERS = {
    "tuple": tuple,
    "sequence": Seq,
    "sequence with a lying length": lambda xs: Seq(xs, 10**9),
    "numpy U": np.array,
    "numpy U reversed": lambda xs: np.array(xs[::-1])[::-1],
    "numpy U strided": lambda xs: np.array([x for x in xs for _ in (0, 1)])[::2],
    "numpy object": lambda xs: np.array(xs, dtype=object),
    "numpy 2-D": lambda xs: np.array(xs).reshape(1, -1),
    "pandas str": pd.Series,
    "pandas str, chunked": lambda xs: pd.Series(pd.arrays.ArrowStringArray(pa.chunked_array([xs[:7], [], xs[7:]]))),
    "pandas object": lambda xs: pd.Series(xs, dtype=object),
    "pandas string[python]": lambda xs: pd.Series(xs, dtype="string[python]"),
    "pandas categorical": lambda xs: pd.Series(xs, dtype="category"),
    "pandas index": pd.Index,
    "polars": pl.Series,
    "pyarrow array": pa.array,  # iterates as pyarrow scalars, which are no str
}

TEXT_LISTS = {
    "naive": MANY,
    "iso": ISO,
    "non-ASCII, bad": ["2024-01-15", "2024-01-15 10:30", "2024-01-15T10:30Z", "15 März 2024"],
    "NUL inside": ["2024-01-15", "2024-01-15\x00x"],
    "empty": [],
    "bad late": MANY[:-1] + ["bad"],
    "None late": MANY[:3000] + [None] + MANY[3000:],
    "NaN": ["2024-01-15", float("nan")],
    "int after a bad text": ["bad"] + MANY[:2500] + [5],
    "surrogate after a bad text": ["bad", "2024-01-15", "\ud800"],
}


@pytest.mark.parametrize("texts", TEXT_LISTS.values(), ids=TEXT_LISTS.keys())
@pytest.mark.parametrize("container", TEXT_CONTAINERS.values(), ids=TEXT_CONTAINERS.keys())
def test_any_sequence_of_texts_reads_as_its_items(container, texts):
    inputs = made(container, texts)
    for name, call in calls(inputs).items():
        expected = outcome(calls(list(inputs))[name])
        got = outcome(call)
        assert got == expected, name
        if got[0] == "ok":
            assert gc.is_tracked(got[1])


INT_LISTS = {
    "counts": MILLIS * 3,
    "many": (MILLIS * 6)[:4500],
    "empty": [],
    "out of range late": MILLIS + [8210266876800000],
    "str after an out-of-range count": [2**62] + MILLIS + ["0"],
    "None after an out-of-range count": [2**62, None],
}

INT_CONTAINERS = {
    "tuple": tuple,
    "sequence": Seq,
    "numpy int64": lambda xs: np.array(xs, dtype=np.int64),
    "numpy int64 reversed": lambda xs: np.array(xs[::-1], dtype=np.int64)[::-1],
    "numpy object": lambda xs: np.array(xs, dtype=object),
    "pandas int64": lambda xs: pd.Series(xs, dtype=np.int64),
    "pandas Int64": lambda xs: pd.Series(xs, dtype="Int64"),
    "pandas object": lambda xs: pd.Series(xs, dtype=object),
    "polars": pl.Series,
}


@pytest.mark.parametrize("millis", INT_LISTS.values(), ids=INT_LISTS.keys())
@pytest.mark.parametrize("container", INT_CONTAINERS.values(), ids=INT_CONTAINERS.keys())
def test_any_sequence_of_counts_formats_as_its_items(container, millis):
    values = made(container, millis)
    expected = outcome(lambda: T.format_batch(list(values), "dddd D MMMM YYYY HH:mm:ss.SSS Z", "Asia/Kolkata", "de"))
    assert outcome(lambda: T.format_batch(values, "dddd D MMMM YYYY HH:mm:ss.SSS Z", "Asia/Kolkata", "de")) == expected
    if len(millis) <= 7 and millis:
        assert outcome(lambda: T.from_array(values, "Europe/Paris")) == outcome(
            lambda: T.from_array(list(values), "Europe/Paris"))


# Small integers of every NumPy width read as iterating gives them; an unsigned count past
# 2**63 - 1 fails with the interpreter's own OverflowError, as its item does.
@pytest.mark.parametrize("dtype", [np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64, np.uint64])
def test_numpy_integer_widths(dtype):
    info = np.iinfo(dtype)
    values = np.array([info.min, 0, 1, info.max], dtype=dtype)
    as_ints = [int(v) for v in values]
    assert outcome(lambda: T.format_batch(values, "x", None, None)) == outcome(
        lambda: T.format_batch(as_ints, "x", None, None))
    assert outcome(lambda: T.from_array(values[2:], None).to_iso()) == outcome(
        lambda: T.from_array(as_ints[2:], None).to_iso())
    if dtype is np.uint64:
        big = np.array([0, 2**63], dtype=np.uint64)
        assert outcome(lambda: T.format_batch(big, "x", None, None)) == outcome(
            lambda: T.format_batch(list(big), "x", None, None))
        assert outcome(lambda: T.format_batch(big, "x", None, None))[0] is OverflowError


def test_numpy_texts_that_are_no_characters_fail_as_their_items():
    # A lone surrogate in a 'U' array: the item is a str that cannot be encoded as UTF-8.
    texts = np.array(["2024-01-15", "\ud800"])
    got = outcome(lambda: T.parse_batch(texts, None))
    assert got == outcome(lambda: T.parse_batch(list(texts), None))
    assert got[0] is UnicodeEncodeError


# The items are converted before anything else is checked: a bad item wins over a bad later
# argument, a bad zone, locale or pattern, and any failing row.
@pytest.mark.parametrize("call, error, message", [
    (lambda: T.parse_batch(["2024-01-15", 5], 7), TypeError, "argument 'inputs': 'int' object cannot be cast as 'str'"),
    (lambda: T.parse_batch(["2024-01-15"], 7), TypeError, "argument 'timezone': 'int' object cannot be cast as 'str'"),
    (lambda: T.parse_batch(["bad", None], "Nowhere/City"), TypeError, "argument 'inputs': 'NoneType' object cannot be cast as 'str'"),
    (lambda: T.parse_batch(["bad"], "Nowhere/City"), ValueError, "Invalid timezone: Nowhere/City"),
    (lambda: T.parse_batch(Seq(["bad"] * 5000 + [b"x"]), None), TypeError, "argument 'inputs': 'bytes' object cannot be cast as 'str'"),
    (lambda: T.parse_format_batch(["x", 1.5], 3, None), TypeError, "argument 'inputs': 'float' object cannot be cast as 'str'"),
    (lambda: T.parse_format_batch(["x"], 3, None), TypeError, "argument 'pattern': 'int' object cannot be cast as 'str'"),
    (lambda: T.parse_format_batch(["x", 2], "%Q", "Nowhere/City"), TypeError, "argument 'inputs': 'int' object cannot be cast as 'str'"),
    (lambda: T.parse_format_batch(["x"], "%Q", "Nowhere/City"), ValueError, "Invalid timezone: Nowhere/City"),
    (lambda: T.parse_format_batch([], "%Q", None), "ok", []),
    (lambda: T.format_batch([0, "1"], "YYYY", None, "xx"), TypeError, "argument 'unix_millis': 'str' object cannot be interpreted as an integer"),
    (lambda: T.format_batch([0, 2**64], None, None, None), OverflowError, None),
    (lambda: T.format_batch([0], "YYYY", None, 5), TypeError, "argument 'locale': 'int' object cannot be cast as 'str'"),
    (lambda: T.format_batch(range(3), "YYYY", "Nowhere/City", "xx"), ValueError, "Invalid timezone: Nowhere/City"),
    (lambda: T.format_batch([2**62] * 3000 + [1.5], "YYYY", None, None), TypeError, "argument 'unix_millis': 'float' object cannot be interpreted as an integer"),
    (lambda: T.from_array([2024] * 3000 + [None], "Nowhere/City"), TypeError, "argument 'components': 'NoneType' object cannot be interpreted as an integer"),
    (lambda: T.from_array(np.zeros(3000, dtype=np.int16), None), ValueError, "Invalid components: expected 1..=7 items, got 3000. Use [year, month0, date, hour, minute, second, millisecond]"),
])
def test_order_of_checks(call, error, message):
    got = outcome(call)
    assert got[0] is error or got[0] == error
    if message is not None:
        assert got[1] == message
    if error is TypeError and message.startswith("argument"):
        assert got[2] is TypeError  # the conversion's own error is the cause


def test_an_iteration_that_fails_after_a_bad_row_is_the_error():
    class Broken(Seq):
        def __getitem__(self, i):
            if i == 3000:
                raise KeyError("gone")
            return super().__getitem__(i)

    with pytest.raises(KeyError, match="gone"):
        T.parse_batch(Broken(["bad"] * 4000), None)
    with pytest.raises(KeyError, match="gone"):
        T.format_batch(Broken([2**62] * 4000), "YYYY", None, None)


# ---------------------------------------------------------------- Ctrl-C

LONG_ISO = "2024-01-15T10:30:00." + "1" * 20_000 + "Z"  # each row reads 20,000 digits


def send_soon(signum, delay=0.3):
    """Sends `signum` to this process after `delay` seconds, from another process: a thread of
    this one cannot run while the call holds the interpreter lock."""
    code = f"import os, time; time.sleep({delay}); os.kill({os.getpid()}, {int(signum)})"
    return subprocess.Popen([sys.executable, "-c", code])


posix_signals = pytest.mark.skipif(sys.platform == "win32", reason="signals sent with os.kill")


@posix_signals
@pytest.mark.parametrize("change", ["clear", "extend", "replace"])
def test_a_signal_handler_may_change_the_list_being_read(change):
    # Between two blocks a handler may run and change the list: the call goes on with the list
    # as it is then, as iterating it would, and never uses an item the list let go.
    texts = []
    for k in range(100_000):
        texts.append(LONG_ISO if k % 2 else f"2024-01-{k % 28 + 1:02}")  # new str objects
    count = len(texts)

    def handler(signum, frame):
        if change == "clear":
            texts.clear()
        elif change == "extend":
            texts[:] = texts[:5000] + ["1970-01-01"] * (2 * count)
        else:
            texts[:] = [f"bad {k}" for k in range(len(texts))]

    old = signal.signal(signal.SIGUSR1, handler)
    try:
        sender = send_soon(signal.SIGUSR1)
        got = outcome(lambda: T.parse_batch(texts, None))
        sender.wait()
    finally:
        signal.signal(signal.SIGUSR1, old)
    if change == "replace":
        assert got[0] is ValueError and got[1].startswith("Invalid date input: ")
        return
    assert got[0] == "ok"
    result = got[1]
    assert gc.is_tracked(result)
    if change == "clear":
        assert 0 < len(result) < count
    else:
        assert len(result) == 2 * count + 5000 and result[-1] == 0
    valid = {T.parse(t, None).unix_ms() for t in [LONG_ISO, "1970-01-01"] + [f"2024-01-{d:02}" for d in range(1, 29)]}
    assert set(result) <= valid
