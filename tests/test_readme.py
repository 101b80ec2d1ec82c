"""The README and the site stay true: their examples run, the tour is what the tour script
prints, and the commands they give are the ones CI runs."""
import doctest
import pathlib
import re
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
README = ROOT / "README.md"
# Every page of the site in Markdown (the reference pages are the docstrings, run by test_docstrings.py).
PAGES = [README] + sorted((ROOT / "docs").rglob("*.md"))


def page_id(path):
    return str(path.relative_to(ROOT))


def skip_without_its_libraries(text):
    # polars and Dask come with the test-frames extra, which a free-threaded build lacks.
    for name in re.findall(r"^(?:>>> )?import (\w+)(?: as \w+)?$", text, re.M):
        pytest.importorskip(name, reason=f"an example uses {name}, not installed")


def readme_text():
    return README.read_text(encoding="utf-8")


def section(text, heading):
    """The body of the "## heading" section, up to the next "## " heading."""
    start = text.index(f"\n## {heading}\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end != -1 else None]


@pytest.mark.parametrize("page", [p for p in PAGES if "```pycon" in p.read_text(encoding="utf-8")], ids=page_id)
def test_every_example_prints_what_the_page_shows(page):
    # One session for the whole page, in order, as a reader would type it. A
    # code fence ends an example's expected output, like a blank line.
    skip_without_its_libraries(page.read_text(encoding="utf-8"))
    text = re.sub(r"^```.*$", "", page.read_text(encoding="utf-8"), flags=re.M)
    test = doctest.DocTestParser().get_doctest(text, {}, page.name, str(page), 0)
    assert test.examples  # the examples were found at all
    report = []
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test, out=report.append)
    assert runner.failures == 0, "".join(report)


@pytest.mark.parametrize("page", [p for p in PAGES if "```python\n" in p.read_text(encoding="utf-8")], ids=page_id)
def test_python_blocks_print_the_text_block_after_them(page, capsys):
    skip_without_its_libraries(page.read_text(encoding="utf-8"))
    blocks = re.findall(r"```(python|text)\n(.*?)```", page.read_text(encoding="utf-8"), re.S)
    namespace = {"__name__": "__readme__"}
    for (kind, code), (next_kind, shown) in zip(blocks, blocks[1:] + [("", "")]):
        if kind == "python":
            exec(compile(code, str(page), "exec"), namespace)
            assert capsys.readouterr().out == (shown if next_kind == "text" else "")


def test_tour_page_is_the_tour_script_output():
    blocks = re.findall(r"```pycon\n(.*?)```", (ROOT / "docs" / "tour.md").read_text(encoding="utf-8"), re.S)
    tour = subprocess.run(
        [sys.executable, str(ROOT / "examples" / "tour.py")],
        capture_output=True, text=True, check=True, cwd=ROOT,
    ).stdout
    assert tour == "\n".join(blocks)


def test_setup_and_docs_commands_are_the_ones_ci_runs():
    # What a newcomer copies: a virtual environment, one install, the tour and
    # the suite; then the site's build. CI runs the same lines in the same order.
    ci = (ROOT / ".ci" / "run").read_text(encoding="utf-8").splitlines()
    commands = re.findall(r"^    (\S.*)$", section(readme_text(), "Set up"), re.M)
    assert commands == [
        "python3 -m venv .venv && . .venv/bin/activate",
        "python -m pip install '.[test,test-frames]'",
        "python examples/tour.py",
        "python -m pytest",
    ]
    assert [line for line in ci if line in commands] == commands
    build = re.findall(r"^    (python -m sphinx .*)$", section(readme_text(), "Documentation"), re.M)
    assert build == ["python -m sphinx -W --keep-going -b html docs build-docs/html"]
    assert build[0] in ci


def test_readme_links_into_the_site_resolve():
    links = re.findall(r"\]\((docs/[^)#]+)", readme_text())
    assert links and not [link for link in links if not (ROOT / link).is_file()]
