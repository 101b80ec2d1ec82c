"""Sphinx directives for the module's two classes, which it publishes under other names.

``varneltime.varnel_time`` is the class whose ``__name__`` is "VarnelTime",
and autodoc documents a class found under another name than its own as an
alias ("alias of VarnelTime"), without its members. This directive writes
what ``autoclass`` would: the class with its text signature and docstring
(Google-style sections read as napoleon reads them), then every public member
and the listed special ones, each through ``automethod`` or
``autoattribute``, so their text is the docstrings that ``help()`` shows::

    .. published-class:: varneltime.varnel_time
       :special-members: __format__, __copy__

The module's own docstring and the two classes' stay bare at run time (the
interface fixes them); their text is written in the stubs, which is where
these directives take it from (``.. stub-docstring:: varneltime`` for the
module's).
"""
import importlib
import importlib.util
import pathlib
import types

from docutils.parsers.rst import directives
from docutils.statemachine import StringList
from sphinx.ext.napoleon.docstring import GoogleDocstring
from sphinx.util.docutils import SphinxDirective


ROOT = pathlib.Path(__file__).resolve().parents[2]


def stub_text(scope, kind):
    """The stub's docstring of a module ("varneltime", "columns") or class ("VarnelTime") of that scope."""
    found = importlib.util.spec_from_file_location("gen_docstrings", ROOT / "tools" / "gen_docstrings.py")
    gen = importlib.util.module_from_spec(found)
    found.loader.exec_module(gen)
    for stub in ("varneltime.pyi", "varneltime-columns.pyi"):
        for entry_scope, _, entry_kind, _, text in gen.read_stub(ROOT / stub):
            if (entry_scope, entry_kind) == (scope, kind):
                return text
    raise LookupError(f"no {kind} docstring of {scope} in the stubs")


def napoleon_lines(directive, text, what, path, obj):
    return GoogleDocstring(text, directive.config, directive.env.app, what=what, name=path, obj=obj).lines()


def parse_lines(directive, lines):
    from docutils import nodes

    node = nodes.section()
    node.document = directive.state.document
    directive.state.nested_parse(StringList(lines, source=directive.arguments[0]), directive.content_offset, node)
    return node.children


class StubDocstring(SphinxDirective):
    """The stub's docstring of a module whose runtime docstring stays empty."""

    required_arguments = 1

    def run(self):
        text = stub_text(self.arguments[0], "module")
        return parse_lines(self, napoleon_lines(self, text, "module", self.arguments[0], None))


class PublishedClass(SphinxDirective):
    required_arguments = 1
    option_spec = {"special-members": directives.unchanged}

    def run(self):
        path = self.arguments[0]
        module_name, _, name = path.rpartition(".")
        cls = getattr(importlib.import_module(module_name), name)
        special = {s.strip() for s in self.options.get("special-members", "").split(",") if s.strip()}
        text = cls.__doc__ or stub_text(cls.__name__, "class")
        lines = [f".. py:class:: {name}{cls.__text_signature__ or ''}", f"   :module: {module_name}", ""]
        lines += ["   " + line if line else "" for line in napoleon_lines(self, text, "class", path, cls)]
        for member in sorted(vars(cls)):
            if member.startswith("_") and member not in special:
                continue
            value = vars(cls)[member]
            kind = "autoattribute" if isinstance(value, types.GetSetDescriptorType) else "automethod"
            lines += ["", f"   .. {kind}:: {path}.{member}"]
        return parse_lines(self, lines)


def setup(app):
    app.setup_extension("sphinx.ext.autodoc")
    app.setup_extension("sphinx.ext.napoleon")
    app.add_directive("published-class", PublishedClass)
    app.add_directive("stub-docstring", StubDocstring)
    return {"version": "1", "parallel_read_safe": True, "parallel_write_safe": True}
