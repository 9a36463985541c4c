"""The agreement bank: seeded, generated EMD calls on which the native engine
is compared with PyEMD's EMD, decision for decision.

Each call is a signal, a max_imf and EMD constructor options. The bank holds
tones, chirps, AM-FM signals, white and coloured noise, random walks, steps
and plateaus, and quantised signals, at amplitudes from 1e-7 to 1e6 and
lengths from 100 to 8000, with max_imf in {-1, 0, 1, 2, 10} and the FIXE,
FIXE_H and MAX_ITERATION variants; plus every inner EMD call of one ICEEMDAN
run; plus, for each other spline kind and for the parabol extrema, a smaller
bank of the same kinds of signal."""

from dataclasses import dataclass, field

import numpy as np

SEED = 2026
MAX_IMFS = (-1, 0, 1, 2, 10)
OPTION_VARIANTS = ({"FIXE": 1}, {"FIXE": 4}, {"FIXE_H": 1}, {"FIXE_H": 3}, {"MAX_ITERATION": 1},
                   {"MAX_ITERATION": 2}, {"MAX_ITERATION": 6}, {"MAX_ITERATION": 40})


# The spline kinds and extrema detections besides the default, each with a
# bank of its own.
VARIANTS = tuple({"spline_kind": kind} for kind in ("akima", "cubic_hermite", "pchip", "slinear", "quadratic",
                                                    "linear")) + (
    {"extrema_detection": "parabol"}, {"extrema_detection": "parabol", "spline_kind": "akima"})
VARIANT_CALLS = 100


@dataclass
class Call:
    name: str
    signal: np.ndarray
    max_imf: int = -1
    options: dict = field(default_factory=dict)
    quantised: bool = False
    variant: str = "default"


def tone(rng, t):
    s = np.zeros_like(t)
    for _ in range(rng.integers(1, 4)):
        s += rng.uniform(0.2, 1.0) * np.sin(2 * np.pi * rng.uniform(0.002, 0.2) * t + rng.uniform(0, 6.3))
    return s


def chirp(rng, t):
    f0, f1 = rng.uniform(0.001, 0.02), rng.uniform(0.05, 0.3)
    return np.sin(2 * np.pi * (f0 * t + (f1 - f0) * t * t / (2 * len(t))))


def am_fm(rng, t):
    carrier = rng.uniform(0.03, 0.2)
    am = 1 + 0.5 * np.sin(2 * np.pi * rng.uniform(0.001, 0.01) * t)
    fm = rng.uniform(1, 20) * np.sin(2 * np.pi * rng.uniform(0.001, 0.005) * t)
    return am * np.sin(2 * np.pi * carrier * t + fm)


def white(rng, t):
    return rng.standard_normal(len(t))


def coloured(rng, t):
    # AR(1) noise: red for a near 1, bluish for a below 0.
    a = rng.uniform(-0.6, 0.98)
    e = rng.standard_normal(len(t))
    s = np.empty_like(e)
    s[0] = e[0]
    for i in range(1, len(e)):
        s[i] = a * s[i - 1] + e[i]
    return s


def random_walk(rng, t):
    return np.cumsum(rng.standard_normal(len(t)))


def steps(rng, t):
    # Piecewise-constant levels (plateaus), some with a tone riding on them.
    edges = np.sort(rng.choice(len(t), size=rng.integers(2, 12), replace=False))
    s = np.zeros_like(t)
    for e in edges:
        s[e:] += rng.normal()
    if rng.random() < 0.5:
        s += 0.2 * np.sin(2 * np.pi * rng.uniform(0.01, 0.1) * t)
    return s


def tones_noise(rng, t):
    return tone(rng, t) + rng.uniform(0.05, 0.5) * rng.standard_normal(len(t))


CONTINUOUS = (tone, chirp, am_fm, white, coloured, random_walk, tones_noise)


def length(rng):
    # Log-uniform over 100..8000, shorter ones more often.
    return int(round(10 ** rng.uniform(2, np.log10(8000))))


def amplitude(rng):
    return 10.0 ** rng.uniform(-7, 6)


def quantise(rng, s):
    levels = rng.choice([4, 8, 16, 64, 256, 4096])
    scale = (np.max(s) - np.min(s)) or 1.0
    return np.round(s / scale * levels) * (scale / levels)


def generated_calls(count=1000, seed=SEED):
    rng = np.random.default_rng(seed)
    calls = []
    for k in range(count):
        n = length(rng)
        t = np.arange(n, dtype=float)
        kind = k % 10
        if kind < len(CONTINUOUS):
            make = CONTINUOUS[kind]
            quantised = False
        else:
            make = (steps, tone, random_walk)[kind - len(CONTINUOUS)]
            quantised = True
        s = make(rng, t)
        if quantised and make is not steps:
            s = quantise(rng, s)
        s = s * amplitude(rng)
        if quantised:
            # Keep the samples exact multiples of one step after scaling.
            step = np.min(np.diff(np.unique(s))) if len(np.unique(s)) > 1 else 1.0
            s = np.round(s / step) * step
        options = dict(OPTION_VARIANTS[rng.integers(len(OPTION_VARIANTS))]) if rng.random() < 0.15 else {}
        max_imf = int(MAX_IMFS[rng.integers(len(MAX_IMFS))]) if rng.random() < 0.4 else -1
        calls.append(Call(f"{k:04d} {make.__name__} n={n}", s, max_imf, options, quantised))
    return calls


def iceemdan_calls(module, m=400, NR=8, seed=SEED):
    """Every EMD call of one ICEEMDAN run of the module, recorded through its
    call-time lookup of EMD."""
    from PyEMD import EMD

    recorded = []

    class Recorder(EMD):
        def emd(self, S, T=None, max_imf=-1):
            recorded.append(Call(f"ICEEMDAN inner {len(recorded):03d}", np.array(S, dtype=float), int(max_imf)))
            return super().emd(S, T, max_imf)

    rng = np.random.default_rng(seed)
    t = np.arange(m)
    x = np.sin(2 * np.pi * t / 40) + 0.5 * np.sin(2 * np.pi * t / 9) + 0.2 * rng.standard_normal(m)
    saved = module.EMD
    state = np.random.get_state()
    try:
        module.EMD = Recorder
        np.random.seed(seed)
        module.iceemdan_func(x, 0.2, NR, 1000)
    finally:
        module.EMD = saved
        np.random.set_state(state)
    return recorded


def variant_calls(count=VARIANT_CALLS):
    calls = []
    for k, variant in enumerate(VARIANTS):
        label = " ".join(f"{key}={value}" for key, value in variant.items())
        for call in generated_calls(count, SEED + 1 + k):
            call.options = {**call.options, **variant}
            call.variant = label
            calls.append(call)
    return calls


def bank(module, count=1000):
    return generated_calls(count) + iceemdan_calls(module) + variant_calls()
