"""pSifta and pSiftaandFFT: what they draw, in which order, and how they fail.

A stand-in kSifta bound over the module attribute returns a chosen IMF matrix,
so every layout can be checked without running a decomposition. pyplot runs on
Agg, where show returns at once and the figures stay open for inspection.
"""
import matplotlib
import numpy as np
import pytest
from matplotlib.axes import Axes

import funSifta

M = 8
FRONT_ENDS = [funSifta.pSifta, funSifta.pSiftaandFFT]


def modes(n, m=M):
    """n distinguishable rows, so a row drawn in the wrong place shows."""
    return np.arange(1, n * m + 1, dtype=float).reshape(n, m) ** 0.5 * np.array([[(-1) ** k] for k in range(n)])


@pytest.fixture
def decomposition(module_attrs, figures):
    """Binds a stand-in kSifta that returns `imf`; the list it gives records the calls."""
    calls = []

    def bind(imf, elapsedTime=0.25, reconError=None):
        def kSifta(*args, **kwargs):
            calls.append((args, kwargs))
            error = np.asarray(args[0]) - imf.sum(axis=0) if reconError is None else reconError
            return imf, elapsedTime, error

        module_attrs(kSifta=kSifta)
        return calls

    return bind


def texts(items):
    return [t.get_text() for t in items]


def suptitle(fig):
    return [(t.get_text(), t.get_fontsize()) for t in fig.texts]


def ylabels(fig):
    return [ax.get_ylabel() for ax in fig.axes]


def xlabels(fig):
    return [ax.get_xlabel() for ax in fig.axes]


def mode_labels(n, head, tail=""):
    return [f"{head}{k}{tail}" for k in range(1, n)]


# --- pSifta ----------------------------------------------------------------------------


@pytest.mark.parametrize("n", [1, 3])
def test_pSifta_draws_three_figures(n, decomposition, figures):
    imf = modes(n)
    data = imf.sum(axis=0)
    decomposition(imf)
    funSifta.pSifta(data, 100, "EMD")

    assert figures.get_fignums() == [1, 2, 3]
    stacked, lanes, error = map(figures.figure, [1, 2, 3])
    assert [tuple(f.get_size_inches()) for f in (stacked, lanes, error)] == [
        (8, 10), tuple(figures.rcParams["figure.figsize"]), (8, 4)]
    assert [suptitle(f) for f in (stacked, lanes, error)] == [
        [("EMD分解结果", 16)], [("EMD分解-三维展开图", 16)], []]

    # Decomposition figure: every row of the matrix numbered, the residual included.
    assert ylabels(stacked) == ["原始信号"] + [f"IMF {k}" for k in range(1, n + 1)]
    assert xlabels(stacked) == [""] * n + ["时间(s)"]
    drawn = [ax.get_lines()[0].get_ydata() for ax in stacked.axes]
    np.testing.assert_array_equal(drawn, [data, *imf])
    assert stacked.subplotpars.top == 0.95

    # Three-dimensional view: signal on lane 0, modes on lanes 1..n-1, residual on lane n.
    (ax,) = lanes.axes
    names = ["原始信号", *mode_labels(n, "IMF"), "Res"]
    assert list(ax.get_yticks()) == list(range(n + 1))
    assert texts(ax.get_yticklabels()) == names
    assert texts(ax.get_legend().get_texts()) == names
    assert (ax.get_xlabel(), ax.get_ylabel(), ax.get_zlabel()) == ("时间(s)", "分量", "幅值")
    curves = [line.get_data_3d() for line in ax.get_lines()]
    assert [set(ys) for _, ys, _ in curves] == [{k} for k in range(n + 1)]
    np.testing.assert_array_equal([zs for _, _, zs in curves], [data, *imf[:-1], imf[-1]])
    default = figures.rcParams["lines.linewidth"]
    assert [line.get_linewidth() for line in ax.get_lines()] == [2] + [default] * n

    assert (error.axes[0].get_xlabel(), error.axes[0].get_ylabel()) == ("时间(s)", "重构误差")


# --- pSiftaandFFT ----------------------------------------------------------------------


