"""The ensembles near the machine's ceiling: EEMD, CEEMDAN and ICEEMDAN
through kSifta with 100 trials on every core against the same call with one
worker, and at 1,000 samples against the module as it was when the speed
work began (BASELINE, built once into build/ from its own sources).

Each module runs in a process of its own that times one call per request;
the calls are interleaved, the order rotating from one round to the next,
and summarised by medians of the per-round ratios."""

import glob
import os
import statistics
import subprocess
import sys
import textwrap

from native import CORES
from table import Row
from timing import median_interval

BASELINE = "740f9b4"  # main when the speed work began; the engine bench compares with it too
METHODS = ("EEMD", "CEEMDAN", "ICEEMDAN")
TRIALS = 100
PER_CORE = 0.67  # the speed-up on every core, per core present, at 10,000 samples
TODAY = 2        # at 1,000 samples, against BASELINE on every core
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

SERVER = textwrap.dedent("""
    import sys, time
    if sys.argv[1]:
        sys.path.insert(0, sys.argv[1])
    import numpy as np, funSifta
    from signals import FS, tones

    assert funSifta.__file__.startswith(sys.argv[1]), funSifta.__file__

    signals = {}
    for line in sys.stdin:
        method, m, workers = line.split()
        x = signals.setdefault(m, tones(int(m)))
        np.random.seed(0)
        start = time.perf_counter()
        funSifta.kSifta(x, FS, method, {"NE": int(sys.argv[2]), "workers": int(workers)})
        print(time.perf_counter() - start, flush=True)
""")


class Module:
    """A process timing kSifta calls with the module found on `path` first
    (the installed one for "")."""

    def __init__(self, path=""):
        self.process = subprocess.Popen([sys.executable, "-c", SERVER, path, str(TRIALS)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, cwd=HERE)

    def seconds(self, method, m, workers):
        self.process.stdin.write(f"{method} {m} {workers}\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError(f"the timing process ended on {method} {m} {workers}")
        return float(line)

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def baseline_module():
    """The module at BASELINE, built once for this Python into build/."""
    where = os.path.join(ROOT, "build", f"bench-{BASELINE}-{sys.implementation.cache_tag}")
    site = os.path.join(where, "site")
    if glob.glob(os.path.join(site, "funSifta*.so")):
        return site
    sources = os.path.join(where, "src")
    os.makedirs(sources, exist_ok=True)
    archive = subprocess.run(["git", "-C", ROOT, "archive", BASELINE], check=True, capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", sources], input=archive, check=True)
    subprocess.run([sys.executable, "-m", "pip", "install", "-q", "--no-build-isolation", "--no-deps", "--target", site,
                    f"-Cbuild-dir={os.path.join(where, 'build')}", sources], check=True, stdout=subprocess.DEVNULL)
    return site


def interleaved(sides, repetitions):
    """Seconds per call of each side (a call with no arguments), one warm-up
    call each, then `repetitions` rounds in rotating order."""
    for side in sides:
        side()
    times = [[] for _ in sides]
    for r in range(repetitions):
        for j in range(len(sides)):
            k = (j + r) % len(sides)
            times[k].append(sides[k]())
    return times


def speed_up(slow, fast):
    """The median of the per-round ratios slow / fast, and its 95% interval."""
    ratios = [s / f for s, f in zip(slow, fast, strict=True)]
    low, high = median_interval(ratios)
    return statistics.median(ratios), f"{statistics.median(ratios):.2f}x (95%: {low:.2f}-{high:.2f})"


def one_worker_rows(sizes=(1000, 10_000), repetitions=(9, 5)):
    module = Module()
    out = []
    try:
        for m, rounds in zip(sizes, repetitions, strict=True):
            for method in METHODS:
                one, every = interleaved([lambda method=method, m=m: module.seconds(method, m, 1),
                                          lambda method=method, m=m: module.seconds(method, m, CORES)], rounds)
                speed, text = speed_up(one, every)
                target = PER_CORE * CORES if m >= 10_000 else None
                out.append(Row(
                    name=f"{method} kSifta, {TRIALS} trials, {m:,} samples, {CORES} workers",
                    measured=f"{statistics.median(every) * 1e3:.1f} ms",
                    against=f"{statistics.median(one) * 1e3:.1f} ms, the same call with one worker",
                    ratio=text,
                    target="measured" if target is None else f"≥ {target:.1f}x ({PER_CORE} x {CORES} cores)",
                    met=None if target is None else speed >= target,
                ))
    finally:
        module.close()
    return out


def baseline_rows(m=1000, repetitions=11):
    now, then = Module(), Module(baseline_module())
    out = []
    try:
        for method in METHODS:
            mine, theirs = interleaved([lambda method=method: now.seconds(method, m, CORES),
                                        lambda method=method: then.seconds(method, m, CORES)], repetitions)
            speed, text = speed_up(theirs, mine)
            out.append(Row(
                name=f"{method} kSifta, {TRIALS} trials, {m:,} samples, {CORES} workers, against {BASELINE}",
                measured=f"{statistics.median(mine) * 1e3:.1f} ms",
                against=f"{statistics.median(theirs) * 1e3:.1f} ms, the module at {BASELINE}",
                ratio=text,
                target=f"≥ {TODAY}x",
                met=speed >= TODAY,
            ))
    finally:
        now.close()
        then.close()
    return out


def rows():
    return one_worker_rows() + baseline_rows()
