"""The benchmark signal: three separated tones and a little noise, seeded."""

import numpy as np

FS = 1000


def tones(m, fs=FS, seed=0):
    rng = np.random.default_rng(seed)
    t = np.arange(m) / fs
    return (np.sin(2 * np.pi * 5 * t) + np.sin(2 * np.pi * 50 * t)
            + 0.5 * np.sin(2 * np.pi * 200 * t) + 0.05 * rng.standard_normal(m))