@pytest.mark.parametrize("n", [1, 3])
def test_pSiftaandFFT_draws_each_row_beside_its_spectrum(n, decomposition, figures):
    imf = modes(n)
    data = imf.sum(axis=0)
    decomposition(imf)
    funSifta.pSiftaandFFT(data, 100, "CEEMDAN")

    assert figures.get_fignums() == [1, 2]
    grid, error = map(figures.figure, [1, 2])
    assert [tuple(f.get_size_inches()) for f in (grid, error)] == [(12, 12), (8, 4)]
    assert [suptitle(f) for f in (grid, error)] == [[("CEEMDAN分解结果与频谱对照图", 16)], []]

    rows = [["原始信号", "原始信号频谱"]]
    rows += [[f"IMF {k}", f"IMF {k} 频谱"] for k in range(1, n)]
    rows += [["Res", "Res 频谱"]]
    assert ylabels(grid) == sum(rows, [])
    assert xlabels(grid) == [""] * (2 * n) + ["时间(s)", "频率(Hz)"]
    curves = [ax.get_lines()[0].get_ydata() for ax in grid.axes[::2]]
    np.testing.assert_array_equal(curves, [data, *imf[:-1], imf[-1]])
    assert grid.subplotpars.top == 0.95

    assert (error.axes[0].get_xlabel(), error.axes[0].get_ylabel()) == ("时间(s)", "重构误差")


TIME_AXES = [
    pytest.param(100, [0, 0.01, 0.02, 0.03, 0.04], id="Fs"),
    pytest.param([0.0, 0.1, 0.3, 0.35, 1.0], [0.0, 0.1, 0.3, 0.35, 1.0], id="time-vector"),
]


@pytest.mark.parametrize("FsOrT, t", TIME_AXES)
@pytest.mark.parametrize("front_end", FRONT_ENDS)
def test_every_curve_over_time_uses_the_time_axis(front_end, FsOrT, t, decomposition, figures):
    decomposition(modes(3, m=5))
    front_end(np.ones(5), FsOrT, "EMD")
    spectra = {id(ax) for ax in figures.figure(1).axes[1::2]} if front_end is funSifta.pSiftaandFFT else set()
    xs = [line.get_xdata() for f in map(figures.figure, figures.get_fignums()) for ax in f.axes
          if id(ax) not in spectra and ax.name != "3d" for line in ax.get_lines()]
    xs += [line.get_data_3d()[0] for f in map(figures.figure, figures.get_fignums()) for ax in f.axes
           if ax.name == "3d" for line in ax.get_lines()]
    assert len(xs) == {funSifta.pSifta: 4 + 4 + 1, funSifta.pSiftaandFFT: 4 + 1}[front_end]
    for x in xs:
        np.testing.assert_allclose(x, t, rtol=0, atol=1e-15)


@pytest.mark.parametrize("FsOrT, Fs", [
    pytest.param(500, 500, id="Fs"),
    pytest.param([0.0, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5], 2.0, id="time-vector-first-interval"),
])
def test_every_spectrum_uses_Fs(FsOrT, Fs, decomposition, figures, monkeypatch):
    spectra = []
    original = Axes.magnitude_spectrum

    def recording(self, *args, **kwargs):
        spectra.append((args, kwargs))
        return original(self, *args, **kwargs)

    monkeypatch.setattr(Axes, "magnitude_spectrum", recording)
    imf = modes(3)
    data = imf.sum(axis=0)
    decomposition(imf)
    funSifta.pSiftaandFFT(data, FsOrT, "EWT")

    assert [kwargs for _, kwargs in spectra] == [{"Fs": Fs}] * 4
    assert spectra[0][0][0] is data
    np.testing.assert_array_equal([args for args, _ in spectra], [[data], [imf[0]], [imf[1]], [imf[-1]]])
    # The spectrum's frequency axis runs up to Fs / 2.
    assert [ax.get_lines()[0].get_xdata()[-1] for ax in figures.figure(1).axes[1::2]] == [Fs / 2] * 4


# --- shared steps ----------------------------------------------------------------------


