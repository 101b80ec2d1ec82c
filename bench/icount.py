"""Instructions per operation under callgrind: stable where wall time is noisy.

Run: python3 bench/icount.py [--only TEXT] [--libs varneltime,whenever] [--annotate] [--stmt CODE]

For each scenario of compare.py (and each library asked for, varneltime and
the floor by default) the statement runs N and 2N times in a fresh
interpreter under `valgrind --tool=callgrind` (hash seed fixed); the
difference of the two totals divided by N is the cost of one operation,
interpreter dispatch included. --annotate lists the functions that take the
instructions, again as the difference of the two runs. --stmt times one
statement with compare.py's names (t, u, T, ...) instead.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

import compare

CHILD = """
import sys, warnings
sys.path[:0] = {path!r}
warnings.simplefilter("ignore")
import compare
have = {{lib: (lib in {libs!r}) for lib in compare.LIBRARIES}}
ns = compare.make_namespace({batch}, have)
exec({code!r}, ns)
ns["run"]()
"""


def count(stmt, lib, n, batch, annotate):
    """Total instructions of a run with n iterations, and per-function totals."""
    path = [os.path.dirname(os.path.abspath(__file__))] + [p for p in sys.path if p]
    loop = f"def run():\n    for _ in range({n}):\n        {stmt}\n"
    code = CHILD.format(path=path, libs=["varneltime", lib], batch=batch, code=loop)
    env = dict(os.environ, PYTHONHASHSEED="0")
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "cg.out")
        r = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", sys.executable, "-c", code],
                           capture_output=True, text=True, env=env)
        m = re.search(r"Collected : (\d+)", r.stderr)
        if not m:
            raise RuntimeError(r.stderr[-3000:])
        funcs = {}
        if annotate:
            ann = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", out],
                                 capture_output=True, text=True).stdout
            for line in ann.splitlines():
                f = re.match(r"\s*([\d,]+) \([ \d.]+%\)\s+(.*)$", line)
                if f and "PROGRAM TOTALS" not in line:
                    name = re.sub(r" \[.*\]$", "", f.group(2))
                    name = name.split(":", 1)[1] if name.startswith(("/", "?", ".")) else name
                    funcs[name] = funcs.get(name, 0) + int(f.group(1).replace(",", ""))
        return int(m.group(1)), funcs


def report(label, stmt, lib, n, batch, annotate, ops=1):
    a, fa = count(stmt, lib, n, batch, annotate)
    b, fb = count(stmt, lib, 2 * n, batch, annotate)
    per = (b - a) / n / ops
    print(f"    {label:22} {per:9.0f} instr{' per item' if ops > 1 else ''}", flush=True)
    if annotate:
        diff = {k: (fb.get(k, 0) - fa.get(k, 0)) / n / ops for k in set(fa) | set(fb)}
        for k, v in sorted(diff.items(), key=lambda kv: -kv[1])[:25]:
            if v >= 1:
                print(f"        {v:8.1f}  {k[:140]}")
    return per


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--only", default="")
    ap.add_argument("--libs", default="varneltime,floor")
    ap.add_argument("--annotate", action="store_true")
    ap.add_argument("--stmt", help="one statement, with compare.py's names")
    ap.add_argument("-n", type=int, default=2000)
    ap.add_argument("--batch", type=int, default=1000, help="items per batch call")
    args = ap.parse_args()
    libs = args.libs.split(",")
    if args.stmt:
        report(args.stmt, args.stmt, "varneltime", args.n, args.batch, args.annotate)
        return
    for s in compare.scenarios():
        if args.only not in s.name:
            continue
        print(s.name, flush=True)
        for lib in libs:
            if lib == "floor":
                if not s.batch:
                    report(f"floor ({s.calls})", "; ".join(["(12345).bit_length()"] * s.calls), "varneltime",
                           args.n, args.batch, args.annotate)
                continue
            stmts = s.rows.get(lib)
            if stmts is None:
                continue
            for label, stmt in ([(lib, stmts)] if isinstance(stmts, str) else stmts):
                n = max(2, args.n // args.batch * 10) if s.batch else args.n
                try:
                    report(label, stmt, lib, n, args.batch, args.annotate, args.batch if s.batch else 1)
                except RuntimeError as e:
                    print(f"    {label:22} failed: {str(e).strip().splitlines()[-1]}")


if __name__ == "__main__":
    main()
