"""The engine's time per sift at 4,000 samples on the three bench signals,
this checkout's engine against the engine of BASELINE, each built on its
own (no Python in between), interleaved, medians of thread CPU time.

Both engines sift the same signal to the same bits, so they sift it the same
number of times: that number (PyEMD's, counted on its spline extraction,
which runs once per sift) turns a decomposition's time into a time per sift.
Where valgrind is installed, callgrind's instruction counts per sift follow,
which repeat exactly on a busy machine."""

import os
import re
import statistics
import subprocess
import sys
import tempfile

import numpy as np
from PyEMD import EMD

from ensembles import BASELINE
from native import CORES, SIGNALS
from table import Row
from timing import median_interval

SAMPLES = 4000
TARGET = 0.7
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.dirname(sys.executable)


def sifts(x):
    """How many sifts PyEMD's EMD makes on x."""
    emd = EMD()
    count = 0
    extract = emd.extract_max_min_spline

    def counted(*args):
        nonlocal count
        count += 1
        return extract(*args)

    emd.extract_max_min_spline = counted
    emd.emd(x)
    return count


def build(engine, where):
    subprocess.run([os.path.join(BIN, "cmake"), "-S", os.path.join(ROOT, "benchmarks", "engine_sift"), "-B", where,
                    "-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={os.path.join(BIN, 'ninja')}",
                    "-DCMAKE_BUILD_TYPE=Release", f"-DENGINE={engine}"], check=True, capture_output=True)
    subprocess.run([os.path.join(BIN, "cmake"), "--build", where], check=True, capture_output=True)
    return os.path.join(where, "sift_timer")


def baseline_engine(where):
    """src/engine as it was at BASELINE, extracted into where/engine."""
    archive = subprocess.run(["git", "-C", ROOT, "archive", BASELINE, "src/engine"], check=True,
                             capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", where], input=archive, check=True)
    return os.path.join(where, "src", "engine")


def times(timer, files, repeats=5):
    out = subprocess.run([timer, str(repeats), *files], check=True, capture_output=True, text=True).stdout
    return [float(v) for v in out.split()]


def instructions(timer, file):
    """Instructions of one decomposition (after a warm-up one, subtracted)."""
    def total(repeats):
        with tempfile.NamedTemporaryFile() as out:
            subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out.name}", timer, str(repeats),
                            file], check=True, capture_output=True)
            return int(re.search(r"^summary: (\d+)", open(out.name).read(), re.M).group(1))
    return total(2) - total(1)


def rows(rounds=15):
    work = tempfile.mkdtemp(prefix="sift-bench-")
    files, counts = {}, {}
    for name, make in SIGNALS.items():
        x = make(SAMPLES).astype(np.float64)
        files[name] = os.path.join(work, name.replace(" ", "_").replace("+", "and") + ".f64")
        x.tofile(files[name])
        counts[name] = sifts(x)
    now = build(os.path.join(ROOT, "src", "engine"), os.path.join(work, "now"))
    base = build(baseline_engine(work), os.path.join(work, "base"))
    order = list(files.values())
    measured = {now: [], base: []}
    for r in range(rounds):
        for timer in (now, base) if r % 2 == 0 else (base, now):
            measured[timer].append(times(timer, order))
    out = []
    valgrind = subprocess.run(["which", "valgrind"], capture_output=True).returncode == 0
    for k, name in enumerate(files):
        mine = [t[k] for t in measured[now]]
        theirs = [t[k] for t in measured[base]]
        ratios = [a / b for a, b in zip(mine, theirs, strict=True)]
        ratio = statistics.median(ratios)
        low, high = median_interval(ratios)
        n = counts[name]
        out.append(Row(
            name=f"engine time per sift, {name}, {SAMPLES} samples ({n} sifts), {CORES} cores present",
            measured=f"{statistics.median(mine) / n:.1f} us",
            against=f"{statistics.median(theirs) / n:.1f} us engine at {BASELINE}",
            ratio=f"{ratio:.2f}x (95%: {low:.2f}-{high:.2f})",
            target=f"≤ {TARGET}x",
            met=ratio <= TARGET,
        ))
        if valgrind:
            mine_ir, theirs_ir = instructions(now, files[name]), instructions(base, files[name])
            out.append(Row(
                name=f"engine instructions per sift, {name}, {SAMPLES} samples (callgrind)",
                measured=f"{mine_ir / n:,.0f}",
                against=f"{theirs_ir / n:,.0f} engine at {BASELINE}",
                ratio=f"{mine_ir / theirs_ir:.2f}x",
            ))
    return out
