"""Generate the runtime docstrings of the compiled module from its type stubs.

In:  the two stubs, ``varneltime.pyi`` (the module, ``varnel_time`` and
     ``varnel_duration``) and ``varneltime-columns.pyi`` (``varneltime.columns``
     and ``Column``). They are the one place the API's text is written: each
     function, method and property carries its docstring there, and its
     parameters give the text signature that ``inspect.signature`` reads.
Out: one C++ header (``--out``) of ``inline constexpr char`` arrays in
     ``varnel::py::doc``, one per docstring, named ``<Scope>_<name>``:

       VarnelTime_add      "add($self, amount, unit)\\n--\\n\\n<docstring>"
       VarnelTime          "VarnelTime(input, timezone)\\n--\\n\\n<class docstring>"
       Column_kind         "<docstring>"                 (a property: no signature)
       varneltime_module   "<module docstring>"

     The binding's method tables point their ``doc`` fields at these, so
     ``help()`` shows exactly what the stub says; tests/test_docstrings.py
     checks that every public callable does.

A scope is ``varneltime`` or ``columns`` (module functions) or a class under
its runtime name (``varnel_time`` is ``VarnelTime``). A class's text signature
is its ``__new__``'s. The module's own docstring and those of its two classes
are fixed by the interface (empty, but for a class's text signature): their
constants hold that, and their text in the stub serves editors and the
documentation site. Anything the script does not understand fails loudly: a
public function, method or property without a docstring, a docstring on an
overload, a class it has no runtime name for, text that is not ASCII.

Usage: python tools/gen_docstrings.py --out build/generated/docstrings.h varneltime.pyi varneltime-columns.pyi
"""

import argparse
import ast
import pathlib
import sys

# Stub class name -> runtime __name__ (the scope of its constants).
CLASSES = {"varnel_time": "VarnelTime", "varnel_duration": "VarnelDuration", "Column": "Column"}
# Docstrings that the runtime keeps bare, whatever the stub says: (scope, kind).
BARE = {("varneltime", "module"), ("VarnelTime", "class"), ("VarnelDuration", "class")}
# Stub file name -> the module's scope.
MODULES = {"varneltime.pyi": "varneltime", "varneltime-columns.pyi": "columns"}


class StubError(Exception):
    pass


def decorator_names(node):
    return {d.id if isinstance(d, ast.Name) else ast.unparse(d) for d in node.decorator_list}


def text_signature(fn, *, receiver):
    """The parameter list as CPython's __text_signature__ writes it: "($self, a, b=None, *, c='x')"."""
    a = fn.args
    if a.vararg or a.kwarg:
        raise StubError(f"{fn.name}: *args and **kwargs have no text signature here")
    positional = a.posonlyargs + a.args
    defaults = [None] * (len(positional) - len(a.defaults)) + list(a.defaults)
    parts = []
    for i, (arg, default) in enumerate(zip(positional, defaults)):
        if i == 0 and receiver:
            if arg.arg not in ("self", "cls"):
                raise StubError(f"{fn.name}: the first parameter of a method must be self")
            parts.append("$self" if arg.arg == "self" else "$type")
        else:
            parts.append(arg.arg if default is None else f"{arg.arg}={ast.unparse(default)}")
        if a.posonlyargs and i == len(a.posonlyargs) - 1:
            parts.append("/")
    if a.kwonlyargs:
        parts.append("*")
        for arg, default in zip(a.kwonlyargs, a.kw_defaults):
            parts.append(arg.arg if default is None else f"{arg.arg}={ast.unparse(default)}")
    return "(" + ", ".join(parts) + ")"


def docstring(node, where):
    text = ast.get_docstring(node, clean=True)
    if text is not None and not text.isascii():
        raise StubError(f"{where}: docstrings are ASCII (the C++ constants are written byte for byte)")
    return text


def read_stub(path):
    """Every documented name of one stub: a list of (scope, name, kind, signature or None, text).

    kind is "module", "class", "function", "method", "staticmethod" or "property".
    """
    path = pathlib.Path(path)
    if path.name not in MODULES:
        raise StubError(f"{path.name}: not a stub this script knows ({', '.join(MODULES)})")
    module_scope = MODULES[path.name]
    tree = ast.parse(path.read_text(encoding="utf-8"), str(path))
    text = docstring(tree, path.name)
    if not text:
        raise StubError(f"{path.name}: the module has no docstring")
    entries = [(module_scope, "module", "module", None, text)]
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            entries += function_entries(module_scope, node, in_class=False)
        elif isinstance(node, ast.ClassDef) and not node.name.startswith("_"):  # private ones are types only
            entries += class_entries(node, path.name)
    return entries


