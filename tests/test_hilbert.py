"""The Hilbert–Huang analysis: kHilbert, kHHT, kModeStats and pHilbert.

Accuracy on signals whose instantaneous frequency and amplitude are known in
closed form, judged over the interior 5%–95% of the record; the spectrum's
bookkeeping; the checks with their exact messages; the figures' artists."""
import warnings

import numpy as np
import pytest
import scipy.sparse

import funSifta as F

FS = 1000


def interior(values):
    n = values.shape[-1]
    return values[..., int(0.05 * n):int(0.95 * n)]


def worst(measured, truth):
    return float(np.max(np.abs(interior(measured) / interior(truth) - 1)))


def chirp():
    """A linear chirp from 20 to 150 Hz over 4 s, unit amplitude."""
    t = np.arange(4 * FS) / FS
    return np.cos(2 * np.pi * (20 * t + 130 / 8 * t**2)), np.ones_like(t), 20 + 130 / 4 * t


def am_fm():
    """(1 + 0.5 cos 2π·2t) · cos(2π·50t + 5 sin 2π·1t) over 4 s."""
    t = np.arange(4 * FS) / FS
    amplitude = 1 + 0.5 * np.cos(2 * np.pi * 2 * t)
    return (amplitude * np.cos(2 * np.pi * 50 * t + 5 * np.sin(2 * np.pi * t)), amplitude,
            50 + 5 * np.cos(2 * np.pi * t))


ACCURACY = [
    # (signal, method, frequency tolerance, amplitude tolerance)
    pytest.param(chirp, "hilbert", 0.005, 0.005, id="chirp-hilbert"),
    pytest.param(am_fm, "hilbert", 0.01, 0.01, id="am-fm-hilbert"),
    pytest.param(am_fm, "nht", 0.005, 0.01, id="am-fm-nht"),
    pytest.param(am_fm, "dq", 0.005, 0.01, id="am-fm-dq"),
]


@pytest.mark.parametrize("make, method, f_tol, a_tol", ACCURACY)
def test_frequency_and_amplitude_within_tolerance(make, method, f_tol, a_tol):
    x, amplitude, frequency = make()
    a, f, phase = F.kHilbert(x, FS, {"method": method})
    assert a.shape == f.shape == phase.shape == x.shape
    assert worst(f, frequency) <= f_tol
    assert worst(a, amplitude) <= a_tol


@pytest.mark.parametrize("method", ["hilbert", "nht", "dq"])
def test_phase_unwrapped_and_frequency_its_centred_difference(method):
    x, _, _ = am_fm()
    _, f, phase = F.kHilbert(x, FS, {"method": method})
    assert np.all(np.abs(np.diff(phase)) <= np.pi)
    np.testing.assert_allclose(f[1:-1], (phase[2:] - phase[:-2]) * FS / (4 * np.pi), rtol=1e-9, atol=1e-9)


@pytest.mark.parametrize("method", ["hilbert", "nht", "dq"])
def test_pure_tone_has_one_frequency_at_every_interior_sample(method):
    t = np.arange(2 * FS) / FS
    _, f, _ = F.kHilbert(3 * np.sin(2 * np.pi * 12.5 * t + 0.3), FS, {"method": method})
    # Direct quadrature takes a square root beside each crest, where the carrier nears 1.
    assert np.max(np.abs(interior(f) / 12.5 - 1)) <= (1e-4 if method == "dq" else 1e-9)


def test_time_vector_gives_cycles_per_unit_and_tolerates_rounding():
    t = 100.0 + np.arange(2000) * 0.002
    x = np.sin(2 * np.pi * 25 * t)
    _, f, _ = F.kHilbert(x, t)
    np.testing.assert_allclose(interior(f), 25, rtol=1e-9)
    np.testing.assert_array_equal(F.kHilbert(x, t)[0], F.kHilbert(x, 500.0)[0])


def test_negative_frequencies_kept_by_default_or_nan():
    t = np.arange(FS) / FS
    # A wave riding on a slower, larger one: the phase runs backwards in each trough.
    two = np.vstack([np.sin(2 * np.pi * 20 * t), np.cos(2 * np.pi * 2 * t) + 0.5 * np.cos(2 * np.pi * 30 * t)])
    _, kept, _ = F.kHilbert(two, FS)
    _, masked, _ = F.kHilbert(two, FS, {"negativeFrequency": "nan"})
    negative = kept < 0
    assert negative[1].any() and not negative[0].any()
    assert np.all(np.isnan(masked[negative])) and np.array_equal(masked[~negative], kept[~negative])


