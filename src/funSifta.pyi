# The types of funSifta's functions, as they behave. The module also binds the
# packages it calls (np, time, EMD, EEMD, CEEMDAN, ewtpy, VMD, plt); they are
# looked up at call time so that they can be rebound, and are not part of the
# typed interface.
from collections.abc import Mapping, Sequence
from typing import Any, Literal, TypeAlias

import numpy as np
import numpy.typing as npt
from matplotlib.figure import Figure

__version__: str
# Empty; kept for doctest-style tools that look for it.
__test__: dict[str, Any]

# What methodSel selects; any other value raises ValueError.
_Method: TypeAlias = Literal["EMD", "EEMD", "CEEMD", "CEEMDAN", "ICEEMDAN", "EWT", "VMD"]
# The decomposed signal: a one-dimensional array of samples.
_Signal: TypeAlias = npt.NDArray[Any]
# A batch: a 2-D array (one signal a row), a sequence of 1-D arrays (lengths
# may differ), or a Dask array chunked by rows (an array-like through __array__).
_Signals: TypeAlias = npt.ArrayLike | Sequence[_Signal]
# The sampling frequency, or the time vector of the samples.
_FsOrT: TypeAlias = float | npt.ArrayLike
_Options: TypeAlias = Mapping[str, Any]
# One row per mode, highest frequency first; the last row is the residual.
_IMF: TypeAlias = npt.NDArray[np.float64]

def kSifta(
    data: _Signal, FsOrT: _FsOrT, methodSel: _Method, options: _Options | None = None
) -> tuple[_IMF, float, npt.NDArray[np.float64]]: ...
def kSiftaMany(
    signals: _Signals, FsOrT: _FsOrT, methodSel: _Method, options: _Options | None = None
) -> list[tuple[_IMF, float, npt.NDArray[np.float64]]]: ...
def emd(data: _Signal, options: _Options) -> _IMF: ...
def eemd(data: _Signal, options: _Options) -> _IMF: ...
def ceemd(data: _Signal, options: _Options) -> _IMF: ...
def ceemdan(data: _Signal, options: _Options) -> _IMF: ...
def iceemdan(data: _Signal, options: _Options) -> _IMF: ...
def iceemdan_func(
    x: _Signal, Nstd: float, NR: int, MaxIter: int, SNRFlag: int = 1
) -> tuple[_IMF, npt.NDArray[np.float64]]: ...
def ewt(data: _Signal, options: _Options) -> _IMF: ...
def vmd(data: _Signal, options: _Options) -> _IMF: ...
def pSifta(data: _Signal, FsOrT: _FsOrT, methodSel: _Method, options: _Options | None = None) -> float: ...
def pSiftaandFFT(data: _Signal, FsOrT: _FsOrT, methodSel: _Method, options: _Options | None = None) -> float: ...
def pSiftaResult(
    data: _Signal, FsOrT: _FsOrT, methodSel: str, imf: npt.ArrayLike, andFFT: bool = False
) -> list[Figure]: ...
