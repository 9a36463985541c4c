"""What every decomposition owes its caller, on the real packages with short
signals and small ensembles: complete EEMD, answers that do not depend on the
signal's units or amplitude, repeatable ensembles, flat signals, vectors of
either orientation, and the bounded ICEEMDAN stage loop."""
import warnings

import numpy as np
import pytest

import funSifta as F
from conftest import ENSEMBLES, METHOD_FACTS, METHODS, SIFTING, SMALL_OPTIONS

M = 160
# The shared fast options, with three trials for an ensemble.
SMALL = {m: {**SMALL_OPTIONS[m], **({"NE": 3} if m in ENSEMBLES else {})} for m in METHODS}


@pytest.fixture
def wave():
    """Two tones on an offset and a trend, seeded noise."""
    t = np.arange(M) / M
    rng = np.random.default_rng(1)
    return 3.0 + 2.0 * t + np.sin(2 * np.pi * 6 * t) + 0.5 * np.sin(2 * np.pi * 31 * t) + 0.05 * rng.standard_normal(M)


@pytest.fixture(params=["native", "pyemd"])
def engine(request):
    """Every rule holds for both sifting engines."""
    return request.param


@pytest.fixture
def decompose(engine):
    def run(method, x, seed=0, options=None):
        np.random.seed(seed)
        chosen = dict(options if options is not None else SMALL[method], engine=engine)
        return F.kSifta(x, 1000, method, chosen)
    return run


def test_complete_eemd_adds_up_to_the_signal_plus_the_mean_noise(engine):
    m = 64
    t = np.arange(m) / m
    x = 10.0 + 4.0 * t + np.sin(2 * np.pi * 5 * t)
    errors, bounds = [], []
    for NE in (25, 100, 400):
        np.random.seed(2)
        imf = F.eemd(x, {"NE": NE, "Nstd": 0.2, "engine": engine})
        errors.append(np.sqrt(np.mean((x - imf.sum(axis=0)) ** 2)))
        bounds.append(1.5 * 0.2 * np.std(x) / np.sqrt(NE))
    assert all(e <= b for e, b in zip(errors, bounds, strict=True)), (errors, bounds)
    assert errors[0] > errors[1] > errors[2]


def test_complete_eemd_keeps_the_trend_in_the_last_row(wave, engine):
    np.random.seed(4)
    imf = F.eemd(wave, {"NE": 8, "Nstd": 0.2, "engine": engine})
    trend = 3.0 + 2.0 * np.arange(M) / M
    assert np.abs(imf[-1] - trend).max() < 0.5
    assert all(np.abs(row.mean()) < 0.2 for row in imf[:-1])  # no row but the last holds the offset


@pytest.mark.parametrize("c", [1e-9, 1e-4, 3.7, 1e5, 1e9])
@pytest.mark.parametrize("method", ["EMD", "EEMD"])
def test_units_do_not_change_the_answer(wave, method, c, decompose):
    base, _, _ = decompose(method, wave)
    scaled, _, _ = decompose(method, c * wave)
    assert scaled.shape == base.shape
    np.testing.assert_allclose(scaled, c * base, rtol=0, atol=1e-9 * c * np.abs(base).max())


@pytest.mark.parametrize("k", [-700, -300, -200, 0, 200, 300, 700])
@pytest.mark.parametrize("method", ["EMD", "EEMD"])
def test_a_power_of_two_scales_the_answer_to_the_bit(wave, method, k, decompose):
    """Divided by its deviation at its own scale within the safe band and at a
    power of two beyond it, a signal gives its modes the same quotient."""
    base, _, _ = decompose(method, wave)
    scaled, _, _ = decompose(method, np.ldexp(wave, k))
    assert np.array_equal(scaled, np.ldexp(base, k))


@pytest.mark.parametrize("c", [1e300, 1e-300, 1e200 * 2 ** 300])
@pytest.mark.parametrize("method", METHODS)
def test_extreme_amplitudes_decompose(wave, method, c, decompose):
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)  # no overflow, no invalid value
        imf, _, reconError = decompose(method, c * wave)
    assert np.isfinite(imf).all() and imf.shape[1] == M
    if METHOD_FACTS[method].adds_up:
        assert np.abs(reconError).max() <= 1e-9 * c * np.abs(wave).max()
    if METHOD_FACTS[method].scales:
        base, _, _ = decompose(method, wave)
        np.testing.assert_allclose(imf, c * base, rtol=0, atol=1e-9 * c * np.abs(base).max())