def test_rows_are_independent_and_a_vector_is_one_row():
    x, _, _ = am_fm()
    rows = np.vstack([x, 0.5 * x[::-1], np.sin(np.arange(x.size))])
    together = F.kHilbert(rows, FS, {"method": "nht"})
    for k in range(3):
        alone = F.kHilbert(rows[k], FS, {"method": "nht"})
        for a, b in zip(together, alone, strict=True):
            np.testing.assert_array_equal(a[k], b)


# --- kHHT ----------------------------------------------------------------------------------


def two_tones(m=2 * FS):
    t = np.arange(m) / FS
    return np.vstack([np.sin(2 * np.pi * 60 * t), 0.5 * np.sin(2 * np.pi * 7 * t)])


@pytest.mark.parametrize("options", [
    {}, {"freqLimits": (5, 100)}, {"freqScale": "log", "freqBins": 40}, {"timeBlock": 333},
    {"freqBins": [0, 6.5, 7.5, 59, 61, 500]}, {"method": "nht", "negativeFrequency": "nan"},
], ids=["defaults", "limits", "log", "blocks", "edges", "nht"])
def test_energy_spectrum_sums_to_the_energy_inside_the_limits(options):
    modes = two_tones() + 0.01 * np.random.default_rng(0).standard_normal((2, 2 * FS))
    spectrum, f, t = F.kHHT(modes, FS, {**options, "quantity": "energy"})
    a, freq, _ = F.kHilbert(modes, FS, {k: v for k, v in options.items() if k in ("method", "negativeFrequency")})
    edges = options.get("freqBins")
    low, high = (edges[0], edges[-1]) if isinstance(edges, list) else options.get("freqLimits", (0, FS / 2))
    if options.get("freqScale") == "log":
        low = FS / modes.shape[1]
    inside = (freq >= low) & (freq <= high)
    assert spectrum.shape == (f.size, t.size)
    assert spectrum.sum() == pytest.approx((a[inside] ** 2).sum(), rel=1e-9)


def test_sparse_is_the_dense_spectrum_and_time_is_block_centres():
    modes = two_tones()
    options = {"timeBlock": 100, "freqBins": 128}
    dense, f, t = F.kHHT(modes, FS, options)
    sparse, f2, t2 = F.kHHT(modes, FS, {**options, "sparse": True})
    assert isinstance(sparse, scipy.sparse.csc_matrix)
    np.testing.assert_allclose(sparse.toarray(), dense, rtol=1e-12, atol=0)
    np.testing.assert_array_equal(f, f2)
    np.testing.assert_allclose(t, (np.arange(20) * 100 + 49.5) / FS)
    np.testing.assert_allclose(f, (np.arange(128) + 0.5) * (FS / 2 / 128))


def test_threshold_leaves_out_cells_below_the_largest():
    modes = two_tones()
    spectrum, _, _ = F.kHHT(modes, FS, {"timeBlock": 200, "threshold": 3})
    kept = spectrum[spectrum > 0]
    assert kept.min() >= kept.max() * 10 ** (-3 / 20)
    sparse, _, _ = F.kHHT(modes, FS, {"timeBlock": 200, "threshold": 3, "sparse": True})
    np.testing.assert_allclose(sparse.toarray(), spectrum, rtol=1e-12)


@pytest.mark.parametrize("method, options", [("EMD", None), ("CEEMDAN", {"NE": 10}), ("VMD", {"K": 2})])
def test_two_tones_decomposed_give_their_frequencies_and_marginal_peaks(method, options):
    t = np.arange(2 * FS) / FS
    x = np.sin(2 * np.pi * 7 * t) + 0.8 * np.sin(2 * np.pi * 60 * t)
    np.random.seed(0)
    imf, _, _ = F.kSifta(x, FS, method, options)
    modes = imf if method == "VMD" else imf[:-1]
    _, f, _ = F.kHilbert(modes, FS)
    medians = np.median(interior(f), axis=1)
    for tone in (7, 60):
        assert np.min(np.abs(medians / tone - 1)) <= 0.01
    spectrum, centres, _ = F.kHHT(modes, FS, {"freqBins": np.arange(0.5, 100.5), "quantity": "energy"})
    marginal = spectrum.sum(axis=1)
    peaks = [k for k in range(1, marginal.size - 1) if marginal[k] >= max(marginal[k - 1], marginal[k + 1])]
    assert sorted(centres[sorted(peaks, key=lambda k: -marginal[k])[:2]]) == [7, 60]


