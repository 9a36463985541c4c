"""Rows 7-11: ICEEMDAN's own share of its running time, how its time grows with
the signal, and its peak memory against the arrays it must hold."""

import gc
import statistics
import time
import tracemalloc

import numpy as np

import funSifta
from rebinding import rebound
from signals import tones
from table import Row

SHARE_TARGET = 0.03
MEMORY_TARGET = 2.0
NSTD, MAX_ITER = 0.2, 1000
NOISE_MODES = 10  # max_imf of the noise decompositions


class EMDTimer:
    """Stands in for PyEMD's EMD class. Each object it hands out builds the real
    decomposer when asked to sift, and the time from that construction to the
    end of the sifting is added up, so the sum is PyEMD's share alone. It also
    adds up the bytes of the noise decompositions, which the algorithm holds
    for the whole call."""

    def __init__(self, cls):
        self.cls = cls
        self.seconds = 0.0
        self.runs = 0
        self.noise_bytes = 0

    def __call__(self, *args, **kwargs):
        return _Run(self, args, kwargs)


class _Run:
    """One decomposer: the attributes the caller sets on it (MAX_ITERATION)
    are set on the real one it makes for the run."""

    def __init__(self, timer, args, kwargs):
        self._made = (timer, args, kwargs)

    def emd(self, *args, **kwargs):
        timer, made_args, made_kwargs = self._made
        decomposer = timer.cls(*made_args, **made_kwargs)
        for name, value in self.__dict__.items():
            if name != "_made":
                setattr(decomposer, name, value)
        start = time.perf_counter()
        imfs = decomposer.emd(*args, **kwargs)
        timer.seconds += time.perf_counter() - start
        timer.runs += 1
        if kwargs.get("max_imf") == NOISE_MODES:
            timer.noise_bytes += imfs.nbytes
        return imfs


def timed_run(x, NR, seed):
    """(total seconds, seconds inside EMD runs, EMD run count) of one call."""
    timer = EMDTimer(funSifta.EMD)
    np.random.seed(seed)
    with rebound(funSifta, EMD=timer):
        start = time.perf_counter()
        funSifta.iceemdan_func(x, NSTD, NR, MAX_ITER)
        total = time.perf_counter() - start
    return total, timer.seconds, timer.runs


def interleaved(sizes, repetitions, measure):
    """measure(signal, seed) for every size, repetitions of the sizes taken in
    turn so that a slow spell of the machine does not fall on one size alone."""
    signals = {m: tones(m) for m in sizes}
    runs = {m: [] for m in sizes}
    for r in range(max(repetitions)):
        for m, wanted in zip(sizes, repetitions, strict=True):
            if r < wanted:
                runs[m].append(measure(signals[m], r))
    return runs


def share_rows(sizes=(1000, 4000), NR=100, repetitions=(3, 2)):
    runs = interleaved(sizes, repetitions, lambda x, seed: timed_run(x, NR, seed))
    out = []
    for m in sizes:
        total = statistics.median(t for t, _, _ in runs[m])
        inside = statistics.median(e for _, e, _ in runs[m])
        share = statistics.median((t - e) / t for t, e, _ in runs[m])
        count = runs[m][0][2]
        out.append(Row(
            name=f"iceemdan_func NR = {NR}, {m} samples, median of {len(runs[m])}",
            measured=f"{total:.2f} s total",
            against=f"{inside:.2f} s in {count} EMD runs",
            ratio=f"{share:.2%} own share",
            target=f"≤ {SHARE_TARGET:.0%}",
            met=share <= SHARE_TARGET,
        ))
    return out


def plain_run(x, NR, seed):
    np.random.seed(seed)
    start = time.perf_counter()
    funSifta.iceemdan_func(x, NSTD, NR, MAX_ITER)
    return time.perf_counter() - start


def scaling_rows(sizes=(1000, 4000, 16000), NR=20, repetitions=(3, 3, 1)):
    runs = interleaved(sizes, repetitions, lambda x, seed: plain_run(x, NR, seed))
    first = sizes[0]
    base = statistics.median(runs[first])
    out = []
    for m in sizes:
        seconds = statistics.median(runs[m])
        out.append(Row(
            name=f"iceemdan_func NR = {NR}, {m} samples, median of {len(runs[m])}",
            measured=f"{seconds:.2f} s",
            against=f"{base:.2f} s at {first} samples",
            ratio=f"{seconds / base:.1f}x time for {m // first}x samples",
        ))
    return out


def memory_row(m=16000, NR=20):
    """Peak traced memory of one call against the arrays it must hold: the NR
    noise decompositions, `modes` and `medias` (one row fewer than the result)."""
    x = tones(m)
    timer = EMDTimer(funSifta.EMD)
    np.random.seed(0)
    gc.collect()
    tracemalloc.start()
    try:
        with rebound(funSifta, EMD=timer):
            base = tracemalloc.get_traced_memory()[0]
            tracemalloc.reset_peak()
            modes, _ = funSifta.iceemdan_func(x, NSTD, NR, MAX_ITER)
            peak = tracemalloc.get_traced_memory()[1] - base
    finally:
        tracemalloc.stop()
    floor = timer.noise_bytes + modes.nbytes + (modes.shape[0] - 1) * modes.shape[1] * modes.itemsize
    ratio = peak / floor
    return [Row(
        name=f"iceemdan_func peak memory, NR = {NR}, {m} samples",
        measured=f"{peak / 2**20:.1f} MiB peak",
        against=f"{floor / 2**20:.1f} MiB held arrays",
        ratio=f"{ratio:.2f}",
        target=f"≤ {MEMORY_TARGET:.0f}",
        met=ratio <= MEMORY_TARGET,
    )]


def rows():
    return share_rows() + scaling_rows() + memory_row()
