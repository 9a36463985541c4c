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
    """Times subject(*args) against baseline(*args) in alternating batches."""
    return compare_all([subject], baseline, args, repetitions=repetitions, number=number, warmup=warmup)[0]


def compare_all(subjects, baseline, args=(), *, repetitions, number=1, warmup=1):
    """One Comparison per subject, all against the same baseline batches.

    Each repetition times the baseline and every subject once, the order
    rotating from one repetition to the next, so that no side always inherits
    another's cache state or always runs first.
    """
    sides = [baseline] + list(subjects)
    if warmup:  # none for calls that take seconds and have nothing to warm
        for f in sides:
            batch(f, args, warmup)
    times = [[] for _ in sides]
    for r in range(repetitions):
        for j in range(len(sides)):
            k = (j + r) % len(sides)
            times[k].append(batch(sides[k], args, number))
    base = times[0]
    out = []
    for own in times[1:]:
        ratios = [s / b for s, b in zip(own, base, strict=True)]
        low, high = median_interval(ratios)
        out.append(Comparison(
            subject=statistics.median(own),
            baseline=statistics.median(base),
            ratio=statistics.median(ratios),
            low=low,
            high=high,
        ))
    return out