# --- kModeStats ----------------------------------------------------------------------------


def test_mode_statistics_of_two_orthogonal_tones():
    modes = two_tones()
    data = modes.sum(axis=0)
    stats = F.kModeStats(data, modes, FS)
    assert set(stats) == {"meanFrequency", "energy", "energyShare", "correlation", "kurtosis", "orthogonality"}
    np.testing.assert_allclose(stats["meanFrequency"], [60, 7], rtol=1e-9)
    np.testing.assert_allclose(stats["energy"], [FS, FS / 4], rtol=1e-12)
    np.testing.assert_allclose(stats["energyShare"], [0.8, 0.2], rtol=1e-12)
    np.testing.assert_allclose(stats["correlation"], [2 / np.sqrt(5), 1 / np.sqrt(5)], rtol=1e-12)
    np.testing.assert_allclose(stats["kurtosis"], 1.5, rtol=1e-12)  # a sinusoid's
    assert 0 <= abs(stats["orthogonality"]) <= 1e-12


def test_orthogonality_index_counts_the_cross_terms():
    t = np.arange(FS) / FS
    a, b = np.sin(2 * np.pi * 5 * t), np.sin(2 * np.pi * 5 * t + 0.5)
    data = a + b
    assert F.kModeStats(data, np.vstack([a, b]), FS)["orthogonality"] == pytest.approx(
        2 * np.dot(a, b) / np.dot(data, data), rel=1e-12)


def test_constant_row_has_nan_correlation_and_kurtosis():
    data = np.sin(np.arange(64) / 3)
    stats = F.kModeStats(data, np.vstack([data, np.full(64, 2.0)]), 1.0)
    assert np.isnan(stats["correlation"][1]) and np.isnan(stats["kurtosis"][1])
    assert stats["correlation"][0] == pytest.approx(1)


# --- the checks ---------------------------------------------------------------------------

X = np.sin(np.arange(64) / 3)


def two_lines(f, zh, en):
    return f"{f}: {zh}\n{f}: {en}"


MODES_NEEDED = ("参数 imf 应为实数组成的模态矩阵（每行一个模态）或一维模态，实际为 {got}",
                "argument imf must be a mode matrix of real numbers (one mode a row) or a single 1-D mode, got {got}")
SHAPE_NEEDED = ("参数 imf 应为 n×m 的模态矩阵（n ≥ 1 行，每行 m ≥ 2 个样本）或一维模态，实际形状为 {got}",
                "argument imf must be an n x m mode matrix (n >= 1 rows of m >= 2 samples) or a single 1-D mode, "
                "got shape {got}")
UNIFORM = ("参数 FsOrT 的时间向量应等间隔（各间隔与平均间隔之差不超过其 1e-4），实际相对偏差为 {got}",
           "argument FsOrT must be a uniformly spaced time vector (each spacing within 1e-4 of the mean spacing), got "
           "a relative deviation of {got}")
