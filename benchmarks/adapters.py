"""Rows 2-6: each package adapter against calling its package directly with the
arguments the adapter passes, on the same 1000-sample signal."""

import numpy as np

import funSifta
from rebinding import rebound
from signals import tones
from table import Row
from timing import compare

SAMPLES = 1000
RELATIVE = 0.01
ABSOLUTE = 5e-6  # seconds: a few calls into the interpreter


def seeded(cls):
    """The ensemble class with its noise generator always seeded with 0, also
    when the adapter seeds it from numpy's generator, so that both sides of a
    comparison sift the same noise and do the same work."""
    class Seeded(cls):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self.noise_seed(0)

        def noise_seed(self, seed):
            super().noise_seed(0)
    Seeded.__name__ = cls.__name__
    return Seeded


def working_signals(x):
    """What the ensemble adapters hand PyEMD: EEMD gets the signal at unit
    standard deviation with its noise width relative to that signal's range
    (Nstd = 0.2); CEEMDAN the signal scaled by the power of two that brings its
    largest magnitude into [0.5, 1)."""
    z = x / np.std(x)
    width = 0.2 * np.std(z) / np.ptp(z)
    y = np.ldexp(x, -np.frexp(np.max(np.abs(x)))[1])
    return z, width, y


def cases(x):
    """(name, adapter call, direct call, rebindings, repetitions)."""
    EEMD, CEEMDAN = seeded(funSifta.EEMD), seeded(funSifta.CEEMDAN)
    EMD, EWT1D, VMD = funSifta.EMD, funSifta.ewtpy.EWT1D, funSifta.VMD
    z, width, y = working_signals(x)
    return [
        ("emd", lambda: funSifta.emd(x, {"MaxNumIMFs": 10, "engine": "pyemd"}),
         lambda: EMD()(x, max_imf=9), {}, 101),
        ("eemd (NE = 2)", lambda: funSifta.eemd(x, {"NE": 2, "Nstd": 0.2}),
         lambda: EEMD(trials=2, noise_width=width, parallel=False, separate_trends=True)(z), {"EEMD": EEMD}, 41),
        ("ceemdan (NE = 1)", lambda: funSifta.ceemdan(x, {"NE": 1, "Nstd": 0.2}),
         lambda: CEEMDAN(trials=1, epsilon=0.2, parallel=False)(y), {"CEEMDAN": CEEMDAN}, 41),
        ("ewt (N = 3)", lambda: funSifta.ewt(x, {"MaxNumIMFs": 3}),
         lambda: EWT1D(x, 3), {}, 101),
        # With K given the adapter makes no estimate of the mode count.
        ("vmd (K = 3)", lambda: funSifta.vmd(x, {"alpha": 2000, "K": 3, "tol": 1e-6}),
         lambda: VMD(x, 2000, 0.0, 3, 0, 1, 1e-6), {}, 101),
    ]


def rows():
    x = tones(SAMPLES)
    out = []
    for name, adapter, direct, rebindings, repetitions in cases(x):
        # One call per repetition: many short pairs cancel the machine's drift
        # better than a few long ones.
        with rebound(funSifta, **rebindings):
            c = compare(adapter, direct, repetitions=repetitions, warmup=2)
        limit = 1 + RELATIVE + ABSOLUTE / c.baseline
        out.append(Row(
            name=f"{name} adapter, {SAMPLES} samples",
            measured=f"{c.subject * 1e3:.2f} ms",
            against=f"{c.baseline * 1e3:.2f} ms direct",
            ratio=f"{c.ratio:.4f} (95%: {c.low:.3f}-{c.high:.3f})",
            target=f"≤ 1% + {ABSOLUTE * 1e6:.0f} µs",
            met=c.ratio <= limit,
        ))
    return out
