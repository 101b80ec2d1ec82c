"""help() shows the stubs' text: every public callable is documented once, and its examples run.

The stubs are where the API's text is written; tools/gen_docstrings.py turns
them into the constants the binding's method tables point at. These tests
check the wiring from the other end, on the built module.
"""
import doctest
import importlib.util
import inspect
import pathlib

import pytest

import varneltime
from varneltime import columns as C

ROOT = pathlib.Path(__file__).resolve().parent.parent
STUBS = [ROOT / "varneltime.pyi", ROOT / "varneltime-columns.pyi"]

found = importlib.util.spec_from_file_location("gen_docstrings", ROOT / "tools" / "gen_docstrings.py")
gen_docstrings = importlib.util.module_from_spec(found)
found.loader.exec_module(gen_docstrings)

SCOPES = {
    "varneltime": varneltime,
    "columns": C,
    "VarnelTime": varneltime.varnel_time,
    "VarnelDuration": varneltime.varnel_duration,
    "Column": C.Column,
}
ENTRIES = [e for stub in STUBS for e in gen_docstrings.read_stub(stub)]


def runtime_object(scope, name, kind):
    owner = SCOPES[scope]
    if kind in ("module", "class"):
        return owner
    return vars(owner)[name] if isinstance(owner, type) else getattr(owner, name)


@pytest.mark.parametrize("scope, name, kind, signature, text", ENTRIES,
                         ids=[f"{scope}.{name}" for scope, name, *_ in ENTRIES])
def test_help_shows_the_stub_docstring_and_signature(scope, name, kind, signature, text):
    obj = runtime_object(scope, name, kind)
    # The module's own docstring and its classes' stay bare: the stub's text is for editors and the site.
    assert (obj.__doc__ or "") == gen_docstrings.runtime_text(scope, kind, text)
    if kind not in ("module", "property"):
        assert getattr(obj, "__text_signature__", None) == signature


def public_callables():
    """(scope, name) of every public function, method and property the module has at run time."""
    found = [("varneltime", n) for n in varneltime.__all__ if n != "columns" and callable(getattr(varneltime, n))
             and not isinstance(getattr(varneltime, n), type)]
    found += [("columns", n) for n in C.__all__ if n not in ("Column", "available_threads")]
    for scope in ("VarnelTime", "VarnelDuration", "Column"):
        found += [(scope, n) for n in vars(SCOPES[scope]) if not n.startswith("_")]
    return found


def test_every_public_callable_is_documented_with_an_example():
    documented = {(scope, name): text for scope, name, _, _, text in ENTRIES}
    missing = [f"{s}.{n}" for s, n in public_callables() if (s, n) not in documented]
    assert not missing
    # Of substance: a summary line, then an example that the test below runs.
    thin = [f"{s}.{n}" for s, n in public_callables() if ">>> " not in documented[s, n]]
    assert not thin
    assert len(public_callables()) > 130  # the walk found the API at all


def test_column_functions_bind_the_keywords_their_signature_names():
    # Their binding lists its keywords by hand, apart from the text signature
    # that help() shows: a call by those names must bind.
    sample = {"texts": [], "times": [], "timezone": None, "pattern": "YYYY", "locale": None, "field": "hour",
              "amount": 1, "unit": "day", "others": 0, "as_float": None, "errors": "null", "threads": 1}
    for name in C.__all__:
        fn = getattr(C, name)
        if not inspect.isbuiltin(fn):
            continue
        params = inspect.signature(fn).parameters
        assert len(fn(**{p: sample[p] for p in params})) == 0


def installed(name):
    return importlib.util.find_spec(name) is not None


# An example that shows another library's objects runs where that library is installed.
LIBRARIES = {"pandas": ("pd.", "to_pandas"), "polars": ("pl.", "to_polars"), "pyarrow": ("to_arrow",),
             "numpy": ("to_numpy",)}


def docstring_examples():
    """(where, docstring) for every docstring that holds an example, the accessors' included."""
    out = [(f"{scope}.{name}", text) for scope, name, _, _, text in ENTRIES]  # at run time too, as checked above
    import varneltime._accessor

    modules = [varneltime._accessor]
    modules += [importlib.import_module(f"varneltime.{lib}") for lib in ("pandas", "polars") if installed(lib)]
    for module in modules:
        out.append((module.__name__, module.__doc__))
        for cls_name, cls in vars(module).items():
            if isinstance(cls, type) and cls.__module__ == module.__name__:
                out += [(f"{module.__name__}.{cls_name}.{n}", f.__doc__) for n, f in vars(cls).items()
                        if not n.startswith("_") and callable(f)]
    missing = [marker for lib, markers in LIBRARIES.items() if not installed(lib) for marker in markers]
    return [(where, text) for where, text in out
            if text and ">>> " in text and not any(marker in text for marker in missing)]


def test_every_docstring_example_prints_what_it_shows():
    names = {"varneltime": varneltime, "T": varneltime.varnel_time, "D": varneltime.varnel_duration, "C": C}
    names.update({short: importlib.import_module(lib) for short, lib in (("pd", "pandas"), ("pl", "polars"))
                  if installed(lib)})
    report = []
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    examples = docstring_examples()
    for where, text in examples:
        test = doctest.DocTestParser().get_doctest(text, dict(names), where, None, 0)
        runner.run(test, out=report.append)
    assert runner.failures == 0, "".join(report)
    assert len(examples) > 100