@pytest.mark.parametrize("method", ENSEMBLES)
def test_ensembles_repeat_after_seeding_numpy(wave, method, decompose):
    first, _, _ = decompose(method, wave, seed=11)
    again, _, _ = decompose(method, wave, seed=11)
    other, _, _ = decompose(method, wave, seed=12)
    assert np.array_equal(first, again)
    assert first.shape != other.shape or not np.array_equal(first, other)


@pytest.mark.parametrize("value", [2.5, 0.0, -1e300])
@pytest.mark.parametrize("method", METHODS)
def test_a_constant_signal_is_its_own_last_row(method, value, decompose):
    x = np.full(40, value)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        warnings.simplefilter("ignore", DeprecationWarning)  # ewtpy's own import of scipy, on every call
        imf, _, reconError = decompose(method, x)
    assert np.isfinite(imf).all() and imf.shape[1] == 40
    tolerance = 1e-12 * abs(value)  # EWT filters the constant; every other method returns it as it is
    assert np.abs(imf[-1] - x).max() <= tolerance and np.abs(imf[:-1]).max(initial=0) <= tolerance
    assert np.abs(reconError).max() <= tolerance


@pytest.mark.parametrize("method", METHODS)
def test_rows_and_columns_are_signals(wave, method, decompose):
    flat, _, _ = decompose(method, wave)
    for vector in (wave[None, :], wave[:, None]):
        imf, _, reconError = decompose(method, vector)
        assert imf.shape == flat.shape and reconError.shape == (M,)
        assert np.array_equal(imf, flat)


@pytest.mark.parametrize("max_num_imfs, rows", [(1, 1), (2, 2), (9, 3)])
def test_emd_MaxNumIMFs_counts_the_trend(wave, engine, max_num_imfs, rows):
    imf = F.emd(wave, {"MaxNumIMFs": max_num_imfs, "engine": engine})
    assert len(imf) == rows
    np.testing.assert_allclose(imf.sum(axis=0), wave, rtol=1e-12)


def test_iceemdan_stages_are_bounded(engine):
    x = np.sin(np.arange(200) / 5.0) + 1e12
    np.random.seed(0)
    modes = F.iceemdan(x, {"NE": 2, "engine": engine})
    assert len(modes) <= int(np.log2(200) + 5) + 2
    assert np.isfinite(modes).all()
    np.testing.assert_allclose(modes.sum(axis=0), x, rtol=1e-12)


def k_tones(k, m, rng):
    """k well-separated tones of equal amplitude plus white noise at 10 dB SNR."""
    t = np.arange(m)
    s = sum(np.sin(2 * np.pi * f * t + rng.uniform(0, 2 * np.pi)) for f in np.linspace(0.03, 0.45, k))
    return s + rng.standard_normal(m) * np.sqrt(np.var(s) / 10)


@pytest.fixture
def estimated_K(module_attrs):
    """The K that vmd hands vmdpy when the caller leaves it unset."""
    seen = []

    def VMD(f, alpha, tau, K, DC, init, tol):
        seen.append(K)
        return np.zeros((K, len(f))), None, np.zeros((2, K))

    module_attrs(VMD=VMD)

    def estimate(x, alpha=2000):
        seen.clear()
        F.vmd(x, {"alpha": alpha, "K": None, "tol": 1e-6})
        return seen[0]

    return estimate


@pytest.mark.parametrize("m", [256, 1000, 4096])
@pytest.mark.parametrize("k", range(1, 7))
def test_vmd_counts_the_tones_in_noise(estimated_K, k, m):
    rng = np.random.default_rng(k * m)
    assert [estimated_K(k_tones(k, m, rng)) for _ in range(3)] == [k] * 3


@pytest.mark.parametrize("colour", [0.0, 0.5, 1.0])
def test_vmd_finds_few_modes_in_noise_alone(estimated_K, colour):
    rng = np.random.default_rng(3)
    for m in (500, 5000):
        spectrum = np.fft.rfft(rng.standard_normal(m))
        spectrum /= np.maximum(np.arange(len(spectrum)), 1) ** (colour / 2)  # white, pink-ish, red-ish
        assert estimated_K(np.fft.irfft(spectrum, m)) <= 2


def chirp_and_tone(m=5000, fs=1000.0):
    """A chirp from 20 to 150 Hz over an 8 Hz tone and noise: no spectral peak
    stands for the chirp."""
    t = np.arange(m) / fs
    noise = 0.3 * np.random.default_rng(0).standard_normal(m)
    return np.cos(2 * np.pi * (20 * t + 65 / (m / fs) * t**2)) + 0.8 * np.sin(2 * np.pi * 8 * t) + noise


