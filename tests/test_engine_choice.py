"""Which engine a call runs on: the options 'engine' and 'workers', the
native default while the module's collaborators are the set-up's, and the
old path through whatever a caller rebinds."""
import re
import types

import numpy as np
import pytest
from PyEMD import EMD

import funSifta as F
from conftest import LOSSY_BY_DESIGN, METHODS, SMALL_OPTIONS

SIFTING = {"EMD": "emd", "EEMD": "eemd", "CEEMD": "ceemd", "CEEMDAN": "ceemdan", "ICEEMDAN": "iceemdan"}
pytestmark = LOSSY_BY_DESIGN


@pytest.fixture
def pyemd_sifts(monkeypatch):
    """Counts the sifting runs of PyEMD's own EMD class (the object the
    module imported, not rebound)."""
    runs = []
    original = EMD.emd

    def counted(self, *args, **kwargs):
        runs.append(1)
        return original(self, *args, **kwargs)

    monkeypatch.setattr(EMD, "emd", counted)
    return runs


@pytest.mark.parametrize("method", SIFTING)
@pytest.mark.parametrize("engine, sifts_in_pyemd", [(None, False), ("native", False), ("pyemd", True)])
def test_engine_option_picks_the_path(signal, pyemd_sifts, method, engine, sifts_in_pyemd):
    options = dict(SMALL_OPTIONS[method], **({} if engine is None else {"engine": engine}))
    imf, _, reconError = F.kSifta(signal, 1000, method, options)
    assert bool(pyemd_sifts) == sifts_in_pyemd
    assert imf.shape[1] == len(signal) and np.isfinite(imf).all()


@pytest.mark.parametrize("method", SIFTING)
def test_both_engines_agree(signal, method):
    """The same noise from numpy's global generator on both paths where the
    module draws it (ICEEMDAN); EMD has none; the ensembles' trials differ in
    their noise streams, so only their shape and sum are compared."""
    results = []
    for engine in ("native", "pyemd"):
        np.random.seed(2)
        results.append(F.kSifta(signal, 1000, method, dict(SMALL_OPTIONS[method], engine=engine))[0])
    native, pyemd = results
    if method in ("EMD", "ICEEMDAN"):
        assert native.shape == pyemd.shape
        assert np.abs(native - pyemd).max() <= 1e-12 * np.abs(pyemd).max()
    else:
        assert native.shape[1] == pyemd.shape[1]


class Recorder:
    """A stand-in decomposer class: records that it ran; the signal less its
    mean, then the mean (a flat signal is its own single row, so that
    ICEEMDAN's stages end)."""
    runs = []

    def __init__(self, *args, **kwargs):
        self.trials = kwargs.get("trials", 1)

    def noise_seed(self, seed):
        pass

    def __call__(self, S, *args, **kwargs):
        Recorder.runs.append("call")
        if np.ptp(S) < 1e-12:
            rows = S.reshape(1, -1)
        else:
            rows = np.vstack([S - S.mean(), np.full(len(S), S.mean())])
        # As EEMD keeps its trials (every trial alike), mode by mode, the trend last.
        self.all_imfs = {k: np.tile(row, (self.trials, 1)) for k, row in enumerate(rows)}
        return rows

    def emd(self, S, *args, **kwargs):
        Recorder.runs.append("emd")
        return self(S)


@pytest.mark.parametrize("rebound", ["np", "EMD", "EEMD", "CEEMDAN"])
@pytest.mark.parametrize("method, stand_in", [("EMD", "EMD"), ("EEMD", "EEMD"), ("CEEMDAN", "CEEMDAN"),
                                              ("ICEEMDAN", "EMD")])
def test_any_rebinding_routes_the_call_through_the_rebound_names(signal, module_attrs, rebound, method, stand_in):
    Recorder.runs = []
    module_attrs(**{stand_in: Recorder})
    if rebound not in (stand_in, "np"):
        module_attrs(**{rebound: getattr(F, rebound)})  # the same object again is no rebinding
    elif rebound == "np":
        import types
        module_attrs(np=types.SimpleNamespace(**{n: getattr(np, n) for n in dir(np) if not n.startswith("__")}))
    F.kSifta(signal, 1000, method, SMALL_OPTIONS[method])
    assert Recorder.runs  # the stand-in ran


