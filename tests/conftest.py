import matplotlib

matplotlib.use("Agg")

from typing import NamedTuple

import numpy as np
import pytest

import funSifta

FS = 1000

# PyEMD's EMD options, in the option table's order: every method that sifts
# reads them (ICEEMDAN has its own MaxIter for MAX_ITERATION), the ensembles
# also noise_kind. kSifta does not fill them in.
EMD_OPTIONS = ["spline_kind", "extrema_detection", "FIXE", "FIXE_H", "MAX_ITERATION", "std_thr", "svar_thr",
               "total_power_thr", "range_thr", "energy_ratio_thr", "nbsym"]
ENSEMBLE_EMD_OPTIONS = EMD_OPTIONS + ["noise_kind"]
ICEEMDAN_EMD_OPTIONS = [k for k in EMD_OPTIONS if k != "MAX_ITERATION"]


class Method(NamedTuple):
    """What the tests expect of one method."""
    function: str  # the module function that decomposes by it
    defaults: list  # what kSifta fills in, as (key, value, exact type), in key order
    override: object  # a valid value of its last key, other than the default
    small: dict  # fast options, holding only keys it reads
    emd_options: list  # the PyEMD EMD options it also reads
    adds_up: bool  # its rows add up to the signal to rounding
    scales: bool  # its rows scale with its input to rounding


_ENSEMBLE = [("NE", 100, int), ("Nstd", 0.2, float)]

# Adding a method is one row here (and its name in FUNCTION_NAMES), in the
# order kSifta tests the names.
METHOD_FACTS = {
    "EMD": Method("emd", [("MaxNumIMFs", 10, int)], None, {}, EMD_OPTIONS, True, False),
    "EEMD": Method("eemd", _ENSEMBLE, 0.5, {"NE": 2}, ENSEMBLE_EMD_OPTIONS, False, False),
    "CEEMD": Method("ceemd", _ENSEMBLE, 0.5, {"NE": 2}, ENSEMBLE_EMD_OPTIONS, True, True),
    "CEEMDAN": Method("ceemdan", _ENSEMBLE, 0.5, {"NE": 2}, ENSEMBLE_EMD_OPTIONS, True, True),
    "ICEEMDAN": Method("iceemdan", _ENSEMBLE + [("MaxIter", 1000, int)], 500, {"NE": 2}, ICEEMDAN_EMD_OPTIONS,
                       True, True),
    "EWT": Method("ewt", [("MaxNumIMFs", 3, int)], None, {}, [], False, True),
    "VMD": Method("vmd", [("alpha", 2000, int), ("K", None, type(None)), ("tol", 1e-06, float)], 2e-6, {"K": 3}, [],
                  False, False),
}
METHODS = list(METHOD_FACTS)
METHOD_FUNCTIONS = {m: facts.function for m, facts in METHOD_FACTS.items()}
SMALL_OPTIONS = {m: facts.small for m, facts in METHOD_FACTS.items()}
# The methods that sift, on the native engine or PyEMD's; the others have one path.
SIFTING = [m for m in METHODS if METHOD_FACTS[m].emd_options]
ENSEMBLES = [m for m in METHODS if any(k == "NE" for k, _, _ in METHOD_FACTS[m].defaults)]
# The valid names as the message about any other name lists them.
METHOD_NAMES = ", ".join(repr(m) for m in METHODS)


def own_keys(method):
    return [k for k, _, _ in METHOD_FACTS[method].defaults]


def readers_of(key):
    """The methods that read `key` of their own."""
    return [m for m in METHODS if key in own_keys(m)]


def function_options(method):
    """Fast options for the method's own function, which fills in nothing."""
    return {**{k: v for k, v, _ in METHOD_FACTS[method].defaults}, **METHOD_FACTS[method].small}


def engines_of(method):
    return ("native", "pyemd") if method in SIFTING else ("native",)


def invalid_method(f, given, guess=None):
    """The specified sentence, then the value, the valid names and the closest of them."""
    zh = f"参数 methodSel 为 {given}，应为 {METHOD_NAMES} 之一"
    en = f"argument methodSel is {given}, must be one of {METHOD_NAMES}"
    if guess:
        zh, en = f"{zh}；是否想用 '{guess}'？", f"{en}; did you mean '{guess}'?"
    return "无效的分解方法选择！\n" + two_lines(f, zh, en)


def two_lines(f, zh, en):
    """A message of the module: the same sentence in Chinese, then in English."""
    return f"{f}: {zh}\n{f}: {en}"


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


def emd_options_of(method):
    return METHOD_FACTS[method].emd_options


def reads_in_warning(method, own):
    """The "it reads ..." part of the unknown-key warning, in Chinese and English."""
    emd = ", ".join(emd_options_of(method))
    if not emd:
        return own, own
    return f"{own}，以及 PyEMD 的 EMD 选项 {emd}", f"{own} and PyEMD's EMD options {emd}"


def without_emd_option_reads(log):
    """An options log without the gets of PyEMD's EMD options."""
    return [e for e in log if not (e[0] == "get" and e[1][0] in EMD_OPTIONS + ["noise_kind"])]