uneven = np.arange(64.0) + 0.5 * (np.arange(64) >= 10)  # one spacing of 1.5 among spacings of 1
BAD_CALLS = [
    (lambda: F.kHilbert("abc", FS), TypeError, "kHilbert", *(s.format(got="str (dtype <U3)") for s in MODES_NEEDED)),
    (lambda: F.kHilbert(X + 1j, FS), TypeError, "kHilbert",
     *(s.format(got="numpy.ndarray (dtype complex128)") for s in MODES_NEEDED)),
    (lambda: F.kHHT(np.zeros((2, 1)), FS), ValueError, "kHHT", *(s.format(got="(2, 1)") for s in SHAPE_NEEDED)),
    (lambda: F.kHilbert(np.zeros((1, 2, 3)), FS), ValueError, "kHilbert",
     *(s.format(got="(1, 2, 3)") for s in SHAPE_NEEDED)),
    (lambda: F.kHilbert(np.vstack([X, np.where(np.arange(64) == 9, np.nan, X)]), FS), ValueError, "kHilbert",
     "参数 imf 的样本应为有限值，imf[1, 9] 为 nan", "argument imf must hold finite samples, imf[1, 9] is nan"),
    (lambda: F.kHilbert(X, uneven), ValueError, "kHilbert",
     *(s.format(got="0.488") for s in UNIFORM)),
    (lambda: F.kHilbert(X, -np.arange(64.0)), ValueError, "kHilbert",
     "参数 FsOrT 的时间应严格递增，FsOrT[1] = -1.0 不大于 FsOrT[0] = -0.0",
     "argument FsOrT must be strictly increasing, FsOrT[1] = -1.0 is not above FsOrT[0] = -0.0"),
    (lambda: F.kHilbert(X, 0), ValueError, "kHilbert",
     "参数 FsOrT 应为正的有限采样频率或与 data 等长的时间向量，实际为 0 (int)",
     "argument FsOrT must be a positive finite sampling frequency or a time vector as long as data, got 0 (int)"),
    (lambda: F.kHilbert(X, FS, {"method": "HHT"}), ValueError, "kHilbert",
     "选项 method 应为 'hilbert'、'nht'、'dq' 之一，实际为 'HHT' (str)",
     "option method must be one of 'hilbert', 'nht', 'dq', got 'HHT' (str)"),
    (lambda: F.kHHT(X, FS, {"negativeFrequency": 0}), TypeError, "kHHT",
     "选项 negativeFrequency 应为 'keep'、'nan' 之一，实际为 0 (int)",
     "option negativeFrequency must be one of 'keep', 'nan', got 0 (int)"),
    (lambda: F.kHHT(X, FS, {"freqBins": 0}), ValueError, "kHHT",
     "选项 freqBins 应为1 到 1e7 之间的整数，实际为 0 (int)", "option freqBins must be an integer from 1 to 1e7, got 0 (int)"),
    (lambda: F.kHHT(X, FS, {"freqBins": 10**12}), ValueError, "kHHT",
     "选项 freqBins 应为1 到 1e7 之间的整数，实际为 1000000000000 (int)",
     "option freqBins must be an integer from 1 to 1e7, got 1000000000000 (int)"),
    (lambda: F.kHHT(X, FS, {"freqBins": [3, 2, 1]}), ValueError, "kHHT",
     "选项 freqBins 应为不小于 1 的整数(箱数)或至少两个严格递增的有限频率边界，实际为 [3, 2, 1] (list)",
     "option freqBins must be an integer of at least 1 (the number of bins) or at least two strictly increasing "
     "finite bin edges, got [3, 2, 1] (list)"),
    (lambda: F.kHHT(X, FS, {"freqLimits": (50, 10)}), ValueError, "kHHT",
     "选项 freqLimits 应为(low, high) 两个有限实数,0 <= low < high，实际为 (50, 10) (tuple)",
     "option freqLimits must be a pair (low, high) of finite numbers with 0 <= low < high, got (50, 10) (tuple)"),
    (lambda: F.kHHT(X, FS, {"freqLimits": (0, 10), "freqScale": "log"}), ValueError, "kHHT",
     "选项 freqLimits 应为(low, high) 两个有限实数,0 < low < high(对数频率轴)，实际为 (0, 10) (tuple)",
     "option freqLimits must be a pair (low, high) of finite numbers with 0 < low < high (log frequency axis), "
     "got (0, 10) (tuple)"),
    (lambda: F.kHHT(X, FS, {"threshold": -3}), ValueError, "kHHT",
     "选项 threshold 应为0 到 1000 之间的实数(dB)，实际为 -3 (int)",
     "option threshold must be a real number from 0 to 1000 (dB), got -3 (int)"),
    (lambda: F.kHHT(X, FS, {"timeBlock": 2.5}), TypeError, "kHHT",
     "选项 timeBlock 应为不小于 1 的整数，实际为 2.5 (float)",
     "option timeBlock must be an integer of at least 1, got 2.5 (float)"),
    (lambda: F.kHHT(X, FS, {"sparse": "yes"}), TypeError, "kHHT",
     "选项 sparse 应为 True 或 False，实际为 'yes' (str)", "option sparse must be True or False, got 'yes' (str)"),
    (lambda: F.kModeStats(X, np.vstack([X, X])[:, :60], FS), ValueError, "kModeStats",
     "参数 imf 的列数应等于 len(data) = 64，实际为 60", "argument imf must have len(data) = 64 columns, got 60"),
    (lambda: F.pHilbert(X, FS, "EMD", np.vstack([X, X]), {"withTrend": 1}), TypeError, "pHilbert",
     "选项 withTrend 应为 True 或 False，实际为 1 (int)", "option withTrend must be True or False, got 1 (int)"),
]


@pytest.mark.parametrize("call, error, function, zh, en", BAD_CALLS)
def test_refused_with_a_message_naming_function_argument_and_value(call, error, function, zh, en):
    with pytest.raises(error) as caught:
        call()
    assert str(caught.value) == two_lines(function, zh, en)


