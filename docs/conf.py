"""Sphinx configuration of the varneltime site (python -m sphinx -W --keep-going -b html docs build-docs/html).

The API reference is autodoc over the installed module: the docstrings that
help() shows, which the build generates from the stubs. The time-line figure
of the zones guide is drawn at build time (_ext/timeline.py).
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent / "_ext"))

project = "varneltime"
author = "The varneltime developers"
copyright = "the varneltime developers"

extensions = [
    "myst_parser",
    "sphinx.ext.autodoc",
    "sphinx.ext.napoleon",
    "published_class",
    "timeline",
]
source_suffix = {".md": "markdown", ".rst": "restructuredtext"}
exclude_patterns = ["_build", "_generated/*.py"]
myst_heading_anchors = 3
myst_enable_extensions = ["colon_fence"]

# Docstrings: Google-style sections ("Raises:", "Example:"), signatures from
# __text_signature__, members in alphabetical order (a compiled class has no
# source order).
napoleon_google_docstring = True
napoleon_numpy_docstring = False
autodoc_member_order = "alphabetical"
autodoc_typehints = "signature"
add_module_names = False

html_theme = "furo"
html_title = "varneltime"
html_static_path = ["_static"]
html_favicon = "_static/favicon.svg"
pygments_style = "sphinx"
