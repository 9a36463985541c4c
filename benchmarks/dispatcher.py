"""Row 1: what kSifta itself costs per call, against the same steps in plain Python."""

import numpy as np

import funSifta
import reference
from rebinding import rebound
from table import Row
from timing import compare

TARGET = 0.7
SAMPLES = 64

# Small, so that the dispatcher's own work is not buried under the summation.
IMF = np.random.default_rng(1).standard_normal((2, SAMPLES))


def stand_in(data, options):
    return IMF


def rows():
    data = np.random.default_rng(2).standard_normal(SAMPLES)
    args = (data, 1000.0, "EMD", {"MaxNumIMFs": 4})
    with rebound(funSifta, emd=stand_in), rebound(reference, emd=stand_in):
        c = compare(funSifta.kSifta, reference.kSifta, args, repetitions=31, number=5000, warmup=2000)
    return [Row(
        name="kSifta dispatch (2 x 64 stand-in)",
        measured=f"{c.subject * 1e6:.2f} µs",
        against=f"{c.baseline * 1e6:.2f} µs plain Python",
        ratio=f"{c.ratio:.2f}",
        target=f"≤ {TARGET:.2f}",
        met=c.ratio <= TARGET,
    )]
