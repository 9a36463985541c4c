"""kSiftaMany on one machine: each result is kSifta's under the signal's own
seed, the input forms, the batch's own option keys, argument errors, a failing
signal, the progress bar and Ctrl-C."""
import _thread
import io
import itertools
import sys
import threading
import time
import types

import numpy as np
import pytest
from PyEMD import CEEMDAN, EEMD

import funSifta
from conftest import LOSSY_BY_DESIGN, METHODS, SMALL_OPTIONS, invalid_method, tones

pytestmark = LOSSY_BY_DESIGN


def global_seeded(cls):
    """A PyEMD ensemble class that takes its noise seed from numpy's global
    generator, so that np.random.seed decides its noise."""
    class Seeded(cls):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self.noise_seed(int(np.random.randint(2**32, dtype=np.uint64)))
    return Seeded


@pytest.fixture
def ensembles_from_numpy(module_attrs):
    module_attrs(EEMD=global_seeded(EEMD), CEEMDAN=global_seeded(CEEMDAN))


@pytest.fixture
def batch():
    """Three short signals of different lengths."""
    return [tones(m=m, seed=i) for i, m in enumerate((120, 160, 96))]


def seeds_for(seed, n):
    """The seeds a batch of n draws after np.random.seed(seed), and the global
    generator's state once it has drawn them."""
    np.random.seed(seed)
    seeds = np.random.randint(0, 2**32, size=n, dtype=np.uint32).tolist()
    return seeds, np.random.get_state()


def same_state(a, b):
    return all(np.array_equal(x, y) for x, y in zip(a, b, strict=True))


def assert_same_results(got, expected):
    assert len(got) == len(expected)
    for (imf, elapsed, error), (imf0, _, error0) in zip(got, expected, strict=True):
        assert imf.dtype == imf0.dtype and np.array_equal(imf, imf0)
        assert np.array_equal(error, error0)
        assert elapsed >= 0.0


@pytest.mark.parametrize("method", METHODS)
def test_each_result_is_kSifta_under_its_seed(ensembles_from_numpy, batch, method):
    seeds, after_draws = seeds_for(11, len(batch))
    expected = []
    for signal, seed in zip(batch, seeds, strict=True):
        np.random.seed(seed)
        expected.append(funSifta.kSifta(signal, 1000, method, dict(SMALL_OPTIONS[method])))

    np.random.seed(11)
    got = funSifta.kSiftaMany(batch, 1000, method, dict(SMALL_OPTIONS[method]))
    assert same_state(np.random.get_state(), after_draws)  # only the draws moved it
    assert_same_results(got, expected)
    assert [imf.shape[1] for imf, _, _ in got] == [len(s) for s in batch]


def test_np_random_seed_repeats_a_batch_and_another_seed_changes_it(batch):
    runs = {}
    for seed in (3, 3, 4):
        np.random.seed(seed)
        runs.setdefault(seed, []).append(funSifta.kSiftaMany(batch, 1000, "ICEEMDAN", {"NE": 2}))
    assert_same_results(runs[3][0], runs[3][1])
    assert not np.array_equal(runs[3][0][0][0], runs[4][0][0][0])


@pytest.mark.parametrize("form", [np.array, list, tuple])
def test_input_forms_give_the_same_batch(form):
    rows = np.vstack([tones(m=100, seed=i) for i in range(3)])
    np.random.seed(5)
    expected = funSifta.kSiftaMany(rows, 1000, "ICEEMDAN", {"NE": 2})
    np.random.seed(5)
    assert_same_results(funSifta.kSiftaMany(form(rows), 1000, "ICEEMDAN", {"NE": 2}), expected)


def test_native_error_has_kSiftas_bits():
    """A signal of -0.0: its error is -0.0 - (+0.0), numpy's column sums
    starting at +0.0; np.array_equal does not tell the zeros apart, the bytes do."""
    signal = np.full(50, -0.0)
    imf0, _, error0 = funSifta.kSifta(signal, 1000, "EMD", {})
    ((imf, _, error),) = funSifta.kSiftaMany([signal], 1000, "EMD", {})
    assert imf.tobytes() == imf0.tobytes() and error.tobytes() == error0.tobytes()


