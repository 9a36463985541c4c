"""Every python example of the README runs as a script of its own, copied
unchanged, in a fresh interpreter: no names from an earlier block, no package
the extras do not install, a main guard where a cluster starts processes.
Warnings fail the run: a user who copies an example sees none."""
import os
import subprocess
import sys

import pytest

from readme_examples import python_blocks


@pytest.mark.parametrize("code", [pytest.param(code, id=f"{k}-{code.splitlines()[0][:40]}")
                                  for k, code in enumerate(python_blocks())])
def test_readme_example_runs_alone(code, tmp_path):
    if "dask" in code:
        pytest.importorskip("distributed")  # the test extra installs it
    script = tmp_path / "example.py"
    script.write_text(code, encoding="utf-8")
    # Another cluster on this machine (a test run beside this one) holds Dask's
    # usual dashboard port; the example's cluster then takes another, and says so.
    quiet = ["-W", "error", "-W", "ignore:Port 8787 is already in use:UserWarning"]
    run = subprocess.run([sys.executable, *quiet, str(script)], cwd=tmp_path, capture_output=True, text=True,
                         env={**os.environ, "MPLBACKEND": "Agg"}, timeout=300)
    assert run.returncode == 0, run.stderr[-3000:]