def test_pHilbert_refuses_a_method_kSifta_does_not_know():
    with pytest.raises(ValueError, match="无效的分解方法选择！"):
        F.pHilbert(X, FS, "HHT", np.vstack([X, X]))


def test_unread_option_keys_are_warned_about_once():
    with pytest.warns(UserWarning) as caught:
        F.kHilbert(X, FS, {"freqBins": 10, "NE": 2})
    assert [str(w.message) for w in caught] == [two_lines(
        "kHilbert", "不读取选项 'freqBins', 'NE'，已忽略；它读取的选项为 method, negativeFrequency",
        "does not read the option(s) 'freqBins', 'NE', which are ignored; it reads method, negativeFrequency")]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        F.kHHT(X, FS, {"freqBins": 10, "sparse": False})


# --- pHilbert -----------------------------------------------------------------------------


def decomposition(rows, m=600):
    """`rows` rows: tones from high to low frequency, the last a slow trend."""
    t = np.arange(m) / FS
    tones = [np.sin(2 * np.pi * (200 / 1.4**k) * t) * (1 + 0.2 * np.cos(2 * np.pi * 3 * t)) for k in range(rows - 1)]
    return np.vstack(tones + [0.5 * t]), t


@pytest.mark.parametrize("method, rows, drawn", [
    ("EMD", 5, 4), ("ICEEMDAN", 2, 1), ("VMD", 3, 3), ("EWT", 14, 14), ("CEEMDAN", 14, 13),
])
def test_pHilbert_draws_four_figures_of_the_modes(figures, method, rows, drawn):
    imf, _ = decomposition(rows)
    data = imf.sum(axis=0)
    before = figures.get_fignums()
    made = F.pHilbert(data, FS, method, imf)
    assert len(made) == 4 and figures.get_fignums() == before + [f.number for f in made]
    image, marginal, lanes, envelopes = made
    for fig in made:
        fig.canvas.draw()  # every label drawn: a missing glyph fails the test
    axes = image.axes[0]
    assert axes.get_title() == f"{method} 希尔伯特谱"
    assert (axes.get_xlabel(), axes.get_ylabel()) == ("时间(s)", "频率(Hz)")
    assert image.axes[1].get_ylabel() == "幅值(dB)"
    mesh = axes.collections[0]
    assert mesh.get_clim() == (-80, 0) and mesh.get_array().max() == 0
    assert marginal.axes[0].get_title() == f"{method} 边际谱"
    assert len(lanes.axes) == 2 * drawn and len(envelopes.axes) == drawn
    labels = [f"IMF {k}" for k in range(1, drawn + 1)]
    assert [ax.get_ylabel() for ax in lanes.axes[::2]] == [f"{label} (Hz)" for label in labels]
    assert [ax.get_ylabel() for ax in envelopes.axes] == labels


def test_pHilbert_marginal_is_the_spectrum_integrated_over_time(figures):
    imf, _ = decomposition(3)
    options = {"freqBins": 64, "timeBlock": 10}
    _, marginal, lanes, _ = F.pHilbert(imf.sum(axis=0), FS, "VMD", imf, options)
    spectrum, f, _ = F.kHHT(imf, FS, options)
    x, y = marginal.axes[0].lines[0].get_data()
    np.testing.assert_array_equal(x, f)
    np.testing.assert_allclose(y, spectrum.sum(axis=1) / FS, rtol=1e-12)
    amplitude, frequency, _ = F.kHilbert(imf, FS)
    np.testing.assert_array_equal(lanes.axes[0].lines[0].get_ydata(), frequency[0])
    np.testing.assert_array_equal(lanes.axes[1].lines[0].get_ydata(), amplitude[0])


def test_pHilbert_ignores_sparse_with_a_warning(figures):
    imf, _ = decomposition(3)
    with pytest.warns(UserWarning, match="pHilbert: 不读取选项 'sparse'"):
        image, _, _, _ = F.pHilbert(imf.sum(axis=0), FS, "VMD", imf, {"sparse": True})
    assert image.axes[0].collections[0].get_array().max() == 0


def test_pHilbert_with_trend_draws_the_residual_too(figures):
    imf, _ = decomposition(4)
    _, _, lanes, _ = F.pHilbert(imf.sum(axis=0), FS, "EEMD", imf, {"withTrend": True})
    assert [ax.get_ylabel() for ax in lanes.axes[::2]] == ["IMF 1 (Hz)", "IMF 2 (Hz)", "IMF 3 (Hz)", "趋势 (Hz)"]