def test_dask_array_without_a_cluster_is_decomposed_here():
    da = pytest.importorskip("dask.array")
    rows = np.vstack([tones(m=100, seed=i) for i in range(5)])
    np.random.seed(5)
    expected = funSifta.kSiftaMany(rows, 1000, "ICEEMDAN", {"NE": 2})
    np.random.seed(5)
    got = funSifta.kSiftaMany(da.from_array(rows, chunks=(2, 50)), 1000, "ICEEMDAN", {"NE": 2})
    assert_same_results(got, expected)


@pytest.mark.parametrize("method", ["EEMD", "ICEEMDAN"])
def test_results_do_not_depend_on_the_thread_count(batch, method):
    runs = []
    for workers in (1, 2, 5):
        np.random.seed(9)
        runs.append(funSifta.kSiftaMany(batch * 3, 1000, method, {"NE": 3, "workers": workers}))
    assert_same_results(runs[1], runs[0])
    assert_same_results(runs[2], runs[0])


def test_dask_is_imported_only_when_used():
    from test_module import run_python

    imported = run_python("""
        import json, sys
        import numpy as np
        import funSifta
        funSifta.kSiftaMany(np.random.default_rng(0).standard_normal((3, 64)), 1000, "EMD")
        funSifta.kSiftaMany([np.ones(64)], 1000, "EWT", {"progress": False})
        print(json.dumps(sorted(m for m in sys.modules if m.split(".")[0] in ("dask", "distributed"))))
    """)
    assert imported == []


def test_keys_the_method_does_not_read_are_warned_about_once_per_batch(batch):
    for options in ({"K": 3}, {"K": 3, "engine": "pyemd"}):
        with pytest.warns(UserWarning) as caught:
            funSifta.kSiftaMany(batch * 3, 1000, "EMD", options)
        assert len(caught) == 1 and str(caught[0].message).startswith("kSiftaMany: ")


def test_empty_batch_draws_nothing():
    np.random.seed(1)
    before = np.random.get_state()
    assert funSifta.kSiftaMany(np.zeros((0, 8)), 1000, "EMD") == []
    assert funSifta.kSiftaMany([], 1000, "EMD", {"progress": True}) == []
    assert same_state(np.random.get_state(), before)


def test_batch_keys_stay_with_the_batch(module_attrs, batch):
    seen = []

    def kSifta(data, FsOrT, methodSel, options=None):
        seen.append((len(data), FsOrT, methodSel, options))
        return "result", 0.0, None

    module_attrs(kSifta=kSifta)
    options = {"NE": 2, "workers": 2, "progress": False, "client": None}
    kept = dict(options)
    results = funSifta.kSiftaMany(batch, 500, "EEMD", options)
    assert results == [("result", 0.0, None)] * 3
    assert seen == [(len(s), 500, "EEMD", {"NE": 2}) for s in batch]
    assert options == kept  # the caller's dictionary is not touched
    funSifta.kSiftaMany(batch, 500, "EMD")
    assert seen[-1][3] is None


SIGNALS = [tones(m=64, seed=0), tones(m=64, seed=1)]
NOT_A_BATCH = ("kSiftaMany: 参数 signals 应为二维数组(每行一个信号)、一维信号的序列或按行分块的 Dask 数组，实际为 {0}\n"
               "kSiftaMany: argument signals must be a 2-D array (one signal a row), a sequence of 1-D signals or a "
               "Dask array chunked along its rows, got {0}")
NOT_A_SIGNAL = ("kSiftaMany: 参数 signals[{0}] 应为一维信号(单个信号请用 kSifta)，实际为 {1}\n"
                "kSiftaMany: argument signals[{0}] must be a 1-D signal (a single signal goes to kSifta), got {1}")
