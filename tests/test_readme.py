"""The README stays true: its examples run, and its tour is what the tour script prints."""
import doctest
import pathlib
import re
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
README = ROOT / "README.md"


def readme_text():
    return README.read_text(encoding="utf-8")


def section(text, heading):
    """The body of the "## heading" section, up to the next "## " heading."""
    start = text.index(f"\n## {heading}\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end != -1 else None]


def test_every_example_prints_what_the_readme_shows():
    # One session for the whole file, in order, as a reader would type it. A
    # code fence ends an example's expected output, like a blank line.
    text = re.sub(r"^```.*$", "", readme_text(), flags=re.M)
    test = doctest.DocTestParser().get_doctest(text, {}, "README.md", str(README), 0)
    assert len(test.examples) > 100  # the examples were found at all
    report = []
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test, out=report.append)
    assert runner.failures == 0, "".join(report)


def test_python_blocks_print_the_text_block_after_them(capsys):
    pytest.importorskip("polars", reason="a block uses polars, not installed (test-frames extra)")
    blocks = re.findall(r"```(python|text)\n(.*?)```", readme_text(), re.S)
    namespace = {"__name__": "__readme__"}
    for (kind, code), (next_kind, shown) in zip(blocks, blocks[1:] + [("", "")]):
        if kind == "python":
            exec(compile(code, "README.md", "exec"), namespace)
            assert capsys.readouterr().out == (shown if next_kind == "text" else "")
    assert any(kind == "python" for kind, _ in blocks)


def test_tour_section_is_the_tour_script_output():
    blocks = re.findall(r"```pycon\n(.*?)```", section(readme_text(), "A tour"), re.S)
    tour = subprocess.run(
        [sys.executable, str(ROOT / "examples" / "tour.py")],
        capture_output=True, text=True, check=True, cwd=ROOT,
    ).stdout
    assert tour == "\n".join(blocks)


def test_setup_commands_are_the_ones_ci_runs():
    # What a newcomer copies: a virtual environment, one install, the tour and
    # the suite. CI runs the same lines in the same order.
    commands = re.findall(r"^    (\S.*)$", section(readme_text(), "Set up"), re.M)
    assert commands == [
        "python3 -m venv .venv && . .venv/bin/activate",
        "python -m pip install '.[test,test-frames]'",
        "python examples/tour.py",
        "python -m pytest",
    ]
    ci = (ROOT / ".ci" / "run").read_text(encoding="utf-8").splitlines()
    assert [line for line in ci if line in commands] == commands
