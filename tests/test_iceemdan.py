import warnings

import numpy as np
import pytest
from PyEMD import EMD

import funSifta
from conftest import emd_options_of, tones


class CountingEMD(EMD):
    """PyEMD's EMD at MaxIter iterations, counting its sifts (one envelope
    pair each)."""

    def __init__(self, MaxIter):
        super().__init__(MAX_ITERATION=MaxIter)
        self.sifts = 0

    def extract_max_min_spline(self, T, S):
        self.sifts += 1
        return super().extract_max_min_spline(T, S)


def reference(x, Nstd, NR, MaxIter, SNRFlag=1):
    """The decomposition written out in plain numpy, step by step."""
    def EMD():
        return CountingEMD(MaxIter)

    def local_mean(i, stage, s, row):
        emd = EMD()
        rows = emd.emd(s, max_imf=1)
        if stage < iter.shape[1]:
            iter[i, stage] = emd.sifts
        return rows[row]

    x = x.flatten()
    desvio_x = np.std(x)
    x = x / desvio_x
    m = len(x)
    modes = np.zeros((1, m))
    aux = np.zeros(m)
    iter = np.zeros((NR, int(np.log2(m) + 5)))
    white_noise = [np.random.randn(m) for i in range(NR)]
    modes_white_noise = [EMD().emd(white_noise[i], max_imf=10) for i in range(NR)]
    for i in range(NR):
        xi = x + Nstd * modes_white_noise[i][0] / np.std(modes_white_noise[i][0])
        temp = local_mean(i, 0, xi, 0)
        aux = aux + (xi - temp) / NR
    modes[0] = x - aux
    medias = aux.reshape(1, -1)
    k = 0
    aux = np.zeros(m)
    es_imf = len(EMD().emd(medias[-1], max_imf=1))
    while es_imf > 1:
        for i in range(NR):
            if len(modes_white_noise[i]) >= k + 2:
                noise = modes_white_noise[i][k + 1]
                if SNRFlag == 2:
                    noise = noise / np.std(noise)
                noise = Nstd * noise
                temp = local_mean(i, k + 1, medias[-1] + np.std(medias[-1]) * noise, -1)
            else:
                temp = local_mean(i, k + 1, medias[-1], -1)
            aux = aux + temp / NR
        modes = np.vstack((modes, medias[-1] - aux))
        medias = np.vstack((medias, aux.reshape(1, -1)))
        aux = np.zeros(m)
        k = k + 1
        es_imf = len(EMD().emd(medias[-1], max_imf=1))
    modes = np.vstack((modes, medias[-1].reshape(1, -1)))
    return modes * desvio_x, iter


def seeded(f, *args, seed=7):
    np.random.seed(seed)
    return f(*args)


class MeanEMD:
    """A fast stand-in sifting: the first mode is the signal minus its mean;
    a signal constant up to rounding has no mode and comes back as its own
    single row."""

    def emd(self, s, max_imf):
        if np.ptp(s) < 1e-12:
            return s.reshape(1, -1)
        mean = np.full(len(s), s.mean())
        return np.vstack((s - mean, mean))


@pytest.mark.parametrize("shape, Nstd, NR, MaxIter, SNRFlag", [
    ((400,), 0.2, 4, 1000, 1),
    ((4, 100), 0.3, 6, 1000, 2),
    ((300,), 0.2, 8, 1000, 1),
    ((300,), 0.2, 3, 3, 1),
    ((300,), 0.2, 3, 1, 2),
])
def test_matches_the_plain_numpy_steps_bit_for_bit(shape, Nstd, NR, MaxIter, SNRFlag):
    x = tones(int(np.prod(shape))).reshape(shape)
    modes, iter = seeded(funSifta.iceemdan_func, x, Nstd, NR, MaxIter, SNRFlag)
    expected_modes, expected_iter = seeded(reference, x, Nstd, NR, MaxIter, SNRFlag)
    assert np.array_equal(modes, expected_modes)
    assert np.array_equal(iter, expected_iter)


def test_iter_counts_the_sifts_of_every_stage_run(signal):
    modes, iter = seeded(funSifta.iceemdan_func, signal, 0.2, 4, 1000)
    stages = len(modes) - 1  # the last row is the residue
    assert (iter[:, :stages] >= 1).all() and not iter[:, stages:].any()
    _, bounded = seeded(funSifta.iceemdan_func, signal, 0.2, 4, 3)
    assert bounded.max() <= 2 < iter.max()