BATCH_ERRORS = [
    (dict(signals=SIGNALS, methodSel="ewt"), ValueError,
     invalid_method("kSiftaMany", "'ewt' (str)", "EWT")),
    (dict(options=[("NE", 2)]), TypeError,
     "kSiftaMany: 参数 options 应为映射（如 dict）或 None，实际为 [('NE', 2)] (list)\n"
     "kSiftaMany: argument options must be a mapping (a dict, say) or None, got [('NE', 2)] (list)"),
    (dict(signals=np.zeros(5)), TypeError, NOT_A_BATCH.format("numpy.ndarray (1-D)")),
    (dict(signals=np.zeros((2, 3, 4))), TypeError, NOT_A_BATCH.format("numpy.ndarray (3-D)")),
    (dict(signals="signal"), TypeError, NOT_A_BATCH.format("str")),
    (dict(signals=None), TypeError, NOT_A_BATCH.format("NoneType")),
    (dict(signals=[1.0, 2.0, 3.0]), TypeError, NOT_A_SIGNAL.format(0, "float (0-D)")),
    (dict(signals=[SIGNALS[0], np.zeros((2, 64))]), TypeError, NOT_A_SIGNAL.format(1, "numpy.ndarray (2-D)")),
    (dict(options={"workers": 0}), ValueError,
     "kSiftaMany: 选项 workers 应在 1 到 1024 之间，实际为 0 (int)\n"
     "kSiftaMany: option workers must be from 1 to 1024, got 0 (int)"),
    (dict(options={"workers": True}), TypeError,
     "kSiftaMany: 选项 workers 应为整数或 None，实际为 True (bool)\n"
     "kSiftaMany: option workers must be an integer or None, got True (bool)"),
    (dict(options={"progress": 1}), TypeError,
     "kSiftaMany: 选项 progress 应为 True、False 或 None，实际为 1 (int)\n"
     "kSiftaMany: option progress must be True, False or None, got 1 (int)"),
    (dict(options={"client": "tcp://127.0.0.1:8786"}), TypeError,
     "kSiftaMany: 选项 client 应为 dask.distributed.Client，实际为 'tcp://127.0.0.1:8786' (str)\n"
     "kSiftaMany: option client must be a dask.distributed.Client, got 'tcp://127.0.0.1:8786' (str)"),
    (dict(options={"engine": "numba"}), ValueError,
     "kSiftaMany: 选项 engine 只能是 'native' 或 'pyemd'，实际为 'numba' (str)\n"
     "kSiftaMany: option engine must be 'native' or 'pyemd', got 'numba' (str)"),
]


@pytest.mark.parametrize("call, error, message", BATCH_ERRORS)
def test_argument_errors_before_any_work(module_attrs, call, error, message):
    module_attrs(kSifta=lambda *a: pytest.fail("no signal is decomposed"))
    np.random.seed(0)
    before = np.random.get_state()
    args = dict(signals=SIGNALS, FsOrT=1000, methodSel="EMD", options=None) | call
    with pytest.raises(error) as raised:
        funSifta.kSiftaMany(**args)
    assert str(raised.value) == message
    assert same_state(np.random.get_state(), before)


def test_binding_errors_as_for_the_other_functions():
    with pytest.raises(TypeError, match=r"^kSiftaMany\(\) takes at least 3 positional arguments \(2 given\)$"):
        funSifta.kSiftaMany(SIGNALS, 1000)
    with pytest.raises(TypeError, match=r"^kSiftaMany\(\) got an unexpected keyword argument 'data'$"):
        funSifta.kSiftaMany(SIGNALS, 1000, "EMD", data=1)


def with_infinity(signal):
    signal = signal.copy()
    signal[10] = np.inf
    return signal


