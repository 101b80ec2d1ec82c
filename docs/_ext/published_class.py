"""A Sphinx directive for the module's two classes, which it publishes under other names.

``varneltime.varnel_time`` is the class whose ``__name__`` is "VarnelTime",
and autodoc documents a class found under another name than its own as an
alias ("alias of VarnelTime"), without its members. This directive writes
what ``autoclass`` would: the class with its text signature and docstring
(Google-style sections read as napoleon reads them), then every public member
and the listed special ones, each through ``automethod`` or
``autoattribute``, so their text is the docstrings that ``help()`` shows::

    .. published-class:: varneltime.varnel_time
       :special-members: __format__, __copy__
"""
import importlib
import types

from docutils.parsers.rst import directives
from docutils.statemachine import StringList
from sphinx.ext.napoleon.docstring import GoogleDocstring
from sphinx.util.docutils import SphinxDirective


class PublishedClass(SphinxDirective):
    required_arguments = 1
    option_spec = {"special-members": directives.unchanged}

    def run(self):
        path = self.arguments[0]
        module_name, _, name = path.rpartition(".")
        cls = getattr(importlib.import_module(module_name), name)
        special = {s.strip() for s in self.options.get("special-members", "").split(",") if s.strip()}
        doc = GoogleDocstring(cls.__doc__ or "", self.config, self.env.app, what="class", name=path, obj=cls)
        lines = [f".. py:class:: {name}{cls.__text_signature__ or ''}", f"   :module: {module_name}", ""]
        lines += ["   " + line if line else "" for line in doc.lines()]
        for member in sorted(vars(cls)):
            if member.startswith("_") and member not in special:
                continue
            value = vars(cls)[member]
            kind = "autoattribute" if isinstance(value, types.GetSetDescriptorType) else "automethod"
            lines += ["", f"   .. {kind}:: {path}.{member}"]
        return self.parse_text_to_nodes("\n".join(lines)) if hasattr(self, "parse_text_to_nodes") \
            else self._parse(lines)

    def _parse(self, lines):
        from docutils import nodes

        node = nodes.section()
        node.document = self.state.document
        self.state.nested_parse(StringList(lines, source=self.arguments[0]), self.content_offset, node)
        return node.children


def setup(app):
    app.setup_extension("sphinx.ext.autodoc")
    app.setup_extension("sphinx.ext.napoleon")
    app.add_directive("published-class", PublishedClass)
    return {"version": "1", "parallel_read_safe": True, "parallel_write_safe": True}