@pytest.mark.parametrize("alpha, expected", [(2000, 4), (500, 2), (8000, 7)])
def test_vmd_counts_the_bands_a_spread_signal_occupies(estimated_K, alpha, expected):
    """A mode of VMD spans a band of about 2/sqrt(alpha) cycles per sample; a
    chirp across 130 Hz at 1 kHz needs three at alpha 2000, the tone one."""
    assert estimated_K(chirp_and_tone(), alpha) == expected


def test_the_estimated_K_keeps_the_chirp():
    """One mode, the count of spectral lines, left half the signal's energy
    out; the estimate keeps all but the noise."""
    x = chirp_and_tone()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        imf, _, error = F.kSifta(x, 1000, "VMD")
    assert len(imf) == 4
    assert np.sqrt(np.mean(error**2)) < 0.33  # the noise alone is 0.3


@pytest.mark.parametrize("method, options, key, now", [
    ("VMD", {"K": 1}, "K", "1"),
    ("EEMD", {"NE": 1, "Nstd": 1.0}, "NE", "1"),
])
def test_a_lossy_result_says_so_once(method, options, key, now):
    np.random.seed(0)
    with pytest.warns(UserWarning) as caught:
        _, _, error = F.kSifta(chirp_and_tone(1000), 1000, method, options)
    share = f"{100 * np.sum(error**2) / np.sum(chirp_and_tone(1000) ** 2):.1f}%"
    assert [str(w.message) for w in caught] == [
        f"kSifta: {method} 的重构误差能量为信号能量的 {share}（超过 20.0%）；请调整选项 '{key}'（当前为 {now}）\n"
        f"kSifta: the reconstruction error of {method} holds {share} of the signal's energy (more than 20.0%); "
        f"change the option '{key}' (now {now})"]


@pytest.mark.parametrize("method, options", [("VMD", None), ("EWT", None), ("EEMD", {"NE": 20}), ("EMD", None)])
def test_a_sound_result_says_nothing(method, options):
    np.random.seed(0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        F.kSifta(chirp_and_tone(1000), 1000, method, options)


@pytest.mark.parametrize("method", SIFTING)
def test_a_batch_gives_each_signal_kSiftas_result(wave, method):
    """kSiftaMany sifts on its own pool, but each signal is checked, scaled and
    seeded as kSifta does it."""
    signals = [wave, 1e300 * wave, 1e-9 * wave, np.full(M, 2.5), wave[::-1].copy()]
    np.random.seed(21)
    seeds = np.random.randint(0, 2**32, size=len(signals), dtype=np.uint32).tolist()
    expected = []
    for x, seed in zip(signals, seeds, strict=True):
        np.random.seed(seed)
        expected.append(F.kSifta(x, 1000, method, SMALL[method]))
    np.random.seed(21)
    got = F.kSiftaMany(signals, 1000, method, SMALL[method])
    for (imf, _, error), (imf0, _, error0) in zip(got, expected, strict=True):
        assert np.array_equal(imf, imf0) and np.array_equal(error, error0)


def test_a_batch_refuses_what_kSifta_refuses(wave):
    with pytest.raises(ValueError, match="kSifta: 参数 data 的样本应为有限值，data\\[2\\] 为 nan"):
        F.kSiftaMany([wave, np.where(np.arange(M) == 2, np.nan, wave)], 1000, "EMD")
    with pytest.raises(TypeError, match="kSiftaMany: 选项 NE 应为不小于 1 的整数"):
        F.kSiftaMany([wave], 1000, "EEMD", {"NE": True})


def spread(x, share):
    return x * np.sqrt(share)


def even(x, share):
    """The same magnitude at every sample, far below the signal's peak."""
    return np.where(np.arange(len(x)) % 2 == 0, 1.0, -1.0) * np.sqrt(share * np.mean(x**2))


def spike(x, share):
    error = np.zeros_like(x)
    error[len(x) // 3] = np.sqrt(share * np.sum(x**2))
    return error


@pytest.mark.parametrize("shape", [spread, even, spike])
@pytest.mark.parametrize("share, warned", [(0.2 * (1 + 1e-9), True), (0.2 * (1 - 1e-9), False), (1e-20, False)])
def test_the_lost_energy_warning_is_decided_by_the_sums(module_attrs, shape, share, warned):
    """The largest values settle a sound result at once; near the limit the
    sums decide, however the error is spread."""
    x = chirp_and_tone(1000)
    module_attrs(emd=lambda data, options: np.vstack([data - shape(data, share)]))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        _, _, error = F.kSifta(x, 1000, "EMD")
    assert (np.sum(error**2) > 0.2 * np.sum(x**2)) == warned
    assert len(caught) == warned