@pytest.mark.parametrize("bad_signal", [
    lambda s: np.array([1.0]),  # too short
    with_infinity,              # not finite
    lambda s: s + 1j,           # complex
])
@pytest.mark.parametrize("options", [{}, {"engine": "pyemd"}], ids=["native", "pyemd"])
def test_a_failing_signal_raises_what_kSifta_raises_for_it(batch, bad_signal, options):
    bad = batch[:1] + [bad_signal(batch[0])] + batch[1:]
    with pytest.raises(Exception) as alone:
        funSifta.kSifta(bad[1], 1000, "EMD", options)
    np.random.seed(2)
    _, after_draws = seeds_for(2, len(bad))
    np.random.seed(2)
    with pytest.raises(type(alone.value)) as raised:
        funSifta.kSiftaMany(bad, 1000, "EMD", options)
    cause = raised.value.__cause__
    assert type(cause) is type(alone.value) and str(cause) == str(alone.value)
    assert str(raised.value) == (f"kSiftaMany: 第 1 个信号分解出错 / signal 1 failed: {type(cause).__name__}: {cause}")
    assert same_state(np.random.get_state(), after_draws)
    assert len(funSifta.kSiftaMany(batch, 1000, "EMD")) == 3  # still usable


class Odd(Exception):
    def __init__(self, a, b):
        super().__init__(a, b)


def test_a_cause_that_takes_no_message_is_reported_as_RuntimeError(module_attrs, batch):
    def kSifta(*args):
        raise Odd(1, 2)

    module_attrs(kSifta=kSifta)
    with pytest.raises(RuntimeError, match=r"^kSiftaMany: 第 0 个信号分解出错 / signal 0 failed: .*Odd: \(1, 2\)$") as raised:
        funSifta.kSiftaMany(batch, 1000, "EMD")
    assert type(raised.value.__cause__) is Odd


class Terminal(io.StringIO):
    def isatty(self):
        return True


def slow_clock(step):
    """A clock that moves `step` seconds at every reading."""
    readings = itertools.count(0, step)
    return types.SimpleNamespace(time=lambda: float(next(readings)), sleep=time.sleep)


@pytest.mark.parametrize("setting, stream, step, shown", [
    (True, io.StringIO, 0, True),
    (False, Terminal, 10, False),
    (None, io.StringIO, 10, False),  # nobody watches
    (None, Terminal, 0, False),      # over in no time
    (None, Terminal, 10, True),      # long, on a terminal
])
def test_progress_bar(module_attrs, monkeypatch, batch, setting, stream, step, shown):
    module_attrs(time=slow_clock(step))
    err = stream()
    monkeypatch.setattr(sys, "stderr", err)
    options = {"NE": 2} if setting is None else {"NE": 2, "progress": setting}
    funSifta.kSiftaMany(batch * 2, 1000, "ICEEMDAN", options)
    out = err.getvalue()
    assert ("6/6" in out and "kSiftaMany" in out and "信号" in out) == shown, out


# A batch long enough to be interrupted half a second in, on each path.
LONG_BATCHES = {
    "one after another": (400, 400, "EMD", {"engine": "pyemd"}),
    "native, on all cores": (1000, 1000, "EEMD", {"NE": 100}),
}


@pytest.mark.parametrize("path", LONG_BATCHES)
def test_ctrl_c_stops_the_batch_within_a_second_and_restores_the_generator(batch, path):
    count, m, method, options = LONG_BATCHES[path]
    long_batch = [tones(m=m, seed=i) for i in range(count)]
    _, after_draws = seeds_for(0, len(long_batch))
    pressed = []

    def press():  # Ctrl-C as the interpreter sees it
        pressed.append(time.monotonic())
        _thread.interrupt_main()

    timer = threading.Timer(0.5, press)
    np.random.seed(0)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            funSifta.kSiftaMany(long_batch, 1000, method, options)
        assert time.monotonic() - pressed[0] < 1.0
    finally:
        timer.cancel()
    assert same_state(np.random.get_state(), after_draws)
    assert len(funSifta.kSiftaMany(batch, 1000, "EMD")) == 3  # still usable
