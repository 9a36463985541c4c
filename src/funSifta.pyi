# The types of funSifta's functions, as they behave. The module also binds the
# packages it calls (np, time, EMD, EEMD, CEEMDAN, ewtpy, VMD, plt); they are
# looked up at call time so that they can be rebound, and are not part of the
# typed interface.
import sys
from collections.abc import Mapping, Sequence
from typing import Any, Literal, TypeAlias, TypeVar

import numpy as np
import numpy.typing as npt
from matplotlib.figure import Figure

_T = TypeVar("_T")

# The native classes' instances hold a __dict__ and weak references beyond
# object's layout: from 3.12 on that makes each a base no class can share
# with another (before, those two slots did not count).
if sys.version_info >= (3, 12):
    from typing_extensions import disjoint_base as _own_layout
else:
    def _own_layout(cls: type[_T]) -> type[_T]: ...

__version__: str
# Empty; kept for doctest-style tools that look for it.
__test__: dict[str, Any]

# What methodSel selects: "EMD", "EEMD", "CEEMD", "CEEMDAN", "ICEEMDAN", "EWT"
# or "VMD"; any other value raises ValueError. Typed as str, so that a name
# held in a variable passes; the literals stay for editors that offer them.
_Method: TypeAlias = Literal["EMD", "EEMD", "CEEMD", "CEEMDAN", "ICEEMDAN", "EWT", "VMD"] | str
# The decomposed signal: one-dimensional samples, as an array, a list or any
# array-like (a row or column vector is read as the signal it holds).
_Signal: TypeAlias = npt.ArrayLike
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

# The Hilbert–Huang analysis of a mode matrix (one mode a row; a 1-D array is one mode).
def kHilbert(
    imf: npt.ArrayLike, FsOrT: _FsOrT, options: _Options | None = None
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
# The spectrum is a numpy array, or scipy.sparse's csc_matrix when options ask for 'sparse'.
def kHHT(
    imf: npt.ArrayLike, FsOrT: _FsOrT, options: _Options | None = None
) -> tuple[Any, npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
def kModeStats(data: _Signal, imf: npt.ArrayLike, FsOrT: _FsOrT) -> dict[str, Any]: ...
def pHilbert(
    data: _Signal, FsOrT: _FsOrT, methodSel: _Method, imf: npt.ArrayLike, options: _Options | None = None
) -> list[Figure]: ...

# The native engine under PyEMD's interface: the same arguments and results as
# PyEMD's EMD, EEMD and CEEMDAN.
@_own_layout
class NativeEMD:
    # PyEMD's options, read at every run: setting one changes the next run.
    spline_kind: str
    nbsym: int
    extrema_detection: str
    std_thr: float
    svar_thr: float
    energy_ratio_thr: float
    total_power_thr: float
    range_thr: float
    scale_factor: float
    MAX_ITERATION: int
    FIXE: int
    FIXE_H: int
    DTYPE: Any
    imfs: _IMF | None
    residue: npt.NDArray[np.float64] | None
    def __init__(self, spline_kind: str = "cubic", nbsym: int = 2, **kwargs: Any) -> None: ...
    def __call__(self, S: _Signal, T: _Signal | None = None, max_imf: int = -1) -> _IMF: ...
    def emd(self, S: _Signal, T: _Signal | None = None, max_imf: int = -1) -> _IMF: ...
    def get_imfs_and_residue(self) -> tuple[_IMF, npt.NDArray[np.float64]]: ...
    def get_imfs_and_trend(self) -> tuple[_IMF, npt.NDArray[np.float64]]: ...

@_own_layout
class NativeEEMD:
    trials: int
    noise_width: float
    noise_kind: str
    separate_trends: bool
    parallel: bool
    processes: int | None
    EMD: Any
    E_IMF: _IMF | None
    residue: npt.NDArray[np.float64] | None
    def __init__(
        self, trials: int = 100, noise_width: float = 0.05, ext_EMD: Any = None, parallel: bool = True, **kwargs: Any
    ) -> None: ...
    def __call__(self, S: _Signal, T: _Signal | None = None, max_imf: int = -1, progress: bool = False) -> _IMF: ...
    def eemd(self, S: _Signal, T: _Signal | None = None, max_imf: int = -1, progress: bool = False) -> _IMF: ...
    def noise_seed(self, seed: int, /) -> None: ...
    def get_imfs_and_residue(self) -> tuple[_IMF, npt.NDArray[np.float64]]: ...
    def ensemble_count(self) -> list[int]: ...
    def ensemble_mean(self) -> _IMF: ...
    def ensemble_std(self) -> _IMF: ...
    def generate_noise(self, scale: float, size: int | tuple[int, ...], /) -> npt.NDArray[np.float64]: ...
    # Every trial's modes, by mode number.
    @property
    def all_imfs(self) -> dict[int, _IMF]: ...

@_own_layout
class NativeCEEMDAN:
    trials: int
    epsilon: float
    noise_scale: float
    noise_kind: str
    range_thr: float
    total_power_thr: float
    beta_progress: bool
    parallel: bool
    processes: int | None
    EMD: Any
    C_IMF: _IMF | None
    residue: npt.NDArray[np.float64] | None
    def __init__(
        self, trials: int = 100, epsilon: float = 0.005, ext_EMD: Any = None, parallel: bool = True, **kwargs: Any
    ) -> None: ...
    def __call__(self, S: _Signal, T: _Signal | None = None, max_imf: int = -1, progress: bool = False) -> _IMF: ...
    def ceemdan(self, S: _Signal, T: _Signal | None = None, max_imf: int = -1, progress: bool = False) -> _IMF: ...
    def noise_seed(self, seed: int, /) -> None: ...
    def generate_noise(self, scale: float, size: int | tuple[int, ...], /) -> npt.NDArray[np.float64]: ...
    def get_imfs_and_residue(self) -> tuple[_IMF, npt.NDArray[np.float64]]: ...
