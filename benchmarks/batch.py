"""The batch: kSiftaMany on all cores against a Python loop over kSifta on the
PyEMD path; the same batch through a two-worker LocalCluster against the local
batch with as many threads; the peak memory of a 10,000-signal batch."""

import json
import os
import subprocess
import sys
import textwrap

import numpy as np

import funSifta
from table import Row
from timing import compare

SPEED_TARGET = 300.0          # on 15 cores
CLUSTER_OVERHEAD_TARGET = 0.25
SIGNALS, SAMPLES = 1000, 1000
CORES = len(os.sched_getaffinity(0))


def batch_signals(n=SIGNALS, m=SAMPLES, seed=0):
    rng = np.random.default_rng(seed)
    t = np.arange(m) / 1000
    tones = np.sin(2 * np.pi * 5 * t) + np.sin(2 * np.pi * 50 * t) + 0.5 * np.sin(2 * np.pi * 200 * t)
    return tones + 0.05 * rng.standard_normal((n, m))


def loop_over_kSifta(signals):
    return [funSifta.kSifta(s, 1000, "EMD", {"engine": "pyemd"}) for s in signals]


def speed_rows():
    signals = batch_signals()
    c = compare(lambda: funSifta.kSiftaMany(signals, 1000, "EMD"), lambda: loop_over_kSifta(signals),
                repetitions=3)
    target = SPEED_TARGET * CORES / 15
    speedup = 1 / c.ratio
    return [Row(f"kSiftaMany EMD, {SIGNALS} x {SAMPLES}, {CORES} threads",
                f"{c.subject * 1e3:.0f} ms", f"loop over kSifta (PyEMD) {c.baseline:.1f} s",
                f"{speedup:.0f}x [{1 / c.high:.0f}, {1 / c.low:.0f}]", f">= {target:.0f}x", speedup >= target)]


def cluster_rows():
    try:
        from distributed import Client, LocalCluster
    except ImportError:
        return [Row("kSiftaMany on a LocalCluster", "dask not installed", "", "")]
    per_worker = max(1, CORES // 2)
    signals = batch_signals()
    rows = []
    with LocalCluster(n_workers=2, threads_per_worker=per_worker, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster, set_as_default=False) as client:
        client.run(funSifta.kSiftaMany, signals[:4], 1000, "EMD")  # workers import and warm up
        # EMD moves 8 MB out and 80 MB of results back for 0.2 s of sifting; EEMD sifts 50 times as long.
        for method, options, repetitions, target in (("EMD", {}, 9, CLUSTER_OVERHEAD_TARGET),
                                                     ("EEMD", {"NE": 50}, 3, None)):
            on_cluster = dict(options, client=client)
            local = dict(options, workers=2 * per_worker)
            c = compare(lambda m=method, o=on_cluster: funSifta.kSiftaMany(signals, 1000, m, o),
                        lambda m=method, o=local: funSifta.kSiftaMany(signals, 1000, m, o),
                        repetitions=repetitions)
            overhead = c.ratio - 1
            label = method + (f" (NE {options['NE']})" if options else "")
            rows.append(Row(f"kSiftaMany {label} on 2 x {per_worker}-thread LocalCluster", f"{c.subject * 1e3:.0f} ms",
                            f"local, {2 * per_worker} threads {c.baseline * 1e3:.0f} ms",
                            f"{overhead:+.0%} [{c.low - 1:+.0%}, {c.high - 1:+.0%}]",
                            "" if target is None else f"<= {target:+.0%}",
                            None if target is None else overhead <= target))
    return rows


MEMORY_RUN = r"""
import json, resource
import numpy as np
import funSifta
from batch import batch_signals
signals = batch_signals(n=%d)
funSifta.kSiftaMany(signals[:64], 1000, "EMD")  # warm: pools, imports
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
results = funSifta.kSiftaMany(signals, 1000, "EMD")
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
held = sum(imf.nbytes + error.nbytes for imf, _, error in results)
largest = max(imf.nbytes + error.nbytes for imf, _, error in results)
print(json.dumps({"growth": peak - before, "results": held, "largest": largest}))
"""

# What a batch may hold beyond its results: at most 8 signals per thread in
# flight, each with its rows and error (its result's size) and the engine's
# sifting buffers (a few times the signal), bounded here by twice the largest
# result; plus 64 MB for the allocator's and the interpreter's own slack.
IN_FLIGHT_PER_THREAD = 8
WORKING_SET_FIXED = 64 << 20


def memory_rows(n=10_000):
    here = os.path.dirname(os.path.abspath(__file__))
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(MEMORY_RUN % n)], capture_output=True, text=True,
                          cwd=here, check=True)
    m = json.loads(done.stdout)
    working_set = IN_FLIGHT_PER_THREAD * CORES * 2 * m["largest"] + WORKING_SET_FIXED
    return [Row(f"kSiftaMany peak memory, {n} x {SAMPLES} EMD", f"{m['growth'] / 2**20:.0f} MB",
                f"results {m['results'] / 2**20:.0f} MB", f"{m['growth'] / m['results']:.2f}x results",
                f"<= results + {working_set / 2**20:.0f} MB", m["growth"] <= m["results"] + working_set)]


def rows():
    return speed_rows() + cluster_rows() + memory_rows()