@pytest.mark.parametrize("x", [
    tones(400),
    tones(400).reshape(8, 50),
    np.random.default_rng(1).standard_normal(300),
    np.r_[np.zeros(150), np.ones(150)] + 0.01 * np.arange(300),
], ids=["tones", "2-D", "noise", "step"])
def test_rows_add_up_to_the_flattened_input(x):
    modes, _ = seeded(funSifta.iceemdan_func, x, 0.2, 4, 1000)
    assert modes.ndim == 2 and modes.shape[0] >= 2 and modes.shape[1] == x.size
    np.testing.assert_allclose(modes.sum(axis=0), x.flatten(), rtol=0, atol=1e-12)


def test_a_single_row_stage_test_gives_two_rows(module_attrs, signal):
    module_attrs(EMD=MeanEMD)
    modes, _ = seeded(funSifta.iceemdan_func, signal, 0.2, 4, 1000)
    assert modes.shape == (2, len(signal))
    assert np.ptp(modes[1]) < 1e-12
    np.testing.assert_allclose(modes.sum(axis=0), signal, rtol=0, atol=1e-12)


@pytest.mark.parametrize("shape, columns", [((4, 250), 14), ((1024,), 15), ((1,), 5)])
def test_iter_has_a_row_per_realisation_and_a_column_per_possible_stage(module_attrs, shape, columns):
    module_attrs(EMD=MeanEMD)
    x = tones(int(np.prod(shape))).reshape(shape)
    modes, iter = funSifta.iceemdan_func(x, 0.2, 3, 1000)
    assert modes.shape[1] == x.size
    assert iter.shape == (3, columns) and iter.dtype == np.float64 and not iter.any()


@pytest.mark.parametrize("SNRFlag", [0, 3, "2", 1.5])
def test_snrflag_other_than_2_changes_nothing(signal, SNRFlag):
    baseline, _ = seeded(funSifta.iceemdan_func, signal, 0.2, 4, 1000, 1)
    modes, _ = seeded(funSifta.iceemdan_func, signal, 0.2, 4, 1000, SNRFlag)
    assert np.array_equal(modes, baseline)


def test_snrflag_2_acts_only_after_the_first_mode(signal):
    baseline, _ = seeded(funSifta.iceemdan_func, signal, 0.2, 4, 1000, 1)
    modes, _ = seeded(funSifta.iceemdan_func, signal, 0.2, 4, 1000, 2)
    assert np.array_equal(modes[0], baseline[0])
    assert not np.array_equal(modes[1:], baseline[1:])


def test_an_exhausted_realisation_contributes_the_noiseless_local_mean(module_attrs, signal):
    # Every noise decomposition keeps only its first row, so after the first
    # mode each realisation sifts the bare residue; with NR = 2 the mean of two
    # equal local means is that local mean exactly.
    sifted = []

    class FirstRowNoise:
        def emd(self, s, max_imf):
            rows = EMD().emd(s, max_imf=max_imf)
            if max_imf == 10:
                return rows[:1]
            sifted.append(s)
            return rows

    module_attrs(EMD=FirstRowNoise)
    NR = 2
    modes, _ = seeded(funSifta.iceemdan_func, signal, 0.2, NR, 1000)

    residue = sifted[NR]  # the first stage test
    expected = [modes[0]]
    desvio_x = np.std(signal)
    while len(EMD().emd(residue, max_imf=1)) > 1:
        local_mean = EMD().emd(residue, max_imf=1)[-1]
        expected.append((residue - local_mean) * desvio_x)
        residue = local_mean
    expected.append(residue * desvio_x)
    assert len(expected) > 2
    assert np.array_equal(modes, np.vstack(expected))


class RecordingOptions:
    """Options that answer `keys` and `get`, and remember every read by `get`."""

    def __init__(self, **values):
        self.values, self.reads = values, []

    def keys(self):
        return list(self.values)

    def get(self, key, default):
        self.reads.append((key, default))
        return self.values.get(key, default)


