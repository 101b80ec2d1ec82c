"""The Spark recipe of the scaling-out guide, as printed there, in local mode on two cores
(`local[2]`): its output is what the guide shows, and its hourly table is the one-process pandas run's on
the same log. Skipped, with the reason, where Java or pyspark is absent
(`pip install '.[spark]'`, and Debian's openjdk-17-jre-headless)."""
import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent

pytestmark = [
    pytest.mark.skipif(shutil.which("java") is None and not os.environ.get("JAVA_HOME"),
                       reason="Spark needs Java (Debian's openjdk-17-jre-headless)"),
    # The JVM that Spark starts inherits LD_PRELOAD, and stalls under the preloaded sanitizer
    # runtime; the lanes without the sanitizers run this test.
    pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                       reason="Spark's JVM does not run under the preloaded AddressSanitizer runtime"),
]
pytest.importorskip("pyspark", reason="needs pyspark: pip install '.[spark]'")
pd = pytest.importorskip("pandas")


def guide_recipe():
    """The code of the guide's Spark recipe and the output it shows."""
    text = (ROOT / "docs" / "guides" / "scaling-out.md").read_text(encoding="utf-8")
    start = text.index("\n## Spark, as a recipe\n")
    code, shown = re.search(r"```py\n(.*?)```\s*```text\n(.*?)```", text[start:], re.S).groups()
    return code, shown


def test_guide_spark_job_gives_the_one_process_table(tmp_path):
    code, shown = guide_recipe()
    log, saved = tmp_path / "access_log.csv", tmp_path / "spark_table.parquet"
    assert code.count('"/tmp/access_log.csv"') == 2 and code.count("\nspark.stop()") == 1
    # The recipe as printed, with its log in this test's folder and its table kept.
    code = code.replace('"/tmp/access_log.csv"', repr(str(log)))
    code = code.replace("\nspark.stop()", f"\ntable.to_parquet({str(saved)!r}, index=False)\nspark.stop()")
    script = tmp_path / "spark_logs.py"
    script.write_text(code, encoding="utf-8")
    env = dict(os.environ, PYSPARK_PYTHON=sys.executable, PYSPARK_DRIVER_PYTHON=sys.executable)
    done = subprocess.run([sys.executable, str(script)], cwd=ROOT, env=env, capture_output=True, text=True,
                          timeout=900)
    assert done.returncode == 0, done.stderr[-4000:]
    assert done.stdout == shown

    found = importlib.util.spec_from_file_location("dataframe_logs", ROOT / "examples" / "dataframe_logs.py")
    job = importlib.util.module_from_spec(found)
    found.loader.exec_module(job)
    expected, lost = job.run_pandas(log)
    table = pd.read_parquet(saved)
    pd.testing.assert_frame_equal(table, expected)
    assert f"\n{lost} lines without a readable time; {len(expected)} hourly buckets\n" in done.stdout
