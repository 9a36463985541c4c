"""Ordinary calls that the type stub must accept; `make lint` type-checks this
file with the README's examples and the demo (it is not run)."""
import numpy as np

import funSifta

signal = [1, 2, 3, 4, 5, 6, 7, 8]  # a list of ints is a signal
imf, elapsedTime, reconError = funSifta.kSifta(signal, 1000, "EMD")
method = "EEMD"  # a method name held in a variable is a str
funSifta.kSifta(np.zeros(8), 1000, method, {"NE": 2})
for name in ["EMD", "VMD"]:
    funSifta.pSifta(signal, 1000.0, name)
    funSifta.pSiftaandFFT(np.arange(8), np.arange(8) / 1000, name, {"K": 2})
results = funSifta.kSiftaMany([signal, [5, 6, 7]], 1000, method)  # lengths may differ
figures = funSifta.pSiftaResult(signal, 1000, method, imf.tolist(), andFFT=True)
rows = funSifta.emd(signal, {}) + funSifta.vmd(np.ones(8), {"alpha": 2000, "K": None, "tol": 1e-6})
