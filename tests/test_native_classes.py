"""NativeEMD, NativeEEMD and NativeCEEMDAN drop in where PyEMD's classes are
used: the same calls, attributes and errors, and the same results."""
import inspect

import numpy as np
import pytest
from PyEMD import CEEMDAN, EEMD, EMD

import funSifta as F
from conftest import tones

M = 300


def chirp(m=M):
    t = np.linspace(0.0, 1.0, m)
    return np.sin(2 * np.pi * (5 + 40 * t) * t) + 0.3 * t


def noise(m=M, seed=3):
    return np.random.default_rng(seed).standard_normal(m)


def step(m=M):
    return np.r_[np.zeros(m // 2), np.ones(m - m // 2)] + 0.05 * np.sin(np.arange(m))


SIGNALS = {"tones": tones(M), "chirp": chirp(), "noise": noise(), "step": step(), "ints": np.arange(M) % 7}


# PyEMD's stop test divides by the new IMF, which the integer signals make zero
# at some samples; the native engine's test does not divide there.
PYEMD_DIVIDES_BY_ZERO = pytest.mark.filterwarnings("ignore:divide by zero encountered in divide:RuntimeWarning")


def close(native, pyemd, signal=None):
    """Same rows, to 1e-12 of PyEMD's largest value (or the signal's, for a
    residue that is rounding alone)."""
    assert native.shape == pyemd.shape
    scale = max(np.abs(pyemd).max(initial=0), np.abs(signal).max(initial=0) if signal is not None else 0, 1e-300)
    assert np.abs(native - pyemd).max() <= 1e-12 * scale


@pytest.mark.parametrize("kwargs, call", [
    ({}, {}),
    ({}, {"max_imf": 2}),
    ({"FIXE": 3}, {}),
    ({"FIXE_H": 2}, {}),
    ({"MAX_ITERATION": 4}, {}),
    ({"std_thr": 0.05, "svar_thr": 1e-4, "energy_ratio_thr": 0.05}, {}),
    ({"range_thr": 0.1, "total_power_thr": 1.0}, {"max_imf": 3.0}),
    ({"nbsym": 2, "spline_kind": "cubic"}, {"T": np.linspace(0, 1, M)}),
], ids=["default", "max_imf", "FIXE", "FIXE_H", "MAX_ITERATION", "thresholds", "end-tests", "T"])
@pytest.mark.parametrize("name", SIGNALS)
@PYEMD_DIVIDES_BY_ZERO
def test_emd_matches_pyemd(name, kwargs, call):
    S = SIGNALS[name]
    pyemd, native = EMD(**kwargs), F.NativeEMD(**kwargs)
    close(native(S, **call), pyemd(S, **call))
    for mine, theirs in zip(native.get_imfs_and_residue(), pyemd.get_imfs_and_residue(), strict=True):
        close(mine, theirs, S)
    for mine, theirs in zip(native.get_imfs_and_trend(), pyemd.get_imfs_and_trend(), strict=True):
        close(mine, theirs, S)


def slow_waves(m, seed=5):
    """A ramp under three slow sines: modes of a few extrema."""
    t = np.linspace(0.0, 1.0, m)
    rng = np.random.default_rng(seed)
    ramp = rng.uniform(-3, 3) * t
    return ramp + sum(rng.uniform(0, 1) / (k + 1) * np.sin(2 * np.pi * rng.uniform(0.3, 2.5) * t + rng.uniform(0, 6))
                      for k in range(3))


@pytest.mark.parametrize("kwargs, call", [
    ({"FIXE": 2}, {"max_imf": 1}),
    ({"FIXE": 3}, {}),
    ({"FIXE": 10, "MAX_ITERATION": 2}, {}),
    ({"FIXE_H": 2}, {"max_imf": 2}),
], ids=["FIXE-max_imf", "FIXE", "MAX_ITERATION", "FIXE_H"])
@pytest.mark.parametrize("name", ["slow waves", "tones"])
def test_a_record_longer_than_the_envelopes_window_under_the_fixed_rules_matches_pyemd(name, kwargs, call):
    """Past 8,192 samples a fixed rule's sift over envelopes of few knots
    finds the next sift's extrema as it writes the mode; a mode still ends
    on the count of the extrema its last sift started from (the first signal
    leaves 2 after its last sift, from 3)."""
    S = slow_waves(9000) if name == "slow waves" else tones(9000)
    close(F.NativeEMD(**kwargs)(S, **call), EMD(**kwargs)(S, **call))


@pytest.mark.parametrize("kwargs, call", [
    ({"spline_kind": kind}, {}) for kind in ("akima", "cubic_hermite", "pchip", "slinear", "quadratic", "linear")
] + [
    ({"extrema_detection": "parabol"}, {}),
    ({"extrema_detection": "parabol", "spline_kind": "AKIMA"}, {}),
    ({"extrema_detection": "parabol"}, {"T": np.linspace(0, 1, M) ** 1.5}),
    ({"extrema_detection": "parabol", "FIXE_H": 2, "spline_kind": "pchip"}, {"max_imf": 3}),
], ids=lambda v: "-".join(f"{k}={v[k]}" for k in v if k != "T") + ("-T" if "T" in v else "") if v else "")
@pytest.mark.parametrize("name", ["tones", "noise", "step", "ints"])
@PYEMD_DIVIDES_BY_ZERO
def test_every_spline_kind_and_extrema_detection_matches_pyemd(name, kwargs, call):
    S = SIGNALS[name]
    close(F.NativeEMD(**kwargs)(S, **call), EMD(**kwargs)(S, **call))


@pytest.mark.parametrize("cls", [F.NativeEEMD, F.NativeCEEMDAN])
def test_uniform_noise_is_its_own_draw_and_repeats_after_seeding(cls, signal):
    S = signal[:200]
    runs = {}
    for kind in ("uniform", "normal"):
        np.random.seed(4)
        decomposer = cls(trials=2, noise_kind=kind, parallel=False)
        runs[kind] = decomposer(S)
    assert runs["uniform"].shape[1] == len(S)
    assert not np.array_equal(runs["uniform"][0], runs["normal"][0])
    np.random.seed(4)
    again = cls(trials=2, noise_kind="uniform", parallel=False)(S)
    np.testing.assert_array_equal(again, runs["uniform"])


def test_emd_options_read_at_each_run(signal):
    """An option set after construction counts, as it does with PyEMD."""
    native = F.NativeEMD()
    native.FIXE = 2
    native.MAX_ITERATION = 50
    close(native.emd(signal), EMD(FIXE=2, MAX_ITERATION=50).emd(signal))


def test_emd_attributes_as_pyemd_sets_them():
    native, pyemd = F.NativeEMD(std_thr=0.1, FIXE=2.0), EMD(std_thr=0.1, FIXE=2.0)
    for name in ("energy_ratio_thr", "std_thr", "svar_thr", "total_power_thr", "range_thr", "nbsym",
                 "scale_factor", "spline_kind", "extrema_detection", "FIXE", "FIXE_H", "MAX_ITERATION",
                 "imfs", "residue"):
        mine, theirs = getattr(native, name), getattr(pyemd, name)
        assert (mine, type(mine)) == (theirs, type(theirs)), name


def made_again(cls):
    decomposer = cls(FIXE=2)
    decomposer.mine = 1
    decomposer.__init__()
    return decomposer, None


def dict_taken_first(cls):
    decomposer = cls.__new__(cls)
    taken = vars(decomposer)
    decomposer.__init__()
    return decomposer, taken


def own_attribute_first(cls):
    class Own(cls):
        def __init__(self):
            self.mine = 1
            super().__init__()
    return Own(), None


@pytest.mark.parametrize("make", [lambda cls: (cls(), None), made_again, dict_taken_first, own_attribute_first],
                         ids=["no arguments", "made again", "dict taken first", "own attribute first"])
def test_construction_leaves_the_attributes_pyemd_leaves_in_its_order(make):
    (native, taken), (pyemd, _) = make(F.NativeEMD), make(EMD)
    assert list(vars(native).items()) == list(vars(pyemd).items())
    assert taken is None or taken is vars(native)


def with_fixe_one(cls):
    cls.FIXE = property(lambda self: 1)


def with_fixe_taken_off(cls):
    with_fixe_one(cls)
    del cls.FIXE


@pytest.mark.parametrize("change, expected", [
    (lambda cls, emd: with_fixe_one(cls), {"FIXE": 1}),
    (lambda cls, emd: with_fixe_taken_off(cls), {}),
    (lambda cls, emd: setattr(cls, "FIXE", 1), {}),  # behind the instance's own
    (lambda cls, emd: setattr(emd, "FIXE", 1), {"FIXE": 1}),
    (lambda cls, emd: setattr(emd, "__dict__", vars(F.NativeEMD(FIXE=1)).copy()), {"FIXE": 1}),
    (lambda cls, emd: setattr(emd, "__class__", type("Other", (F.NativeEMD,), {"FIXE": property(lambda self: 1)})),
     {"FIXE": 1}),
], ids=["property put on the class", "property taken off", "class attribute", "instance attribute",
        "dict replaced", "class replaced"])
def test_an_option_reads_as_getattr_reads_it_after_any_change(signal, change, expected):
    """Between two runs: the class, the instance, its dict or its class changed."""
    cls = type("Sub", (F.NativeEMD,), {})
    native = cls()
    native(signal)
    change(cls, native)
    close(native(signal), EMD(**expected)(signal))


def test_properties_over_options_and_results_are_called_as_pyemd_calls_them(signal):
    def logged(name):
        def put(self, value):
            self.log.append((name, type(value).__name__))
            self.__dict__["_" + name] = value
        return property(lambda self: self.__dict__["_" + name], put)

    runs = []
    for base in (F.NativeEMD, EMD):
        cls = type("Logged", (base,), {"log": [], "FIXE": logged("FIXE"), "residue": logged("residue")})
        decomposer = cls(FIXE=2)
        runs.append((decomposer(signal), decomposer.log, decomposer.get_imfs_and_residue()[1]))
    (native, native_log, native_residue), (pyemd, pyemd_log, pyemd_residue) = runs
    close(native, pyemd)
    np.testing.assert_array_equal(native_residue, pyemd_residue)
    assert native_log == pyemd_log == [("FIXE", "int"), ("residue", "NoneType"), ("residue", "ndarray")]


def test_a_deleted_option_is_an_attribute_error(signal):
    native = F.NativeEMD()
    native(signal)
    del native.FIXE
    with pytest.raises(AttributeError, match="^'funSifta.NativeEMD' object has no attribute 'FIXE'$"):
        native(signal)


def address(a):
    return a.__array_interface__["data"][0]


@pytest.mark.parametrize("S", [tones(M), np.sin(2 * np.pi * np.arange(400) / 40)],
                         ids=["residue a row", "residue all but zero"])
def test_emd_rows_modes_and_residue_are_one_array(S):
    native = F.NativeEMD()
    rows = native(S)
    imfs, residue = native.get_imfs_and_residue()
    assert rows.shape == EMD()(S).shape and rows is not imfs and rows.flags.writeable
    # One block of memory: the modes, then the residue, which the rows hold when it is a row.
    assert address(rows) == address(imfs) and address(residue) == address(imfs) + imfs.nbytes
    np.testing.assert_array_equal(rows, np.vstack([imfs, residue])[:len(rows)])
    kept = rows.copy()
    native(noise(len(S)))  # the next run has memory of its own
    np.testing.assert_array_equal(rows, kept)


@pytest.mark.parametrize("make, pyemd", [
    (lambda: F.NativeEEMD(trials=4, noise_width=0.0), lambda: EEMD(trials=4, noise_width=0.0, parallel=False)),
    (lambda: F.NativeEEMD(trials=3, noise_width=0.0, separate_trends=True),
     lambda: EEMD(trials=3, noise_width=0.0, parallel=False, separate_trends=True)),
    (lambda: F.NativeEEMD(trials=2, noise_width=0.0, FIXE=2), lambda: EEMD(trials=2, noise_width=0.0, parallel=False, FIXE=2)),
    (lambda: F.NativeCEEMDAN(trials=3, epsilon=0.0), lambda: CEEMDAN(trials=3, epsilon=0.0, parallel=False)),
    (lambda: F.NativeCEEMDAN(trials=2, epsilon=0.0, range_thr=0.1),
     lambda: CEEMDAN(trials=2, epsilon=0.0, parallel=False, range_thr=0.1)),
], ids=["EEMD", "EEMD-separate-trends", "EEMD-inner-options", "CEEMDAN", "CEEMDAN-thresholds"])
def test_ensembles_match_pyemd_without_noise(signal, make, pyemd):
    """With the noise scaled to nothing every trial sifts the signal itself,
    so the ensembles' averaging, trends and stages must come out as PyEMD's."""
    native, theirs = make(), pyemd()
    close(native(signal), theirs(signal))
    for mine, expected in zip(native.get_imfs_and_residue(), theirs.get_imfs_and_residue(), strict=True):
        close(mine, expected, signal)


def test_eemd_keeps_every_trial_as_pyemd_does(signal):
    native, pyemd = F.NativeEEMD(trials=3, noise_width=0.0), EEMD(trials=3, noise_width=0.0, parallel=False)
    native.eemd(signal)
    pyemd.eemd(signal)
    assert native.ensemble_count() == pyemd.ensemble_count()
    assert list(native.all_imfs) == list(pyemd.all_imfs)
    for k in pyemd.all_imfs:
        close(native.all_imfs[k], pyemd.all_imfs[k])


@pytest.mark.parametrize("cls", [F.NativeEEMD, F.NativeCEEMDAN])
def test_ensemble_noise_repeats_from_its_seed(signal, cls):
    def run(**kwargs):
        return cls(trials=4, **kwargs)(signal)

    np.random.seed(5)
    first = run()
    np.random.seed(5)
    assert np.array_equal(run(), first)  # from numpy's global generator
    np.random.seed(6)
    assert not np.array_equal(run(), first)

    seeded = cls(trials=4)
    seeded.noise_seed(11)
    again = cls(trials=4)
    again.noise_seed(11)
    assert np.array_equal(seeded(signal), again(signal))  # from its own generator
    assert not np.array_equal(seeded(signal), again.noise_seed(12) or again(signal))


@pytest.mark.parametrize("cls", [F.NativeEEMD, F.NativeCEEMDAN])
def test_a_subclass_seeding_itself_works_as_with_pyemd(signal, cls):
    class Seeded(cls):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self.noise_seed(0)

    assert np.array_equal(Seeded(trials=3)(signal), Seeded(trials=3)(signal))


@pytest.mark.parametrize("cls, method", [(F.NativeEMD, "emd"), (F.NativeEEMD, "eemd"), (F.NativeCEEMDAN, "ceemdan")])
def test_call_goes_through_the_method_and_signatures_show(signal, cls, method):
    class Logged(cls):
        calls = []

        def __getattribute__(self, name):
            if name == method:
                Logged.calls.append(name)
            return super().__getattribute__(name)

    Logged()(signal[:64], max_imf=1)
    assert Logged.calls == [method]
    shown = "(S, T=None, max_imf=-1)" if cls is F.NativeEMD else "(S, T=None, max_imf=-1, progress=False)"
    for bound in (getattr(cls(), method), cls().__call__, cls()):
        assert str(inspect.signature(bound)) == shown
    for doc in (getattr(cls, method).__doc__, cls.__call__.__doc__):
        assert any("\u4e00" <= c <= "\u9fff" for c in doc) and "The same as" in cls.__call__.__doc__


@pytest.mark.parametrize("cls, method", [(F.NativeEMD, "emd"), (F.NativeEEMD, "eemd"), (F.NativeCEEMDAN, "ceemdan")])
def test_call_reaches_a_method_set_on_the_instance(cls, method):
    decomposer = cls()
    setattr(decomposer, method, lambda *args, **kwargs: ("set on the instance", args[:3]))
    assert decomposer("S", "T", 2) == ("set on the instance", ("S", "T", 2))


@pytest.mark.parametrize("call, error, message", [
    (lambda: F.NativeEMD(spline_kind="bicubic").emd(np.sin(np.arange(50.0))), ValueError,
     "No such interpolation method!"),
    (lambda: F.NativeEMD(extrema_detection="peaks"), ValueError,
     "Incorrect extrema detection type. Please try: 'simple' or 'parabol'."),
    (lambda: F.NativeEEMD(noise_kind="bernoulli")(np.sin(np.arange(50.0))), ValueError,
     "Unsupported noise kind. Please assigned `noise_kind` to be one of these: ['normal', 'uniform']"),
    (lambda: F.NativeEMD(extrema_detection="parabol").emd(np.sin(np.arange(8.0)), np.r_[0, 0, 1:7]), AssertionError,
     "All time domain values needs to be unique"),
    (lambda: F.NativeEMD(1, 2, 3), TypeError, "NativeEMD() takes at most 2 positional arguments (3 given)"),
    (lambda: F.NativeEEMD(5, trials=3), TypeError, "NativeEEMD() got multiple values for keyword argument 'trials'"),
    (lambda: F.NativeEMD()(), TypeError, "__call__() takes at least 1 positional argument (0 given)"),
    (lambda: F.NativeCEEMDAN().ceemdan(np.ones(8), None, -1, False, 5), TypeError,
     "ceemdan() takes at most 4 positional arguments (5 given)"),
    (lambda: F.NativeEEMD().eemd(np.ones(8), spam=1), TypeError, "eemd() got an unexpected keyword argument 'spam'"),
    (lambda: F.NativeEMD().emd(np.zeros(0)), IndexError, "index -1 is out of bounds for axis 0 with size 0"),
    (lambda: F.NativeEMD().emd(np.ones(1)), ValueError,
     "zero-size array to reduction operation minimum which has no identity"),
    (lambda: F.NativeEMD().emd(np.ones(8), np.ones(7)), ValueError,
     "Time series have different sizes: len(S) -> 8 != 7 <- len(T)"),
    (lambda: F.NativeEMD().emd(np.ones((2, 8))), ValueError, "Position or time array should be the same size as signal."),
    (lambda: F.NativeEMD().emd(np.ones(8) * 1j), TypeError,
     "a signal of real numbers is needed, got an array of dtype complex128"),
    (lambda: F.NativeEMD().get_imfs_and_residue(), ValueError, "No IMF found. Please, run EMD method or its variant first."),
    (lambda: F.NativeEEMD().get_imfs_and_residue(), ValueError, "No IMF found. Please, run EMD method or its variant first."),
    (lambda: F.NativeEEMD(workers=0)(np.sin(np.arange(50.0))), ValueError,
     "eemd: 参数 workers 应在 1 到 1024 之间，实际为 0 (int)\neemd: argument workers must be from 1 to 1024, got 0 (int)"),
    (lambda: F.NativeCEEMDAN(workers=2.0)(np.sin(np.arange(50.0))), TypeError,
     "ceemdan: 参数 workers 应为整数或 None，实际为 2.0 (float)\nceemdan: argument workers must be an integer or None, "
     "got 2.0 (float)"),
], ids=lambda v: v if isinstance(v, str) and len(v) < 30 else None)
def test_errors(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message


@PYEMD_DIVIDES_BY_ZERO
@pytest.mark.parametrize("S", [np.arange(40) % 5, list(np.sin(np.arange(40.0)))], ids=["int", "list"])
def test_other_real_inputs_are_computed_in_float64(S):
    rows = F.NativeEMD()(S)
    assert rows.dtype == np.float64
    close(rows, EMD()(np.asarray(S, dtype=np.float64)))


# (PyEMD's float32 parabol mirroring falls short of the ends on noise, and
# it raises there. Its parabola vertices divide by a zero scale where three
# float32 samples lie on a line, and then take 0 / 0 for its place.)
@PYEMD_DIVIDES_BY_ZERO
@pytest.mark.filterwarnings("ignore:invalid value encountered in divide:RuntimeWarning")
@pytest.mark.parametrize("name, kwargs", [
    (name, kwargs) for name in ("tones", "noise", "chirp")
    for kwargs in ({}, {"spline_kind": "linear"}, {"spline_kind": "cubic_hermite"}, {"spline_kind": "slinear"})
] + [("tones", {"extrema_detection": "parabol"}), ("chirp", {"extrema_detection": "parabol"})])
def test_float32_signals_are_sifted_in_float32_as_pyemd_sifts_them(name, kwargs):
    S = SIGNALS[name].astype(np.float32)
    pyemd, native = EMD(**kwargs), F.NativeEMD(**kwargs)
    theirs, mine = pyemd(S), native(S)
    assert mine.dtype == np.float64 and native.DTYPE == np.float32
    assert mine.shape == theirs.shape
    assert np.abs(mine - theirs).max() <= 1e-5 * np.abs(theirs).max()
    # Every mode is a float32 array widened, as PyEMD's are.
    np.testing.assert_array_equal(native.imfs, native.imfs.astype(np.float32))
    assert not np.array_equal(mine, native(S.astype(np.float64)))


from hypothesis import assume, given, settings  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

SHAPES = {
    "noise": lambda rng, m: rng.standard_normal(m),
    "walk": lambda rng, m: np.cumsum(rng.standard_normal(m)),
    "tone": lambda rng, m: np.sin(np.arange(m) * rng.uniform(0.01, 1.0)) + 0.1 * rng.standard_normal(m),
    "quantised": lambda rng, m: np.round(3 * rng.standard_normal(m)),
    "steps": lambda rng, m: np.repeat(rng.standard_normal(m // 10 + 1), 10)[:m],
}


@settings(max_examples=60, deadline=None)
@given(m=st.integers(0, 5000), amplitude=st.floats(1e-7, 1e6), shape=st.sampled_from(sorted(SHAPES)),
       seed=st.integers(0, 2**32 - 1))
def test_any_finite_signal_decomposes_into_finite_rows_that_add_up(m, amplitude, shape, seed):
    S = amplitude * SHAPES[shape](np.random.default_rng(seed), m)
    native = F.NativeEMD()
    if m < 2:
        with pytest.raises(IndexError if m == 0 else ValueError):
            native(S)
        return
    rows = native(S)
    assert rows.shape[1] == m and np.isfinite(rows).all()
    # The residue row is dropped when numpy calls it close to zero, as PyEMD drops it.
    imfs, residue = native.get_imfs_and_residue()
    assert np.abs(imfs.sum(axis=0) + residue - S).max() <= 1e-12 * np.abs(S).max()
    assert np.allclose(rows.sum(axis=0), S)


@settings(max_examples=30, deadline=None)
@given(m=st.integers(2, 2000), amplitude=st.floats(1e-7, 1e6), shape=st.sampled_from(sorted(SHAPES)),
       seed=st.integers(0, 2**32 - 1), method=st.sampled_from(["CEEMDAN", "ICEEMDAN"]))
def test_any_finite_signal_gives_finite_ensemble_rows_that_add_up(m, amplitude, shape, seed, method):
    S = amplitude * SHAPES[shape](np.random.default_rng(seed), m)
    assume(np.ptp(S) > 0)  # a flat signal has no scale to normalise by
    np.random.seed(seed)
    imf, _, reconError = F.kSifta(S, 1000, method, {"NE": 2, "engine": "native"})
    assert imf.shape[1] == m and np.isfinite(imf).all()
    assert np.abs(reconError).max() <= 1e-9 * max(np.abs(S).max(), 1e-300)


@pytest.mark.parametrize("native, pyemd", [(F.NativeEEMD, EEMD), (F.NativeCEEMDAN, CEEMDAN)])
def test_another_ext_emd_is_called_per_trial_as_pyemd_does(native, pyemd, signal):
    S = signal[:200]
    theirs = pyemd(trials=4, ext_EMD=EMD(spline_kind="akima"), parallel=False)
    mine = native(trials=4, ext_EMD=EMD(spline_kind="akima"))
    theirs.noise_seed(3)
    mine.noise_seed(3)
    np.testing.assert_array_equal(mine(S), theirs(S))
    np.testing.assert_array_equal(mine.get_imfs_and_residue()[1], theirs.get_imfs_and_residue()[1])


def test_eemd_ensemble_statistics_and_noise(signal):
    eemd = F.NativeEEMD(trials=5)
    rows = eemd(signal[:200])
    np.testing.assert_array_equal(eemd.ensemble_mean(), rows)
    stacks = list(eemd.all_imfs.values())
    np.testing.assert_array_equal(eemd.ensemble_std(), np.array([s.std(axis=0) for s in stacks]))
    for kind, low, high in (("normal", -np.inf, np.inf), ("uniform", -0.5, 0.5)):
        eemd.noise_kind = kind
        eemd.noise_seed(8)
        drawn = eemd.generate_noise(1.0, (3, 400))
        theirs = EEMD(noise_kind=kind)
        theirs.noise_seed(8)
        np.testing.assert_array_equal(drawn, theirs.generate_noise(1.0, (3, 400)))
        assert low <= drawn.min() and drawn.max() <= high


@pytest.mark.parametrize("make", [lambda: F.NativeEMD(spline_kind="pchip", FIXE=2), lambda: F.NativeEEMD(trials=3),
                                  lambda: F.NativeCEEMDAN(trials=3)], ids=["EMD", "EEMD", "CEEMDAN"])
def test_pickled_and_copied_decomposers_run_alike(make, signal):
    import copy
    import pickle

    def run(decomposer):
        if hasattr(decomposer, "noise_seed"):
            decomposer.noise_seed(2)
        return decomposer(signal[:200])

    first = make()
    before = run(first)
    for other in (pickle.loads(pickle.dumps(first)), copy.deepcopy(first), copy.copy(first)):
        assert other.__dict__.keys() == first.__dict__.keys()
        np.testing.assert_array_equal(run(other), before)


@pytest.mark.parametrize("cls, description", [(F.NativeEEMD, "EEMD"), (F.NativeCEEMDAN, "Decomposing noise")])
def test_progress_draws_pyemd_bar_over_the_trials(cls, description, signal, capfd):
    cls(trials=3)(signal[:100])
    assert capfd.readouterr().err == ""
    cls(trials=3)(signal[:100], progress=True)
    drawn = capfd.readouterr().err
    assert f"{description}: 100%" in drawn and "3/3" in drawn