def test_iceemdan_reads_three_options_by_get_and_passes_snrflag_1(module_attrs, signal):
    calls = []
    result = object()
    module_attrs(iceemdan_func=lambda *args: calls.append(args) or (result, None))
    options = RecordingOptions(NE=20, other="ignored")

    with pytest.warns(UserWarning, match="'other'"):
        assert funSifta.iceemdan(signal, options) is result
    assert options.reads[:3] == [("Nstd", 0.2), ("NE", 100), ("MaxIter", 1000)]
    assert [key for key, _ in options.reads[3:]] == emd_options_of("ICEEMDAN")
    assert len(calls) == 1
    data, Nstd, NE, MaxIter, SNRFlag = calls[0]
    assert data is signal and (Nstd, NE, MaxIter, SNRFlag) == (0.2, 20, 1000, 1)
    assert type(SNRFlag) is int


def test_iceemdan_returns_the_modes_of_iceemdan_func(signal):
    options = {"NE": 4, "Nstd": 0.3}
    imf = seeded(funSifta.iceemdan, signal, options)
    modes, _ = seeded(funSifta.iceemdan_func, signal, 0.3, 4, 1000, 1)
    assert np.array_equal(imf, modes)
    assert options == {"NE": 4, "Nstd": 0.3}


@pytest.mark.parametrize("returned, message", [
    ((1, 2, 3), "too many values to unpack (expected 2)"),
    ([1], "need more than 1 value to unpack"),
    ((), "need more than 0 values to unpack"),
    (iter([1, 2, 3]), "too many values to unpack (expected 2)"),
    (iter([1]), "need more than 1 value to unpack"),
])
def test_iceemdan_unpacks_exactly_two_values(module_attrs, returned, message):
    module_attrs(iceemdan_func=lambda *args: returned)
    with pytest.raises(ValueError) as raised:
        funSifta.iceemdan(np.ones(4), {})
    assert str(raised.value) == message


def test_iceemdan_accepts_a_result_iterated_into_two(module_attrs):
    module_attrs(iceemdan_func=lambda *args: iter(["imf", "iter"]))
    assert funSifta.iceemdan(np.ones(4), {}) == "imf"