def test_rebinding_EMD_to_NativeEMD_switches_emd_and_iceemdan_func(signal, module_attrs, pyemd_sifts):
    module_attrs(EMD=F.NativeEMD)
    np.random.seed(4)
    modes, _ = F.iceemdan_func(signal, 0.2, 3, 1000)
    assert F.emd(signal, {}).shape[1] == len(signal)
    assert pyemd_sifts == []
    module_attrs(EMD=EMD)
    np.random.seed(4)
    expected, _ = F.iceemdan_func(signal, 0.2, 3, 1000)
    assert modes.shape == expected.shape
    assert np.abs(modes - expected).max() <= 1e-12 * np.abs(expected).max()


def test_native_engine_runs_when_asked_even_with_rebound_names(signal, module_attrs):
    Recorder.runs = []
    module_attrs(EMD=Recorder)
    imf = F.emd(signal, {"engine": "native"})
    assert Recorder.runs == [] and imf.shape[0] > 2


@pytest.mark.parametrize("method", ["EEMD", "CEEMD", "CEEMDAN", "ICEEMDAN"])
def test_native_results_do_not_depend_on_the_thread_count(signal, method):
    results = []
    for workers in (1, 2, None):
        np.random.seed(8)
        results.append(F.kSifta(signal, 1000, method, {"NE": 6, "workers": workers})[0])
    assert all(np.array_equal(r, results[0]) for r in results[1:])


@pytest.mark.parametrize("dtype, options", [
    (np.float64, {}),
    (np.float32, {}),
    (np.float64, {"extrema_detection": "parabol"}),
], ids=["float64", "float32", "parabol"])
def test_a_long_emd_on_several_threads_gives_the_bits_of_one(dtype, options):
    """A record long enough for each sift to be split over the threads."""
    m = 2**19 + 1000
    t = np.arange(m) / 1000
    x = (np.sin(2 * np.pi * 3 * t) + 0.3 * np.random.default_rng(4).standard_normal(m)).astype(dtype)
    results = [F.kSifta(x, 1000, "EMD", {"FIXE": 2, "MaxNumIMFs": 3, "workers": workers, **options})
               for workers in (1, 3, None)]
    for imf, _, error in results[1:]:
        assert np.array_equal(imf, results[0][0]) and np.array_equal(error, results[0][2])


def test_iceemdan_noise_drawn_while_the_pool_sifts_gives_the_bits_of_one_worker(signal):
    """The realisations go to the pool a few at a time as they are drawn:
    the same bits on any number of threads, and the generator left where
    NE draws of randn(m) in a row leave it."""
    NE = 37  # no multiple of a thread count: the last few go to the pool on their own
    np.random.seed(8)
    [np.random.randn(len(signal)) for _ in range(NE)]
    expected_next = np.random.random()
    results = []
    for workers in (1, 3, None):
        np.random.seed(8)
        results.append(F.kSifta(signal, 1000, "ICEEMDAN", {"NE": NE, "workers": workers})[0])
        assert np.random.random() == expected_next
    assert all(np.array_equal(r, results[0]) for r in results[1:])


@pytest.mark.parametrize("bad, english", [
    (lambda m: np.ones(3), "np.random.randn({m}) must return {m} values, got 3"),
    (lambda m: np.full(m, np.inf), "np.random.randn({m}) returned a value that is not finite"),
], ids=["short", "infinite"])
def test_a_bad_realisation_drawn_while_the_pool_sifts_ends_the_call(signal, module_attrs, bad, english):
    """Realisation 30 of 40 is refused with the pool already at work on the
    earlier ones: no further draw, and the next call runs as usual."""
    drawn = []

    def randn(m):
        drawn.append(m)
        return bad(m) if len(drawn) == 30 else np.random.randn(m)

    fake = types.SimpleNamespace(**{k: getattr(np, k) for k in dir(np) if not k.startswith("__")})
    fake.random = types.SimpleNamespace(randn=randn)
    module_attrs(np=fake)
    message = f"^iceemdan: [^\n]*\niceemdan: {re.escape(english.format(m=len(signal)))}$"
    with pytest.raises(ValueError, match=message):
        F.kSifta(signal, 1000, "ICEEMDAN", {"NE": 40, "engine": "native"})
    assert len(drawn) == 30
    module_attrs(np=np)
    results = []
    for workers in (1, None):
        np.random.seed(3)
        results.append(F.kSifta(signal, 1000, "ICEEMDAN", {"NE": 40, "workers": workers})[0])
    assert np.array_equal(results[0], results[1])


@pytest.mark.parametrize("method", ["EEMD", "CEEMD", "CEEMDAN", "ICEEMDAN"])
def test_native_ensembles_repeat_after_np_random_seed(signal, method):
    def run(seed):
        np.random.seed(seed)
        return F.kSifta(signal, 1000, method, SMALL_OPTIONS[method])[0]

    first = run(1)
    assert np.array_equal(run(1), first)
    again = run(2)
    assert again.shape != first.shape or not np.array_equal(again, first)


