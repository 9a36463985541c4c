"""The notebook a researcher would write, run headless (`make notebook`): the
README's examples in cells, every method drawn inline, a batch with its
progress bar. Fails on an error in any cell, on any warning a cell shows, and
on a method cell without its figures inline. Not part of the suite: the
Jupyter kernel is heavier than the test extra."""
import pathlib
import re
import sys

import nbclient
import nbformat

from conftest import ENSEMBLES
from conftest import METHODS as NAMES
from readme_examples import python_blocks

METHODS = {m: {"NE": 20} if m in ENSEMBLES else None for m in NAMES}

SETUP = """%matplotlib inline
import numpy as np
import funSifta

rate = 1000
t = np.arange(1000) / rate
signal = np.sin(2 * np.pi * 5 * t) + 0.5 * np.sin(2 * np.pi * 80 * t) + 0.05 * np.random.default_rng(0).standard_normal(1000)"""

BATCH = """signals = np.random.default_rng(1).standard_normal((40, 1000))
results = funSifta.kSiftaMany(signals, rate, 'CEEMDAN', {'NE': 20, 'progress': True})
len(results)"""


def cells():
    """(kind, source): the set-up, the README's examples, one cell per method, the batch."""
    yield "setup", SETUP
    for code in python_blocks():
        yield "readme", code
    for method, options in METHODS.items():
        yield "method", (f"funSifta.pSifta(signal, rate, {method!r}, {options!r})\n"
                         f"funSifta.pSiftaandFFT(signal, rate, {method!r}, {options!r})")
    yield "batch", BATCH


def problems(kind, cell):
    """What is wrong with one executed cell."""
    found = []
    for output in cell.outputs:
        if output.output_type == "error":
            found.append(f"{output.ename}: {output.evalue}")
        if output.output_type == "stream" and output.name == "stderr" and re.search(r"\w+Warning\b", output.text):
            found.append(output.text.strip())
    images = sum("image/png" in output.get("data", {}) for output in cell.outputs)
    if kind == "method" and images < 5:  # pSifta's three figures and pSiftaandFFT's two
        found.append(f"{images} figures inline, not 5")
    if kind == "batch" and not any(o.output_type == "stream" and "40/40" in o.text for o in cell.outputs):
        found.append("no progress bar")
    return found


def main():
    kinds, notebook = [], nbformat.v4.new_notebook()
    for kind, source in cells():
        kinds.append(kind)
        notebook.cells.append(nbformat.v4.new_code_cell(source))
    where = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    client = nbclient.NotebookClient(notebook, timeout=600, kernel_name="python3", allow_errors=True,
                                     resources={"metadata": {"path": str(where)}})
    client.execute()
    nbformat.write(notebook, where / "first_hour.ipynb")
    failed = 0
    for k, (kind, cell) in enumerate(zip(kinds, notebook.cells, strict=True)):
        for problem in problems(kind, cell):
            failed += 1
            print(f"cell {k} ({kind}): {problem}\n--- source:\n{cell.source}\n", file=sys.stderr)
    print(f"{len(notebook.cells)} cells, {failed} problems")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
