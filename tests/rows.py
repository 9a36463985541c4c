"""What a sound decomposition returns, checked in the child that made it."""
import math

import numpy as np


def imf_cap(n):
    """The most imfs any EMD of n samples sifts."""
    return int(math.log2(n) + 5)


def sound(x, rows, noise=0.0, bounded=False):
    """Finite rows, one column per sample, adding up to x to rounding (and,
    for an EEMD, to within `noise`); for an EMD (`bounded`) at most the cap's
    modes and the residue. Summed at a power of two, so that rows near the top
    of the float range or among the subnormals add up without overflow or
    underflow. Among the subnormals each row is rounded to their spacing, so
    each may miss by one such step."""
    rows = np.asarray(rows)
    assert rows.ndim == 2 and rows.shape[1] == x.size, rows.shape
    assert not bounded or rows.shape[0] <= imf_cap(x.size) + 1, rows.shape
    assert np.isfinite(rows).all(), "non-finite rows"
    exponent = np.frexp(max(np.abs(rows).max(), np.abs(x).max()))[1]
    error = np.abs(np.ldexp(x, -exponent) - np.ldexp(rows, -exponent).sum(axis=0)).max()
    steps = rows.shape[0] * np.ldexp(np.nextafter(0.0, 1.0), -exponent)
    assert error <= 1e-8 * np.abs(np.ldexp(x, -exponent)).max() + np.ldexp(noise, -exponent) + steps, error
    return rows.shape


def robust_std(x):
    """np.std(x) without its squares overflowing or vanishing."""
    exponent = np.frexp(np.abs(x).max())[1]
    return np.ldexp(np.std(np.ldexp(x, -exponent)), exponent)