def test_native_ensembles_take_one_seed_from_the_global_generator(signal):
    np.random.seed(9)
    F.eemd(signal, {"NE": 2, "Nstd": 0.2})
    after_call = np.random.random()
    np.random.seed(9)
    np.random.randint(2 ** 32)
    assert np.random.random() == after_call


ENGINE_ZH = "选项 engine 只能是 'native' 或 'pyemd'，实际为 "
ENGINE_EN = "option engine must be 'native' or 'pyemd', got "
WORKERS_TYPE = ("选项 workers 应为整数或 None，实际为 ", "option workers must be an integer or None, got ")
WORKERS_RANGE = ("选项 workers 应在 1 到 1024 之间，实际为 ", "option workers must be from 1 to 1024, got ")


def two_lines(function, zh, en, shown):
    return f"{function}: {zh}{shown}\n{function}: {en}{shown}"


@pytest.mark.parametrize("call, error, message", [
    (lambda x: F.kSifta(x, 1000, "EMD", {"engine": "fast"}), ValueError,
     two_lines("kSifta", ENGINE_ZH, ENGINE_EN, "'fast' (str)")),
    (lambda x: F.kSifta(x, 1000, "VMD", {"engine": "Native"}), ValueError,
     two_lines("kSifta", ENGINE_ZH, ENGINE_EN, "'Native' (str)")),
    (lambda x: F.emd(x, {"engine": 1}), ValueError, two_lines("emd", ENGINE_ZH, ENGINE_EN, "1 (int)")),
    (lambda x: F.eemd(x, {"NE": 2, "Nstd": 0.2, "engine": b"native"}), ValueError,
     two_lines("eemd", ENGINE_ZH, ENGINE_EN, "b'native' (bytes)")),
    (lambda x: F.iceemdan(x, {"engine": ""}), ValueError, two_lines("iceemdan", ENGINE_ZH, ENGINE_EN, "'' (str)")),
    (lambda x: F.kSifta(x, 1000, "EEMD", {"workers": 0}), ValueError, two_lines("kSifta", *WORKERS_RANGE, "0 (int)")),
    (lambda x: F.ceemd(x, {"NE": 2, "Nstd": 0.2, "workers": 2000}), ValueError,
     two_lines("ceemd", *WORKERS_RANGE, "2000 (int)")),
    (lambda x: F.ceemdan(x, {"NE": 2, "Nstd": 0.2, "workers": 2.0}), TypeError,
     two_lines("ceemdan", *WORKERS_TYPE, "2.0 (float)")),
    (lambda x: F.emd(x, {"workers": True}), TypeError, two_lines("emd", *WORKERS_TYPE, "True (bool)")),
    (lambda x: F.pSifta(x, 1000, "EMD", {"workers": "4"}), TypeError, two_lines("kSifta", *WORKERS_TYPE, "'4' (str)")),
], ids=["kSifta", "kSifta-VMD", "emd", "eemd", "iceemdan", "workers-0", "workers-many", "workers-float",
        "workers-bool", "pSifta"])
def test_bad_engine_options(signal, figures, call, error, message):
    with pytest.raises(error) as raised:
        call(signal)
    assert str(raised.value) == message


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("engine", ["native", "pyemd"])
def test_every_method_accepts_both_engines(signal, method, engine):
    np.random.seed(0)
    imf, _, _ = F.kSifta(signal, 1000, method, dict(SMALL_OPTIONS[method], engine=engine, workers=2))
    assert imf.shape[1] == len(signal)


@pytest.mark.parametrize("method", SIFTING)
@pytest.mark.parametrize("scale", [1e-9, 1.0, 1e9])
def test_a_batch_runs_the_same_native_pipeline_as_kSifta(signal, method, scale):
    """Scaling, flat signals and the complete EEMD mean live in the pipeline
    both share, so a batch's result is kSifta's under the signal's seed."""
    x = scale * signal
    np.random.seed(5)
    (seed,) = np.random.randint(0, 2**32, size=1, dtype=np.uint32).tolist()  # the batch's seed for signal 0
    np.random.seed(seed)
    expected = F.kSifta(x, 1000, method, SMALL_OPTIONS[method])[0]
    np.random.seed(5)
    (got, _, _), = F.kSiftaMany([x], 1000, method, SMALL_OPTIONS[method])
    assert np.array_equal(got, expected)
