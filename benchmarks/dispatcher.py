"""Rows 1-2: what kSifta itself costs per call, against the same steps in plain
Python, and how low any dispatcher could go: the calls that it must make."""

import time

import numpy as np

import funSifta
import reference
from rebinding import rebound
from table import Row
from timing import compare_all

TARGET = 0.7
SAMPLES = 64

# Small, so that the dispatcher's own work is not buried under the summation.
IMF = np.random.default_rng(1).standard_normal((2, SAMPLES))


def stand_in(data, options):
    return IMF


def unavoidable(data, FsOrT, methodSel, options):
    """Only the calls the dispatcher is bound to make: the clock twice, the
    method function, numpy's sum and the subtraction. No table, check or merge."""
    start_time = time.time()
    imf = stand_in(data, options)
    elapsedTime = time.time() - start_time
    return imf, elapsedTime, data - np.sum(imf, axis=0)


def rows():
    data = np.random.default_rng(2).standard_normal(SAMPLES)
    args = (data, 1000.0, "EMD", {"MaxNumIMFs": 4})
    with rebound(funSifta, emd=stand_in), rebound(reference, emd=stand_in):
        dispatch, floor = compare_all([funSifta.kSifta, unavoidable], reference.kSifta, args,
                                      repetitions=31, number=5000, warmup=2000)
    return [
        Row(
            name="kSifta dispatch (2 x 64 stand-in)",
            measured=f"{dispatch.subject * 1e6:.2f} µs",
            against=f"{dispatch.baseline * 1e6:.2f} µs plain Python",
            ratio=f"{dispatch.ratio:.2f}",
            target=f"≤ {TARGET:.2f}",
            met=dispatch.ratio <= TARGET,
        ),
        Row(
            name="  its floor: clock, method, np.sum, subtraction",
            measured=f"{floor.subject * 1e6:.2f} µs",
            against=f"{floor.baseline * 1e6:.2f} µs plain Python",
            ratio=f"{floor.ratio:.2f}",
        ),
    ]