@pytest.mark.parametrize("f, args, kwargs, message", [
    ("iceemdan_func", (1, 2, 3, 4, 5, 6), {}, "iceemdan_func() takes at most 5 positional arguments (6 given)"),
    ("iceemdan_func", (1, 2, 3), {}, "iceemdan_func() takes at least 4 positional arguments (3 given)"),
    ("iceemdan_func", (), {"Nstd": 1, "NR": 2, "MaxIter": 3}, "iceemdan_func() takes at least 4 positional arguments (0 given)"),
    ("iceemdan_func", (1,), {"NR": 2, "MaxIter": 3}, "iceemdan_func() takes at least 4 positional arguments (1 given)"),
    ("iceemdan_func", (), {"x": 1, "Nstd": 2, "MaxIter": 3}, "iceemdan_func() takes at least 4 positional arguments (2 given)"),
    ("iceemdan_func", (1, 2, 3), {"SNRFlag": 2}, "iceemdan_func() takes at least 4 positional arguments (3 given)"),
    ("iceemdan_func", (1, 2, 3, 4), {"x": 1}, "iceemdan_func() got multiple values for keyword argument 'x'"),
    ("iceemdan_func", (1, 2, 3, 4), {"snrflag": 1}, "iceemdan_func() got an unexpected keyword argument 'snrflag'"),
    ("iceemdan", (), {}, "iceemdan() takes exactly 2 positional arguments (0 given)"),
    ("iceemdan", (1, 2, 3), {}, "iceemdan() takes exactly 2 positional arguments (3 given)"),
    ("iceemdan", (1,), {}, "iceemdan() takes exactly 2 positional arguments (1 given)"),
    ("iceemdan", (), {"data": 1}, "iceemdan() takes exactly 2 positional arguments (1 given)"),
    ("iceemdan", (), {"options": {}}, "iceemdan() takes exactly 2 positional arguments (0 given)"),
    ("iceemdan", (1, 2), {"data": 1}, "iceemdan() got multiple values for keyword argument 'data'"),
    ("iceemdan", (1, 2), {"NE": 1}, "iceemdan() got an unexpected keyword argument 'NE'"),
])
def test_binding_errors(f, args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        getattr(funSifta, f)(*args, **kwargs)
    assert str(raised.value) == message


def test_rebinding_np_and_emd_changes_what_is_called(module_attrs, signal):
    used, runs = [], []

    class RecordingNumpy:
        def __getattr__(self, name):
            used.append(name)
            return getattr(np, name)

    class CountingEMD(MeanEMD):
        def emd(self, s, max_imf):
            assert not hasattr(self, "ran"), "a decomposer was reused"
            self.ran = True
            runs.append(max_imf)
            return super().emd(s, max_imf)

    module_attrs(np=RecordingNumpy(), EMD=CountingEMD)
    modes, _ = funSifta.iceemdan_func(signal, 0.2, 3, 1000)
    assert modes.shape == (2, len(signal))
    assert {"std", "zeros", "log2", "random", "vstack"} <= set(used)
    assert runs == [10] * 3 + [1] * 3 + [1]


@pytest.mark.parametrize("x", [
    np.zeros(40),
    np.full(40, 0.1),  # its standard deviation rounds to about 1e-17, not 0
    np.full((4, 10), -3),
    np.full(40, 1e300),
    np.array([2.5]),
    np.full(40, 1e-300),
], ids=["zeros", "0.1", "int-2-D", "huge", "one-sample", "tiny"])
def test_a_flat_input_is_a_zero_mode_and_the_input(x):
    np.random.seed(3)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        modes, iter = funSifta.iceemdan_func(x, 0.2, 4, 1000)
    after_call = np.random.rand()
    np.random.seed(3)
    np.random.randn(4 * x.size)

    assert modes.dtype == np.float64
    assert np.array_equal(modes, np.vstack((np.zeros(x.size), x.flatten())))
    assert iter.shape == (4, int(np.log2(x.size) + 5)) and not iter.any()
    assert after_call == np.random.rand()  # the noise is still drawn


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@pytest.mark.parametrize("call, error, message", [
    (lambda: funSifta.iceemdan_func(np.array([]), 0.2, 4, 1000), ValueError, None),
    (lambda: funSifta.iceemdan_func(tones(100), 0.2, 4.0, 1000), TypeError, None),
    (lambda: funSifta.iceemdan_func(np.ones(10), 0.2, 4.5, 1000), TypeError, None),
    (lambda: funSifta.iceemdan(tones(100), None), AttributeError, "'NoneType' object has no attribute 'get'"),
], ids=["empty", "float-NR", "float-NR-flat", "no-get"])
def test_failures_pass_through(call, error, message):
    with pytest.raises(error) as raised:
        call()
    if message is not None:
        assert str(raised.value) == message


@pytest.mark.parametrize("missing, call", [
    ("np", lambda: funSifta.iceemdan_func(tones(100), 0.2, 2, 1000)),
    ("EMD", lambda: funSifta.iceemdan_func(tones(100), 0.2, 2, 1000)),
    ("iceemdan_func", lambda: funSifta.iceemdan(tones(100), {})),
])
def test_an_unbound_global_is_a_name_error(module_attrs, missing, call):
    module_attrs.delete(missing)
    with pytest.raises(NameError) as raised:
        call()
    assert str(raised.value) == f"name '{missing}' is not defined"


@pytest.mark.parametrize("call, error, message", [
    (lambda: funSifta.iceemdan_func(np.ones(10), 0.2, 2, None), TypeError,
     "iceemdan_func: 参数 MaxIter 应为不小于 1 的整数，实际为 None (NoneType)\n"
     "iceemdan_func: argument MaxIter must be an integer of at least 1, got None (NoneType)"),
    (lambda: funSifta.iceemdan_func(np.ones(10), 0.2, 2, -7), ValueError,
     "iceemdan_func: 参数 MaxIter 应为不小于 1 的整数，实际为 -7 (int)\n"
     "iceemdan_func: argument MaxIter must be an integer of at least 1, got -7 (int)"),
    (lambda: funSifta.iceemdan(np.ones(10), {"MaxIter": 0}), ValueError,
     "iceemdan: 选项 MaxIter 应为不小于 1 的整数，实际为 0 (int)\n"
     "iceemdan: option MaxIter must be an integer of at least 1, got 0 (int)"),
])
def test_maxiter_is_checked(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize("MaxIter", [1, 3, 1000])
def test_both_engines_bound_the_sifting_by_maxiter(signal, MaxIter):
    options = {"Nstd": 0.2, "NE": 4, "MaxIter": MaxIter}
    pyemd = seeded(funSifta.iceemdan, signal, {**options, "engine": "pyemd"})
    native = seeded(funSifta.iceemdan, signal, {**options, "engine": "native"})
    assert pyemd.shape == native.shape
    np.testing.assert_allclose(native, pyemd, rtol=0, atol=1e-9 * np.abs(pyemd).max())
