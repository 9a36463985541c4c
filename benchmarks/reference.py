"""kSifta's steps written out in plain Python: the yardstick for the
dispatcher's own cost. The method functions are this module's globals, looked
up at call time as kSifta looks up its own, so a benchmark can rebind them."""

import time
import warnings

import numpy as np

from funSifta import ceemd, ceemdan, eemd, emd, ewt, iceemdan, vmd

READS = {
    "EMD": ("MaxNumIMFs",), "EEMD": ("NE", "Nstd"), "CEEMD": ("NE", "Nstd"), "CEEMDAN": ("NE", "Nstd"),
    "ICEEMDAN": ("NE", "Nstd", "MaxIter"), "EWT": ("MaxNumIMFs",), "VMD": ("alpha", "K", "tol"),
}
ACCEPTED = ("engine", "workers", "progress", "client")


def kSifta(data, FsOrT, methodSel, options=None):
    default_options = {
        "EMD": {"MaxNumIMFs": 10},
        "EEMD": {"NE": 100, "Nstd": 0.2},
        "CEEMD": {"NE": 100, "Nstd": 0.2},
        "CEEMDAN": {"NE": 100, "Nstd": 0.2},
        "ICEEMDAN": {"NE": 100, "Nstd": 0.2, "MaxIter": 1000},
        "EWT": {"MaxNumIMFs": 3},
        "VMD": {"alpha": 2000, "K": None, "tol": 1e-06},
    }
    if methodSel not in ("EMD", "EEMD", "CEEMD", "CEEMDAN", "ICEEMDAN", "EWT", "VMD"):
        raise ValueError("无效的分解方法选择！")
    # The checks kSifta makes before any work, in outline.
    data = np.ascontiguousarray(data, dtype=float).reshape(-1)
    if not np.isfinite(data).all():
        raise ValueError("data must hold finite samples")
    if not np.isscalar(FsOrT) and len(FsOrT) != len(data):
        raise ValueError("FsOrT must be as long as data")
    if options is not None:
        unknown = [k for k in options.keys() if k not in READS[methodSel] + ACCEPTED]
        if unknown:
            warnings.warn(f"kSifta: method {methodSel} does not read the option(s) {unknown}", stacklevel=2)
            options = {k: options[k] for k in options.keys() if k not in unknown}
    if options is None:
        effective = default_options[methodSel]
    else:
        effective = default_options[methodSel].copy()
        effective.update(options)

    start_time = time.time()
    if methodSel == "EMD":
        imf = emd(data, effective)
    elif methodSel == "EEMD":
        imf = eemd(data, effective)
    elif methodSel == "CEEMD":
        imf = ceemd(data, effective)
    elif methodSel == "CEEMDAN":
        imf = ceemdan(data, effective)
    elif methodSel == "ICEEMDAN":
        imf = iceemdan(data, effective)
    elif methodSel == "EWT":
        imf = ewt(data, effective)
    else:
        imf = vmd(data, effective)
    elapsedTime = time.time() - start_time

    reconData = np.sum(imf, axis=0)
    reconError = data - reconData
    lost, total = np.sum(reconError**2), np.sum(data**2)
    if lost > 0.2 * total:
        warnings.warn(f"kSifta: the reconstruction error of {methodSel} holds {lost / total:.1%} of the signal's energy",
                      stacklevel=2)
    return imf, elapsedTime, reconError