def function_entries(scope, fn, *, in_class):
    where = f"{scope}.{fn.name}"
    decorators = decorator_names(fn)
    text = docstring(fn, where)
    if "overload" in decorators:
        if text:
            raise StubError(f"{where}: a docstring on an overload; the runtime has one function")
        return []
    public = not fn.name.startswith("_")
    if text is None:
        if public:
            raise StubError(f"{where}: a public callable without a docstring")
        return []
    if not in_class:
        return [(scope, fn.name, "function", text_signature(fn, receiver=False), text)]
    if "property" in decorators:
        return [(scope, fn.name, "property", None, text)]
    if "staticmethod" in decorators:
        return [(scope, fn.name, "staticmethod", text_signature(fn, receiver=False), text)]
    if decorators:
        raise StubError(f"{where}: decorators {sorted(decorators)} are not understood")
    return [(scope, fn.name, "method", text_signature(fn, receiver=True), text)]


def class_entries(cls, stub_name):
    if cls.name not in CLASSES:
        raise StubError(f"{stub_name}: class {cls.name} has no runtime name here (CLASSES)")
    scope = CLASSES[cls.name]
    text = docstring(cls, scope)
    if not text:
        raise StubError(f"{scope}: the class has no docstring")
    signature = None
    entries = []
    for node in cls.body:
        if not isinstance(node, ast.FunctionDef):
            continue
        if node.name == "__new__":
            if docstring(node, f"{scope}.__new__"):
                raise StubError(f"{scope}.__new__: say it in the class docstring (the runtime shows that one)")
            signature = text_signature(node, receiver=True).replace("($type, ", "(").replace("($type)", "()")
            continue
        entries += function_entries(scope, node, in_class=True)
    return [(scope, "class", "class", signature, text)] + entries


def runtime_text(scope, kind, text):
    """The body of the docstring that the runtime holds: the stub's text, or "" where it stays bare."""
    return "" if (scope, kind) in BARE else text


def runtime_doc(scope, name, kind, signature, text):
    """The docstring as the runtime holds it, text signature first where there is one."""
    text = runtime_text(scope, kind, text)
    if kind == "class":
        head = scope
    elif kind == "module":
        head = None
    else:
        head = name
    if signature is None:
        return text
    return f"{head}{signature}\n--\n\n{text}"


def constant_name(scope, name, kind):
    if kind == "class":
        return scope
    if kind == "module":
        return f"{scope}_module"
    return f"{scope}_{name}"


def c_literal(text):
    out = []
    lines = text.split("\n")
    for i, line in enumerate(lines):
        piece = line.replace("\\", "\\\\").replace('"', '\\"') + ("\\n" if i < len(lines) - 1 else "")
        out.append(f'    "{piece}"')
    return "\n".join(out)


def render(entries, sources):
    seen = set()
    body = []
    for scope, name, kind, signature, text in entries:
        constant = constant_name(scope, name, kind)
        if constant in seen:
            raise StubError(f"{constant}: documented twice")
        seen.add(constant)
        body.append(f"inline constexpr char {constant}[] =\n{c_literal(runtime_doc(scope, name, kind, signature, text))};")
    return (
        f"// Generated by tools/gen_docstrings.py from {' and '.join(sources)}. Do not edit:\n"
        "// change the docstring in the stub, and the build makes this file again.\n"
        "#pragma once\n\n"
        "namespace varnel::py::doc {\n\n" + "\n\n".join(body) + "\n\n}  // namespace varnel::py::doc\n"
    )


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--out", required=True, help="the C++ header to write")
    parser.add_argument("stubs", nargs="+", help="the stub files")
    args = parser.parse_args(argv)
    try:
        entries = [e for stub in args.stubs for e in read_stub(stub)]
        header = render(entries, [pathlib.Path(s).name for s in args.stubs])
    except StubError as e:
        print(f"gen_docstrings: {e}", file=sys.stderr)
        return 1
    pathlib.Path(args.out).write_text(header, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
