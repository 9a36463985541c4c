"""Interleaved timing: two callables measured alternately in one run, so that
drift in the machine's load falls on both alike, summarised by medians."""

import gc
import itertools
import math
import statistics
import time
from dataclasses import dataclass


@dataclass
class Comparison:
    subject: float    # median seconds per call
    baseline: float   # median seconds per call
    ratio: float      # median of the per-repetition ratios subject / baseline
    low: float        # 95% interval of that median
    high: float


def median_interval(values):
    """A distribution-free 95% confidence interval for the median: the order
    statistics about n/2 that the binomial distribution of ranks allows."""
    v = sorted(values)
    n = len(v)
    k = max(0, math.floor((n - 1.96 * math.sqrt(n)) / 2))
    return v[k], v[n - 1 - k]


def batch(f, args, number):
    """Seconds per call of `number` back-to-back calls f(*args), the collector off."""
    collecting = gc.isenabled()
    gc.disable()
    try:
        start = time.perf_counter()
        for _ in itertools.repeat(None, number):
            f(*args)
        return (time.perf_counter() - start) / number
    finally:
        if collecting:
            gc.enable()


def compare(subject, baseline, args=(), *, repetitions, number=1, warmup=1):
    """Times subject(*args) against baseline(*args) in alternating batches.

    Odd repetitions run the baseline first, so that neither side always
    inherits the other's cache state.
    """
    batch(subject, args, warmup)
    batch(baseline, args, warmup)
    s_times, b_times = [], []
    for r in range(repetitions):
        if r % 2:
            b_times.append(batch(baseline, args, number))
            s_times.append(batch(subject, args, number))
        else:
            s_times.append(batch(subject, args, number))
            b_times.append(batch(baseline, args, number))
    ratios = [s / b for s, b in zip(s_times, b_times)]
    low, high = median_interval(ratios)
    return Comparison(
        subject=statistics.median(s_times),
        baseline=statistics.median(b_times),
        ratio=statistics.median(ratios),
        low=low,
        high=high,
    )
