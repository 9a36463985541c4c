"""PyEMD's EMD options as option keys: read by EMD, EEMD, CEEMD, CEEMDAN and
ICEEMDAN (for every EMD they run), with PyEMD's names, defaults and meaning,
checked like every other key, the same on both engines and in a batch."""

import warnings

import numpy as np
import pytest

import funSifta as F
from conftest import emd_options_of

VALUES = {"spline_kind": "akima", "extrema_detection": "parabol", "FIXE": 3, "FIXE_H": 2, "MAX_ITERATION": 3,
          "std_thr": 0.01, "svar_thr": 1e-5, "total_power_thr": 0.5, "range_thr": 0.05, "energy_ratio_thr": 0.02,
          "nbsym": 1}


def x(m=400, seed=0):
    rng = np.random.default_rng(seed)
    t = np.arange(m)
    return np.sin(2 * np.pi * t / 37) + 0.6 * np.sin(2 * np.pi * t / 9) + 0.3 * rng.standard_normal(m)


def run(method, options, engine, signal=None):
    np.random.seed(3)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # every key is one the method reads
        return F.kSifta(x() if signal is None else signal, 1000, method, {**options, "engine": engine})[0]


# ICEEMDAN bounds its iterations by its own MaxIter, in place of MAX_ITERATION.
@pytest.mark.parametrize("method, extra, key", [
    (method, extra, key) for method, extra in (("EMD", {}), ("ICEEMDAN", {"NE": 4}))
    for key in VALUES if key in emd_options_of(method)])
def test_both_engines_sift_with_each_option(method, extra, key):
    options = {**extra, key: VALUES[key]}
    pyemd, native = run(method, options, "pyemd"), run(method, options, "native")
    assert pyemd.shape == native.shape
    np.testing.assert_allclose(native, pyemd, rtol=0, atol=1e-9 * np.abs(pyemd).max())


@pytest.mark.parametrize("method", ["EMD", "EEMD", "CEEMD", "CEEMDAN", "ICEEMDAN"])
@pytest.mark.parametrize("engine", ["pyemd", "native"])
def test_the_options_change_the_sifting(method, engine):
    extra = {} if method == "EMD" else {"NE": 4}
    default = run(method, extra, engine)
    assert not np.array_equal(run(method, {**extra, "FIXE": 1, "spline_kind": "linear"}, engine), default)
    same = {**extra, "spline_kind": "cubic", "extrema_detection": "simple", "nbsym": 2, "std_thr": 0.2}
    np.testing.assert_array_equal(run(method, same, engine), default)  # PyEMD's defaults change nothing


# A call that leaves a key out sifts with PyEMD's own default for it, key by
# key, on the native engine too (whose plan starts from the defaults rather
# than reading them): the key at PyEMD's default gives the same bits, and each
# key is felt (another value changes the rows). The energy-ratio test passes
# first on this signal unless it is made strict.
FELT = {**VALUES, "std_thr": 10, "svar_thr": 10, "total_power_thr": 100, "range_thr": 1}
STRICT = {"energy_ratio_thr": 1e-9}


@pytest.mark.parametrize("method, key, extra", [
    *(("EMD", key, STRICT if key in ("std_thr", "svar_thr") else {}) for key in VALUES),
    ("EEMD", "noise_kind", {"NE": 4}),
])
def test_a_key_left_out_is_pyemds_default(method, key, extra):
    decomposer, other = (F.EMD(), FELT[key]) if method == "EMD" else (F.EEMD(), "uniform")
    left_out = run(method, extra, "native")
    np.testing.assert_array_equal(run(method, {**extra, key: getattr(decomposer, key)}, "native"), left_out)
    assert not np.array_equal(run(method, {**extra, key: other}, "native"), left_out)


@pytest.mark.parametrize("method", ["EEMD", "CEEMD", "CEEMDAN"])
@pytest.mark.parametrize("engine", ["pyemd", "native"])
def test_the_ensembles_draw_uniform_noise(method, engine):
    options = {"NE": 4}
    assert not np.array_equal(run(method, {**options, "noise_kind": "uniform"}, engine), run(method, options, engine))


def test_a_batch_reads_them_as_ksifta_does():
    signals = [x(seed=s) for s in range(3)]
    options = {"spline_kind": "pchip", "FIXE_H": 2, "engine": "native"}
    batch = F.kSiftaMany(signals, 1000, "EMD", options)
    for signal, (imf, _, _) in zip(signals, batch, strict=True):
        np.testing.assert_array_equal(imf, F.kSifta(signal, 1000, "EMD", options)[0])


@pytest.mark.parametrize("key, value, error, need", [
    ("spline_kind", "bicubic", ValueError,
     ("'cubic'、'akima'、'cubic_hermite'、'pchip'、'slinear'、'quadratic' 或 'linear'",
      "'cubic', 'akima', 'cubic_hermite', 'pchip', 'slinear', 'quadratic' or 'linear'")),
    ("extrema_detection", 1, TypeError, ("'simple' 或 'parabol'", "'simple' or 'parabol'")),
    ("FIXE", -1, ValueError, ("不小于 0 的整数", "an integer of at least 0")),
    ("nbsym", 0, ValueError, ("不小于 1 的整数", "an integer of at least 1")),
    ("std_thr", "0.2", TypeError, ("不小于 0 的实数", "a real number of at least 0")),
    ("noise_kind", "pink", ValueError, ("'normal' 或 'uniform'", "'normal' or 'uniform'")),
])
@pytest.mark.parametrize("engine", ["pyemd", "native"])
def test_bad_values_are_refused_before_any_work(key, value, error, need, engine):
    with pytest.raises(error) as raised:
        F.eemd(x(), {"NE": 2, "Nstd": 0.2, key: value, "engine": engine})
    shown = f"{value!r} ({type(value).__name__})"
    assert str(raised.value) == (f"eemd: 选项 {key} 应为{need[0]}，实际为 {shown}\n"
                                 f"eemd: option {key} must be {need[1]}, got {shown}")


def test_spline_kind_is_read_in_any_case_as_pyemd_reads_it():
    np.testing.assert_array_equal(run("EMD", {"spline_kind": "PCHIP"}, "native"), run("EMD", {"spline_kind": "pchip"},
                                                                                        "native"))