@pytest.mark.parametrize("front_end", FRONT_ENDS)
@pytest.mark.parametrize("methodSel, reconError, title", [
    ("VMD", np.zeros(M), "VMD重构误差 (RMSE: 0.00e+00)"),
    ("EMD", np.array([3.0, -3.0] * (M // 2)), "EMD重构误差 (RMSE: 3.00e+00)"),
    ("ICEEMDAN", np.full(M, 3.2e-16), "ICEEMDAN重构误差 (RMSE: 3.20e-16)"),
    (np.str_("EWT"), np.full(M, 123456.0), "EWT重构误差 (RMSE: 1.23e+05)"),
])
def test_reconstruction_error_figure(front_end, methodSel, reconError, title, decomposition, figures):
    decomposition(modes(2), reconError=reconError)
    front_end(np.zeros(M), 1, methodSel)
    ax = figures.gcf().axes[0]
    assert ax.get_title() == title
    np.testing.assert_array_equal(ax.get_lines()[0].get_ydata(), reconError)


@pytest.mark.parametrize("front_end", FRONT_ENDS)
def test_kSifta_gets_the_four_arguments_and_the_elapsed_time_comes_back(front_end, decomposition):
    elapsed = object()
    calls = decomposition(modes(2), elapsedTime=elapsed)
    data, FsOrT, options = np.zeros(M), list(range(M)), {"K": 2}

    assert front_end(data, FsOrT, "VMD", options) is elapsed
    assert front_end(methodSel="EMD", FsOrT=FsOrT, data=data) is elapsed
    assert [tuple(map(id, args)) for args, _ in calls] == [
        (id(data), id(FsOrT), id("VMD"), id(options)), (id(data), id(FsOrT), id("EMD"), id(None))]
    assert [kwargs for _, kwargs in calls] == [{}, {}]


@pytest.mark.parametrize("front_end, figure_count", [(funSifta.pSifta, 3), (funSifta.pSiftaandFFT, 2)])
def test_layout_calls_act_on_their_figures_and_show_is_called_once(
        front_end, figure_count, decomposition, figures, monkeypatch):
    seen = []
    for name in ("tight_layout", "subplots_adjust", "show"):
        original = getattr(figures, name)

        def recording(*args, _name=name, _original=original, **kwargs):
            seen.append((_name, figures.gcf().number, args, kwargs, len(figures.get_fignums())))
            return _original(*args, **kwargs)

        monkeypatch.setattr(figures, name, recording)
    decomposition(modes(2))
    front_end(np.zeros(M), 10, "EMD")

    last = figure_count
    assert seen == [
        ("tight_layout", 1, (), {}, 1),
        ("subplots_adjust", 1, (), {"top": 0.95}, 1),
        ("tight_layout", last, (), {}, last),
        ("show", last, (), {}, last),
    ]


class Fails(Exception):
    pass


def fails(*args):
    raise Fails


@pytest.mark.parametrize("front_end", FRONT_ENDS)
@pytest.mark.parametrize("FsOrT, result, error, message", [
    ([0.0], None, ValueError, "{f}: 参数 FsOrT 应为正的有限采样频率或与 data 等长的时间向量，实际为 1 个值的时间向量，而 data 有 8 个样本\n"
     "{f}: argument FsOrT must be a positive finite sampling frequency or a time vector as long as data, "
     "got a time vector of 1 values for 8 samples"),
    (0, None, ValueError, "{f}: 参数 FsOrT 应为正的有限采样频率或与 data 等长的时间向量，实际为 0 (int)\n"
     "{f}: argument FsOrT must be a positive finite sampling frequency or a time vector as long as data, got 0 (int)"),
    (100, (modes(2), 0.1), ValueError, "need more than 2 values to unpack"),
    (100, (modes(2), 0.1, np.zeros(M), None), ValueError, "too many values to unpack (expected 3)"),
])
def test_failures_before_any_figure(front_end, FsOrT, result, error, message, module_attrs, figures):
    calls = []
    module_attrs(kSifta=lambda *args: calls.append(args) or result)
    with pytest.raises(error) as caught:
        front_end(np.zeros(M), FsOrT, "EMD")
    assert str(caught.value) == message.format(f=front_end.__name__)
    assert (len(calls), figures.get_fignums()) == (0 if result is None else 1, [])


@pytest.mark.parametrize("front_end, imf, t, reconError, error, registered", [
    # A time vector whose length differs from the signal's is refused before any figure.
    (funSifta.pSifta, modes(2), list(range(M - 1)), None, ValueError, []),
    (funSifta.pSiftaandFFT, modes(2), list(range(M - 1)), None, ValueError, []),
    # An error vector of the wrong length: the last figure fails.
    (funSifta.pSifta, modes(2), 10, np.zeros(M - 1), ValueError, [1, 2, 3]),
    (funSifta.pSiftaandFFT, modes(2), 10, np.zeros(M - 1), ValueError, [1, 2]),
    # A matrix without rows is not drawn: pyplot hands back no array to index.
    (funSifta.pSifta, np.zeros((0, M)), 10, None, TypeError, [1]),
    (funSifta.pSiftaandFFT, np.zeros((0, M)), 10, None, IndexError, [1]),
])
def test_a_failure_while_drawing_leaves_the_figures_made_so_far(
        front_end, imf, t, reconError, error, registered, decomposition, figures, monkeypatch):
    shown = []
    monkeypatch.setattr(figures, "show", lambda *a, **k: shown.append(a))
    decomposition(imf, reconError=reconError)
    with pytest.raises(error):
        front_end(np.zeros(M), t, "EMD")
    assert (figures.get_fignums(), shown) == (registered, [])


@pytest.mark.parametrize("front_end", FRONT_ENDS)
def test_a_failure_inside_kSifta_passes_unchanged(front_end, module_attrs, figures):
    module_attrs(kSifta=fails)
    with pytest.raises(Fails):
        front_end(np.zeros(M), 10, "EMD")
    assert figures.get_fignums() == []


# --- pSiftaResult ----------------------------------------------------------------------


def fingerprint(fig):
    """What a reader sees drawn in a figure: titles, x-labels, every curve's
    data (pSiftaResult lays its figures out and names the last row its own way)."""
    def axes(ax):
        curves = [tuple(map(tuple, line.get_data_3d())) if ax.name == "3d" else tuple(map(tuple, line.get_xydata()))
                  for line in ax.get_lines()]
        return (ax.name, ax.get_title(), ax.get_xlabel(), getattr(ax, "get_zlabel", str)(), curves)
    return (suptitle(fig), [axes(ax) for ax in fig.axes])


DRAWN_BY = [pytest.param(funSifta.pSifta, False, id="pSifta"),
            pytest.param(funSifta.pSiftaandFFT, True, id="pSiftaandFFT")]


@pytest.mark.parametrize("n", [1, 3])
@pytest.mark.parametrize("FsOrT", [100, [0.0, 0.1, 0.3, 0.35, 1.0, 1.5, 1.75, 2.0]], ids=["Fs", "time-vector"])
@pytest.mark.parametrize("front_end, andFFT", DRAWN_BY)
def test_pSiftaResult_draws_the_front_end_figures_and_returns_them_unshown(
        front_end, andFFT, FsOrT, n, decomposition, figures, monkeypatch):
    imf = modes(n)
    data = imf.sum(axis=0) + np.linspace(0.0, 0.5, M)  # a non-zero reconstruction error
    calls = decomposition(imf)
    front_end(data, FsOrT, "EEMD")
    expected = [fingerprint(figures.figure(k)) for k in figures.get_fignums()]
    figures.close("all")

    shown = []
    monkeypatch.setattr(figures, "show", lambda *a, **k: shown.append(a))
    drawn = funSifta.pSiftaResult(data, FsOrT, "EEMD", imf, andFFT)

    assert type(drawn) is list and drawn == [figures.figure(k) for k in figures.get_fignums()]
    assert [fingerprint(f) for f in drawn] == expected
    assert (len(calls), shown) == (1, [])  # kSifta ran for the front-end alone


def test_pSiftaResult_draws_the_error_that_kSifta_returns(signal, figures):
    data = signal[:300]
    imf, _, reconError = funSifta.kSifta(data, 1000, "EWT", {"MaxNumIMFs": 3})
    for andFFT in (False, True):
        error_figure = funSifta.pSiftaResult(data, 1000, "EWT", imf, andFFT=andFFT)[-1]
        ax = error_figure.axes[0]
        np.testing.assert_array_equal(ax.get_lines()[0].get_ydata(), reconError)
        assert ax.get_title() == f"EWT重构误差 (RMSE: {np.sqrt(np.mean(reconError ** 2)):.2e})"


@pytest.mark.parametrize("andFFT, count", [
    (False, 3), (True, 2), (0, 3), (1, 2), (np.bool_(True), 2), ("", 3), ([0], 2), (None, 3)])
def test_pSiftaResult_chooses_by_the_truth_of_andFFT(andFFT, count, figures):
    imf = modes(2)
    assert len(funSifta.pSiftaResult(imf.sum(axis=0), 10, "VMD", imf, andFFT)) == count
    assert len(figures.get_fignums()) == count


def test_pSiftaResult_takes_a_nested_list_and_keywords(figures):
    imf = modes(2)
    drawn = funSifta.pSiftaResult(imf=imf.tolist(), methodSel="EMD", FsOrT=10, data=list(imf.sum(axis=0)))
    assert len(drawn) == 3
    np.testing.assert_array_equal(drawn[0].axes[1].get_lines()[0].get_ydata(), imf[0])


def test_pSiftaResult_lays_out_the_last_figure_and_shows_nothing(figures, monkeypatch):
    seen = []
    for name in ("tight_layout", "show"):
        original = getattr(figures, name)
        monkeypatch.setattr(figures, name, lambda *a, _n=name, _o=original, **k: (
            seen.append((_n, figures.gcf().number)), _o(*a, **k))[1])
    imf = modes(2)
    funSifta.pSiftaResult(imf.sum(axis=0), 10, "EMD", imf, True)
    assert seen == [("tight_layout", 1), ("tight_layout", 2)]


def imf_shape_error(shape, m=M):
    return (f"pSiftaResult: 参数 imf 应为 n×m 的模态矩阵（n ≥ 1 行，m = len(data) = {m} 列），实际形状为 {shape}\n"
            f"pSiftaResult: argument imf must be an n x m mode matrix (n >= 1 rows, m = len(data) = {m} columns), "
            f"got shape {shape}")


@pytest.mark.parametrize("args, kwargs, error, message", [
    # Binding, worded as for every function.
    ((np.zeros(M), 10, "EMD"), {}, TypeError, "pSiftaResult() takes at least 4 positional arguments (3 given)"),
    ((np.zeros(M), 10, "EMD", modes(2), True, 1), {}, TypeError,
     "pSiftaResult() takes at most 5 positional arguments (6 given)"),
    ((np.zeros(M), 10, "EMD", modes(2)), {"options": None}, TypeError,
     "pSiftaResult() got an unexpected keyword argument 'options'"),
    ((np.zeros(M), 10, "EMD", modes(2)), {"imf": modes(2)}, TypeError,
     "pSiftaResult() got multiple values for keyword argument 'imf'"),
    # A matrix that does not fit the signal.
    ((np.zeros(M), 10, "EMD", np.zeros(M)), {}, ValueError, imf_shape_error(f"({M},)")),
    ((np.zeros(M), 10, "EMD", np.zeros((0, M))), {}, ValueError, imf_shape_error(f"(0, {M})")),
    ((np.zeros(M), 10, "EMD", np.zeros((3, 1))), {}, ValueError, imf_shape_error("(3, 1)")),
    ((np.zeros(M), 10, "EMD", np.zeros((3, M + 1))), {}, ValueError, imf_shape_error(f"(3, {M + 1})")),
    ((np.zeros(M), 10, "EMD", np.zeros((2, 2, M))), {}, ValueError, imf_shape_error(f"(2, 2, {M})")),
    ((np.zeros(M), 10, "EMD", 1.5), {}, ValueError, imf_shape_error("()")),
    # The time axis, checked as by the front-ends.
    ((np.zeros(M), [0.0], "EMD", modes(2)), {}, ValueError,
     "pSiftaResult: 参数 FsOrT 应为正的有限采样频率或与 data 等长的时间向量，实际为 1 个值的时间向量，而 data 有 8 个样本\n"
     "pSiftaResult: argument FsOrT must be a positive finite sampling frequency or a time vector as long as data, "
     "got a time vector of 1 values for 8 samples"),
    ((np.zeros(M), -1, "EMD", modes(2)), {}, ValueError,
     "pSiftaResult: 参数 FsOrT 应为正的有限采样频率或与 data 等长的时间向量，实际为 -1 (int)\n"
     "pSiftaResult: argument FsOrT must be a positive finite sampling frequency or a time vector as long as data, "
     "got -1 (int)"),
    ((np.full(M, np.nan), 10, "EMD", modes(2)), {}, ValueError,
     "pSiftaResult: 参数 data 的样本应为有限值，data[0] 为 nan\n"
     "pSiftaResult: argument data must hold finite samples, data[0] is nan"),
])
def test_pSiftaResult_failures_before_any_figure(args, kwargs, error, message, figures):
    with pytest.raises(error) as caught:
        funSifta.pSiftaResult(*args, **kwargs)
    assert str(caught.value) == message
    assert figures.get_fignums() == []


class Untruthful:
    def __bool__(self):
        raise Fails


def test_pSiftaResult_a_failing_choice_passes_unchanged_before_any_figure(figures):
    imf = modes(2)
    with pytest.raises(Fails):
        funSifta.pSiftaResult(imf.sum(axis=0), 10, "EMD", imf, Untruthful())
    assert figures.get_fignums() == []


# --- many rows ----------------------------------------------------------------------


def drawn_texts(fig):
    """The texts a reader sees in a figure's 2-D axes: titles, labels and the
    tick labels inside the view."""
    found = list(fig.texts)
    for ax in fig.axes:
        if ax.name == "3d":
            continue
        found += [ax.title, ax.xaxis.label, ax.yaxis.label]
        for axis in (ax.xaxis, ax.yaxis):
            low, high = sorted(axis.get_view_interval())
            slack = 1e-9 * (high - low)
            found += [tick.label1 for tick in axis.get_major_ticks() if low - slack <= tick.get_loc() <= high + slack]
    return [t for t in found if t.get_visible() and t.get_text()]


def overprinted(fig):
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    shown = drawn_texts(fig)
    boxes = [t.get_window_extent(renderer) for t in shown]
    return [(shown[i].get_text(), shown[j].get_text())
            for i in range(len(shown)) for j in range(i + 1, len(shown)) if boxes[i].overlaps(boxes[j])]


def tones(n, m=2000, fs=1000):
    """n rows of tones spread from 200 Hz down, and their sum."""
    t = np.arange(m) / fs
    imf = np.array([(1 + 0.1 * k) * np.sin(2 * np.pi * 200 / 1.6**k * t) for k in range(n)])
    return imf.sum(axis=0), imf


def first_figures(n, how, decomposition, figures):
    """The stacked (or spectrum) figure and the 3-D view (or None) that `how` draws of n rows."""
    data, imf = tones(n)
    if how in ("pSifta", "pSiftaandFFT"):
        decomposition(imf)
        figures.show = lambda: None
        getattr(funSifta, how)(data, 1000, "EEMD")
        drawn = [figures.figure(k) for k in figures.get_fignums()]
    else:
        drawn = funSifta.pSiftaResult(data, 1000, "EEMD", imf, how == "pSiftaResult-FFT")
    return drawn[0], (drawn[1] if how in ("pSifta", "pSiftaResult") else None)


@pytest.mark.parametrize("n", [2, 7, 14])
@pytest.mark.parametrize("how", ["pSifta", "pSiftaandFFT", "pSiftaResult", "pSiftaResult-FFT"])
def test_no_text_overprints_another(n, how, decomposition, figures, monkeypatch):
    monkeypatch.setattr(figures, "show", lambda: None)
    stacked, _ = first_figures(n, how, decomposition, figures)
    assert overprinted(stacked) == []


@pytest.mark.parametrize("andFFT", [False, True])
def test_pSiftaResult_grows_with_its_rows(andFFT, figures):
    heights = []
    for n in (2, 7, 14):
        data, imf = tones(n)
        heights.append(funSifta.pSiftaResult(data, 1000, "EMD", imf, andFFT)[0].get_figheight())
    assert heights[0] < heights[1] < heights[2]


@pytest.mark.parametrize("n", [2, 14, 24])
def test_pSiftaResult_3d_view_has_a_colour_for_every_lane_and_its_legend_beside_the_axes(n, figures):
    data, imf = tones(n, m=200)
    view = funSifta.pSiftaResult(data, 1000, "EMD", imf)[1]
    ax = view.axes[0]
    colours = {tuple(matplotlib.colors.to_rgba(line.get_color())) for line in ax.get_lines()}
    assert len(colours) == n + 1
    view.canvas.draw()
    legend = ax.get_legend().get_window_extent()
    assert legend.x0 >= ax.get_window_extent().x1 and legend.x1 <= view.bbox.x1
    assert texts(ax.get_legend().get_texts()) == ["原始信号"] + [f"IMF{k}" for k in range(1, n)] + ["趋势"]


@pytest.mark.parametrize("methodSel, stacked, lane, spectrum", [
    ("EMD", "趋势", "趋势", "趋势 频谱"),
    ("ICEEMDAN", "趋势", "趋势", "趋势 频谱"),
    ("VMD", "IMF 3", "IMF3", "IMF 3 频谱"),
    ("EWT", "IMF 3", "IMF3", "IMF 3 频谱"),
    ("my method", "IMF 3", "Res", "Res 频谱"),
])
def test_pSiftaResult_names_the_last_row_for_what_it_is(methodSel, stacked, lane, spectrum, figures):
    data, imf = tones(3, m=200)
    rows, view, _ = funSifta.pSiftaResult(data, 1000, methodSel, imf)
    spectra = funSifta.pSiftaResult(data, 1000, methodSel, imf, True)[0]
    assert rows.axes[-1].get_ylabel() == stacked
    assert texts(view.axes[0].get_yticklabels())[-1] == lane
    assert [ax.get_ylabel() for ax in spectra.axes[-2:]] == [stacked if stacked != "IMF 3" or lane != "Res" else "Res",
                                                             spectrum]
