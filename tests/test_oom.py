"""Running out of memory is a MemoryError, never an abort.

Each case runs in a child process: its inputs are made first, then its address space is
capped a little above what it already uses, and the call needs more than the cap. The
child catches MemoryError and exits normally; a C++ exception reaching the interpreter
would end it with SIGABRT instead.

AddressSanitizer reserves terabytes of address space at start-up, so under the sanitizer
build the cap cannot work and these tests are skipped.
"""
import os
import subprocess
import sys
import sysconfig
import textwrap

import pytest

SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
FREE_THREADED = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))
pytestmark = pytest.mark.skipif(SANITIZED, reason="RLIMIT_AS cannot apply under AddressSanitizer")

PRELUDE = """
import resource, sys
import varneltime
T = varneltime.varnel_time
D = varneltime.varnel_duration
t = T.from_unix_ms(1709649007042, "Europe/Paris")
d = D(90, "minute")
col = varneltime.columns.start_of([0], "day", "America/New_York")

def cap_address_space(headroom):
    used = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
    resource.setrlimit(resource.RLIMIT_AS, (used + headroom, resource.getrlimit(resource.RLIMIT_AS)[1]))
"""


def run_child(body):
    code = PRELUDE + textwrap.dedent(body)
    # A free-threaded interpreter allocates its objects with mimalloc, which reserves 1 GiB
    # of address space up front, and inside that reservation the cap never bites: reserve
    # only what is used. (Builds with the lock do not read the variable.)
    env = dict(os.environ, MIMALLOC_ARENA_RESERVE="0")
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300, env=env)
    assert "terminate called" not in r.stderr, r.stderr
    assert r.returncode == 0, (r.returncode, r.stderr[-2000:])
    return r.stdout.strip()


# (entry point, its argument as an expression of `size`, the call on `arg`). Each call
# holds in proportion to `size`: the output, a converted sequence or an error message
# quoting the input.
PROPORTIONAL = [
    ("format", "'Z' * size", "t.format(arg)"),
    ("format_locale", "'A' * size", "t.format_locale(arg, 'fr')"),
    ("format_batch", "'A' * size", "T.format_batch([0, 1], arg, 'Europe/Paris', 'fr')"),
    ("parse_format", "'x' * size", "T.parse_format(arg, 'YYYY-MM-DD', None)"),
    ("parse_batch", "['2024-01-15'] * (size // 8)", "T.parse_batch(arg, None)"),
    ("parse_format_batch", "['2024-01-15'] * (size // 8)", "T.parse_format_batch(arg, 'YYYY-MM-DD', None)"),
    ("error message", "' ' * size + 'Mars/Base'", "t.to_timezone(arg)"),
    ("constructor", "'x' * size", "T(arg, None)"),
    ("constructor by keyword", "'x' * size", "T(input=arg, timezone=None)"),
    ("__new__ by keyword", "'x' * size", "T.__new__(T, timezone=None, input=arg)"),
    ("duration constructor", "'x' * size", "D(1, arg)"),
]


@pytest.mark.parametrize("make, call", [case[1:] for case in PROPORTIONAL], ids=[case[0] for case in PROPORTIONAL])
def test_memory_error_under_a_capped_address_space(make, call):
    # The call needs three times the headroom. After the failure the argument has its
    # references back (nothing half-built holds it) and, under the same cap, the entry
    # point still works on a small input.
    out = run_child(f"""
        arg = (lambda size: {make})(48 << 20)
        refs = sys.getrefcount(arg)
        cap_address_space(16 << 20)
        try:
            {call}
            print("no error")
        except MemoryError:
            print("MemoryError", sys.getrefcount(arg) - refs)
        del arg
        arg = (lambda size: {make})(64)
        try:
            {call}
        except ValueError:
            pass
        print("recovered")
    """)
    assert out.split("\n") == ["MemoryError 0", "recovered"]


# The list functions read their sequences a block at a time: beside the result they need
# a constant amount of memory, whatever the length. from_array has no list to return, so it
# reads 48 MiB of item references (6 million items, every one converted) within 16 MiB more.
# On a free-threaded build a list is read through a snapshot of its items (a tuple: one
# more reference per item), so the list case has that much more room there.
@pytest.mark.parametrize("make", ["[1] * (size // 8)", "tuple(range(size // 8))", "Seq(size // 8)"])
def test_from_array_reads_any_number_of_components_in_constant_memory(make):
    headroom = (16 << 20) + (48 << 20 if FREE_THREADED and make.startswith("[") else 0)
    out = run_child(f"""
        class Seq:
            def __init__(self, n):
                self.n = n
            def __len__(self):
                return self.n
            def __getitem__(self, i):
                if i >= self.n:
                    raise IndexError
                return 1
        arg = (lambda size: {make})(48 << 20)
        cap_address_space({headroom})
        try:
            T.from_array(arg, None)
        except ValueError as e:
            print(e)
    """)
    assert out == ("Invalid components: expected 1..=7 items, got 6291456. "
                   "Use [year, month0, date, hour, minute, second, millisecond]")


# Entry points that allocate only a few bytes of their own: they fail only when the C
# heap itself is used up, which the child does by taking every block malloc will still
# give, down to the smallest, before the call.
SMALL = [
    ("repr of a time", "repr(t)"),
    ("repr of a duration", "repr(d)"),
    ("repr of a column", "repr(col)"),
    ("error message", "t.add(1, 'fortnight')"),
]


@pytest.mark.parametrize("call", [case[1] for case in SMALL], ids=[case[0] for case in SMALL])
def test_memory_error_when_the_heap_is_used_up(call):
    out = run_child(f"""
        import ctypes
        libc = ctypes.CDLL(None)
        libc.malloc.restype = ctypes.c_void_p
        libc.malloc.argtypes = [ctypes.c_size_t]
        libc.free.argtypes = [ctypes.c_void_p]
        held = (ctypes.c_void_p * 100_000)()
        cap_address_space(16 << 20)
        taken, size = 0, 1 << 24
        while size >= 8 and taken < len(held):
            block = libc.malloc(size)
            if block:
                held[taken] = block
                taken += 1
            else:
                size //= 2
        try:
            {call}
            outcome = "no error"
        except MemoryError:
            outcome = "MemoryError"
        except ValueError:
            outcome = "ValueError"
        for i in range(taken):
            libc.free(held[i])
        print(outcome)
    """)
    assert out == "MemoryError"


@pytest.mark.parametrize("piece", ["A", "h:"])
def test_format_batch_of_a_long_pattern_needs_about_its_output(piece):
    # A 1 MiB pattern of tokens gives 2 MiB of text, which format_locale and format_batch
    # each build within 16 MiB; a table of the pattern's tokens would need several times that.
    out = run_child(f"""
        pattern = {piece!r} * ((1 << 20) // len({piece!r}))
        ms = t.unix_ms()
        cap_address_space(16 << 20)
        one = t.format_locale(pattern, "fr")
        (batch,) = T.format_batch([ms], pattern, "Europe/Paris", "fr")
        print(len(one) >= len(pattern), batch == one)
    """)
    assert out == "True True"
