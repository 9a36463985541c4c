import matplotlib

matplotlib.use("Agg")

import numpy as np
import pytest

import funSifta

FS = 1000

# The seven methods, in the order kSifta tests their names, each with the
# module function that decomposes by it.
METHOD_FUNCTIONS = {"EMD": "emd", "EEMD": "eemd", "CEEMD": "ceemd", "CEEMDAN": "ceemdan",
                    "ICEEMDAN": "iceemdan", "EWT": "ewt", "VMD": "vmd"}
METHODS = list(METHOD_FUNCTIONS)

# Fast options of each method, holding only keys the method reads.
SMALL_OPTIONS = {"EMD": {}, "EEMD": {"NE": 2}, "CEEMD": {"NE": 2}, "CEEMDAN": {"NE": 2}, "ICEEMDAN": {"NE": 2},
                 "EWT": {}, "VMD": {"K": 3}}

# Two or three trials keep much of the mean of their added noise, and a short
# signal needs more modes than such tests ask of VMD: kSifta says so, rightly
# (its warning is tested in test_sound_results). For the files that run the
# real methods that small for speed.
LOSSY_BY_DESIGN = pytest.mark.filterwarnings("ignore:kSifta. [A-Z]+ 的重构误差能量:UserWarning")

# Every module function, in the order the module binds them.
FUNCTION_NAMES = ["kSifta", "emd", "eemd", "ceemd", "ceemdan", "iceemdan", "iceemdan_func",
                  "ewt", "vmd", "pSifta", "pSiftaandFFT", "pSiftaResult", "kSiftaMany", "_kSiftaChunk",
                  "kHilbert", "kHHT", "kModeStats", "pHilbert"]
# The classes that offer the native engine under PyEMD's interface, bound after the functions.
CLASS_NAMES = ["NativeEMD", "NativeEEMD", "NativeCEEMDAN"]


def tones(m=400, fs=FS, seed=0):
    """Three well-separated tones plus a little noise, seeded."""
    rng = np.random.default_rng(seed)
    t = np.arange(m) / fs
    return (np.sin(2 * np.pi * 5 * t) + np.sin(2 * np.pi * 50 * t)
            + 0.5 * np.sin(2 * np.pi * 200 * t) + 0.05 * rng.standard_normal(m))


def seeded_ensemble(cls, seed=0):
    """A PyEMD ensemble class whose own noise generator is seeded at
    construction. funSifta reseeds it from numpy's global generator, so a run
    through funSifta repeats once numpy is seeded; this class serves direct runs."""
    class Seeded(cls):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self.noise_seed(seed)
    return Seeded


@pytest.fixture
def signal():
    return tones()


@pytest.fixture
def figures():
    """pyplot's figures, all closed afterwards whatever the test did."""
    import matplotlib.pyplot as plt
    plt.close("all")
    yield plt
    plt.close("all")


@pytest.fixture
def module_attrs():
    """Rebind module attributes for one test; the originals come back afterwards."""
    saved = {}

    def bind(**attrs):
        for name, value in attrs.items():
            saved.setdefault(name, funSifta.__dict__.get(name, _MISSING))
            setattr(funSifta, name, value)

    def unbind(name):
        saved.setdefault(name, funSifta.__dict__.get(name, _MISSING))
        delattr(funSifta, name)

    bind.delete = unbind
    yield bind
    for name, value in saved.items():
        if value is _MISSING:
            funSifta.__dict__.pop(name, None)
        else:
            setattr(funSifta, name, value)


_MISSING = object()


@pytest.fixture
def standins(module_attrs):
    """The decomposition packages and pyplot replaced by the stand-ins of
    tests/standins.py. `install(fail=..., results=...)` swaps in misbehaving
    ones; `track.alive()` lists what they returned that is still alive."""
    import types

    import standins as s

    track = s.Tracker()
    plt = s.Pyplot()

    def install(**config):
        module_attrs(**s.make_packages(track, **config), plt=plt)

    install()
    return types.SimpleNamespace(track=track, plt=plt, install=install)


# PyEMD's EMD options, in the option table's order: every method that sifts
# reads them (ICEEMDAN has its own MaxIter for MAX_ITERATION), the ensembles
# also noise_kind. kSifta does not fill them in.
EMD_OPTIONS = ["spline_kind", "extrema_detection", "FIXE", "FIXE_H", "MAX_ITERATION", "std_thr", "svar_thr",
               "total_power_thr", "range_thr", "energy_ratio_thr", "nbsym"]


def emd_options_of(method):
    if method not in ("EMD", "EEMD", "CEEMD", "CEEMDAN", "ICEEMDAN"):
        return []
    keys = [k for k in EMD_OPTIONS if not (method == "ICEEMDAN" and k == "MAX_ITERATION")]
    return keys + (["noise_kind"] if method in ("EEMD", "CEEMD", "CEEMDAN") else [])


def reads_in_warning(method, own):
    """The "it reads ..." part of the unknown-key warning, in Chinese and English."""
    emd = ", ".join(emd_options_of(method))
    if not emd:
        return own, own
    return f"{own}，以及 PyEMD 的 EMD 选项 {emd}", f"{own} and PyEMD's EMD options {emd}"


def without_emd_option_reads(log):
    """An options log without the gets of PyEMD's EMD options."""
    return [e for e in log if not (e[0] == "get" and e[1][0] in EMD_OPTIONS + ["noise_kind"])]
