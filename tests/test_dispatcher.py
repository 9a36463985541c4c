"""kSifta: name check, options merge, the timed call and the reconstruction error."""
import copy
import types
import warnings

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp
from PyEMD import CEEMDAN, EEMD

import funSifta
from conftest import ENSEMBLES, METHOD_FACTS, METHODS, reads_in_warning, seeded_ensemble
from conftest import METHOD_FUNCTIONS as FUNCTIONS

M = 16

class Log:
    """What the stand-ins saw, in the order they saw it."""

    def __init__(self):
        self.events = []
        self.calls = []


@pytest.fixture
def log(module_attrs):
    """Every method function, the clock and numpy replaced by recording stand-ins.

    A method returns a fresh 2 x M IMF matrix whose rows add up to `data`
    plus one, so the reconstruction error is -1 everywhere."""
    log = Log()
    readings = iter([10.0, 12.5, 20.0, 21.0])

    def method(name):
        def decompose(*args, **kwargs):
            log.events.append(name)
            log.calls.append((name, args, kwargs, list(args[1].items()) if len(args) > 1 else None))
            data = np.asarray(args[0], dtype=float)
            return np.vstack([data / 2, data / 2 + 1])
        return decompose

    def clock(*args):
        log.events.append("time")
        return next(readings)

    def total(*args, **kwargs):
        log.events.append("sum")
        return np.sum(*args, **kwargs)

    module_attrs(**{f: method(f) for f in FUNCTIONS.values()},
                 time=types.SimpleNamespace(time=clock), np=types.SimpleNamespace(sum=total))
    return log


def data():
    return np.arange(M, dtype=float)


def received(log):
    """The effective options of the one method call, as (key, value) pairs."""
    assert len(log.calls) == 1
    return log.calls[0][3]


@pytest.mark.parametrize("method", METHODS)
def test_defaults_reach_the_selected_function_alone(log, method):
    x = data()
    funSifta.kSifta(x, 1000, method)
    [(name, args, kwargs, options)] = log.calls
    assert name == FUNCTIONS[method]
    assert len(args) == 2 and kwargs == {} and args[0] is x
    defaults = METHOD_FACTS[method].defaults
    assert options == [(k, v) for k, v, _ in defaults]
    assert [type(v) for _, v in options] == [t for _, _, t in defaults]


@pytest.mark.parametrize("method", METHODS)
def test_caller_options_override_in_place_and_extras_follow(log, method):
    facts = METHOD_FACTS[method]
    last_key = facts.defaults[-1][0]
    caller = {"workers": 2, last_key: facts.override}  # a key every method accepts
    before = copy.deepcopy(caller)
    funSifta.kSifta(data(), 1000, method, caller)
    expected = [(k, facts.override if k == last_key else v) for k, v, _ in facts.defaults] + [("workers", 2)]
    assert received(log) == expected
    assert caller == before and list(caller) == list(before)


@pytest.mark.parametrize("method, options, expected", [
    ("EEMD", {"NE": 50}, [("NE", 50), ("Nstd", 0.2)]),
    ("EMD", {"MaxNumIMFs": None}, [("MaxNumIMFs", None)]),
    ("VMD", {"tol": 5e-6, "alpha": 1, "engine": "native", "progress": True},
     [("alpha", 1), ("K", None), ("tol", 5e-6), ("engine", "native"), ("progress", True)]),
    ("VMD", types.MappingProxyType({"K": 4}), [("alpha", 2000), ("K", 4), ("tol", 1e-06)]),
])
def test_merge(log, method, options, expected):
    funSifta.kSifta(data(), 1000, method, options)
    assert received(log) == expected


# Keys the method does not read: one warning per call, and they go no further.
@pytest.mark.parametrize("method, options, expected, unknown, reads, guesses", [
    ("EMD", {"K": 4}, [("MaxNumIMFs", 10)], "'K'", "MaxNumIMFs", ("", "")),
    ("EEMD", {"ne": 2, "Nstd": 0.1, 3: "x"}, [("NE", 100), ("Nstd", 0.1)], "'ne', 3", "NE, Nstd",
     ("；'ne' 是否想写 'NE'？", "; 'ne': did you mean 'NE'?")),
    ("VMD", {"Alpha": 5, "k": 2, "wrokers": 2, "tau": 0}, [("alpha", 2000), ("K", None), ("tol", 1e-06)],
     "'Alpha', 'k', 'wrokers', 'tau'", "alpha, K, tol",
     ("；'Alpha' 是否想写 'alpha'？'k' 是否想写 'K'？'wrokers' 是否想写 'workers'？",
      "; 'Alpha': did you mean 'alpha'? 'k': did you mean 'K'? 'wrokers': did you mean 'workers'?")),
])
def test_unknown_keys_warn_once_and_are_dropped(log, method, options, expected, unknown, reads, guesses):
    reads_zh, reads_en = reads_in_warning(method, reads)
    message = (f"kSifta: 方法 {method} 不读取选项 {unknown}，已忽略；它读取的选项为 {reads_zh}（另接受 engine, workers, "
               f"progress, client）{guesses[0]}\nkSifta: method {method} does not read the option(s) {unknown}, which "
               f"are ignored; it reads {reads_en} (and accepts engine, workers, progress, client){guesses[1]}")
    with pytest.warns(UserWarning) as warned:
        funSifta.kSifta(data(), 1000, method, options)
    assert [str(w.message) for w in warned] == [message]
    assert received(log) == expected


class KeysInOrder:
    """A mapping that is no dict: keys() and item access only."""

    def __init__(self, pairs):
        self.pairs = dict(pairs)

    def keys(self):
        return list(self.pairs)

    def __getitem__(self, key):
        return self.pairs[key]


def test_a_mapping_that_is_no_dict_is_read_in_its_own_key_order(log):
    funSifta.kSifta(data(), 1000, "ICEEMDAN", KeysInOrder([("workers", 1), ("NE", 5), ("engine", "pyemd")]))
    assert received(log) == [("NE", 5), ("Nstd", 0.2), ("MaxIter", 1000), ("workers", 1), ("engine", "pyemd")]


def test_every_call_gets_fresh_dictionaries(module_attrs):
    seen, contents = [], []

    def spoil(x, options):
        seen.append(options)
        contents.append(dict(options))
        options.clear()
        return np.asarray(x)[None, :]

    module_attrs(eemd=spoil)
    empty = {}
    for options in (None, empty, None):
        funSifta.kSifta(data(), 1000, "EEMD", options)
    assert contents == [{"NE": 100, "Nstd": 0.2}] * 3
    assert seen[1] is not empty and empty == {}
    assert len({id(o) for o in seen}) == 3


@pytest.mark.parametrize("options, shown", [
    ([], "[] (list)"),
    ([("NE", 50)], "[('NE', 50)] (list)"),
    ("NE", "'NE' (str)"),
    (5, "5 (int)"),
])
def test_options_that_are_not_a_mapping(log, options, shown):
    with pytest.raises(TypeError) as raised:
        funSifta.kSifta(data(), 1000, "EEMD", options)
    assert str(raised.value) == (f"kSifta: 参数 options 应为映射（如 dict）或 None，实际为 {shown}\n"
                                 f"kSifta: argument options must be a mapping (a dict, say) or None, got {shown}")
    assert log.events == []


class KeysFails(KeysInOrder):
    def keys(self):
        raise AttributeError("inside keys")


class ItemFails(KeysInOrder):
    def __getitem__(self, key):
        raise LookupError(f"no {key}")


@pytest.mark.parametrize("options, error, message", [
    (KeysFails({}), AttributeError, "inside keys"),
    (ItemFails({"NE": 1}), LookupError, "no NE"),
])
def test_a_mapping_that_fails_while_read_raises_its_own_error(log, options, error, message):
    with pytest.raises(error) as raised:
        funSifta.kSifta(data(), 1000, "EEMD", options)
    assert type(raised.value) is error and str(raised.value) == message
    assert log.events == []


class EqualToAll:
    def __eq__(self, other):
        return True


@pytest.mark.parametrize("methodSel", ["emd", "Emd", " EMD", "EMD ", "", "ICEEMDAN\0", "ＥＭＤ",
                                       None, 1, b"EMD", ["EMD"], EqualToAll()])
@pytest.mark.parametrize("options", [None, [("NE", 1)]])
def test_an_invalid_method_name_is_refused_before_anything_else(log, methodSel, options):
    with pytest.raises(ValueError) as raised:
        funSifta.kSifta(data(), 1000, methodSel, options)
    assert str(raised.value).splitlines()[0] == "无效的分解方法选择！"
    assert log.events == []


class Named(str):
    def __eq__(self, other):
        return False

    __hash__ = str.__hash__


@pytest.mark.parametrize("methodSel", [np.str_("CEEMD"), Named("CEEMD"), "".join(["CEE", "MD"])])
def test_a_method_name_is_compared_by_its_text(log, methodSel):
    funSifta.kSifta(data(), 1000, methodSel)
    assert log.calls[0][0] == "ceemd"


def test_two_clock_readings_around_the_one_method_call(log):
    order = []
    options = KeysInOrder([("NE", 5)])
    options.keys = lambda: order.append("merge") or ["NE"]
    funSifta.kSifta(data(), 1000, "CEEMDAN", options)
    # The keys are read by the checks, then by the merge.
    assert order + log.events == ["merge", "merge", "time", "ceemdan", "time", "sum"]


@pytest.mark.parametrize("name, events", [
    ("time", []),
    ("emd", ["time"]),
    ("np", ["time", "emd", "time"]),
])
def test_module_names_are_looked_up_at_the_call(log, module_attrs, name, events):
    module_attrs.delete(name)
    with pytest.raises(NameError, match=f"^name '{name}' is not defined$"):
        funSifta.kSifta(data(), 1000, "EMD")
    assert log.events == events


@pytest.mark.parametrize("method", METHODS)
def test_the_result(log, method):
    x = data()
    original = x.copy()
    result = funSifta.kSifta(x, 1000, method)
    imf, elapsedTime, reconError = result
    assert type(result) is tuple and len(result) == 3
    assert type(elapsedTime) is float and elapsedTime == 2.5
    assert reconError.shape == (M,) and reconError.dtype == np.float64
    assert np.array_equal(reconError, np.full(M, -1.0))
    assert np.array_equal(x, original)


def test_imf_is_the_very_object_the_method_returned(module_attrs):
    class Rows:
        """No array: kSifta must not convert, copy or reshape what it gets."""

    returned = Rows()
    sums = []
    module_attrs(vmd=lambda x, options: returned,
                 np=types.SimpleNamespace(sum=lambda imf, axis: sums.append((imf, axis)) or np.array([2.0, 1.0])))
    imf, _, reconError = funSifta.kSifta([3.0, 1.0], 1000, "VMD")
    assert imf is returned
    assert sums == [(returned, 0)] and np.array_equal(reconError, [1.0, 0.0])


@pytest.mark.parametrize("x", [[5.0, 6.0, 7.0], np.array([[5.0, 6.0, 7.0]]), np.array([[5.0], [6.0], [7.0]])],
                         ids=["list", "row", "column"])
def test_the_error_is_the_signal_minus_the_sum(module_attrs, x):
    module_attrs(emd=lambda x, options: np.full((2, 3), 2.0))
    _, _, reconError = funSifta.kSifta(x, 1000, "EMD")
    assert np.array_equal(reconError, [1.0, 2.0, 3.0])  # one value per sample, whatever the orientation


def error_both_ways(module_attrs, x, imf):
    """kSifta's reconError and warnings for a method returning `imf`, with the
    module's own numpy and with a stand-in np whose sum is numpy's."""
    module_attrs(emd=lambda data, options: imf)
    seen = []
    for np_ in (np, types.SimpleNamespace(sum=np.sum)):
        module_attrs(np=np_)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            _, _, reconError = funSifta.kSifta(x, 1000, "EMD")
        seen.append((reconError, [(w.category, str(w.message)) for w in caught]))
    return seen


def same_bits(a, b):
    return a.dtype == b.dtype and a.shape == b.shape and np.array_equal(a.view(np.int64), b.view(np.int64))


# Rows whose sum depends on the order they are added in, over more columns than
# one block of them.
CANCELLING = np.ascontiguousarray(
    np.tile([[1e16, -1.0, 3.0], [1.0, 1e16, -2.0], [-1e16, 1.0, 1e-300], [1.0, -1e16, 5e-324]], 4)[:, :11])
SIGNAL = np.linspace(1.0, 3.0, 11)

ERROR_CASES = {
    # rows added in order from +0.0: -0.0 rows sum to +0.0, and -0.0 - +0.0 is -0.0
    "negative zeros": (np.full(3, -0.0), np.full((2, 3), -0.0)),
    "one row of negative zeros": (np.full(3, -0.0), np.full((1, 3), -0.0)),
    "one row": (np.array([1.0, 2.0, 3.0]), np.array([[0.5, 2.0, -3.0]])),
    "cancelling rows": (SIGNAL, CANCELLING),
    "subnormal rows": (np.array([1e-310, -0.0, 3e-320]), np.array([[5e-324, 1e-310, -2e-320], [1e-310, -5e-324, 0.0]])),
    "rows that overflow": (np.array([1.0, 2.0, 3.0]), np.full((2, 3), 1e308)),
    "NaN and inf": (np.array([1.0, 2.0, 3.0]), np.array([[np.nan, np.inf, 1.0], [1.0, -np.inf, np.inf]])),
    # one column against three samples: numpy sums the column pairwise and broadcasts
    "one column": (np.array([1.0, 2.0, 3.0]), np.array([[1e16], [1.0], [1.0], [1.0], [1.0], [1.0], [1.0], [1.0],
                                                        [-1e16], [1.0]])),
    "float32 rows": (np.array([1.0, 2.0, 3.0]), np.array([[0.1, 0.2, 0.3]], dtype=np.float32)),
    "Fortran-ordered rows": (SIGNAL, np.asfortranarray(CANCELLING[:2])),
    "rows of a subclass": (SIGNAL, CANCELLING.view(np.matrix)),
    "a list of rows": (SIGNAL, CANCELLING.tolist()),
    "an integer signal": (np.arange(11), CANCELLING),
    "a float32 signal": (SIGNAL.astype(np.float32), CANCELLING),
}


@pytest.mark.parametrize("x, imf", ERROR_CASES.values(), ids=ERROR_CASES)
def test_the_error_has_numpys_bits_whatever_computes_it(module_attrs, x, imf):
    (fast, fast_warnings), (slow, slow_warnings) = error_both_ways(module_attrs, x, imf)
    assert same_bits(fast, slow) and fast_warnings == slow_warnings


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(st.integers(1, 12).flatmap(lambda rows: st.integers(2, 40).flatmap(lambda n: st.tuples(
    hnp.arrays(np.float64, n, elements=st.floats(-1e300, 1e300)),
    hnp.arrays(np.float64, (rows, n), elements=st.floats(allow_nan=True, allow_infinity=True))))))
def test_the_error_has_numpys_bits_for_any_rows(module_attrs, arrays):
    x, imf = arrays
    (fast, fast_warnings), (slow, slow_warnings) = error_both_ways(module_attrs, x, imf)
    assert same_bits(fast, slow) and fast_warnings == slow_warnings


def own_and_stand_in(module_attrs, x, options=None):
    """kSifta's EMD with the module's own emd, whose body kSifta runs in place
    of the call (the error formed as the rows are scaled back), and through a
    stand-in that calls it: (imf, reconError) or the exception, and the
    warnings, for each."""
    own = funSifta.emd
    seen = []
    for emd in (own, lambda data, options: own(data, options)):
        module_attrs(emd=emd)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            try:
                imf, _, reconError = funSifta.kSifta(x, 1000, "EMD", options)
                outcome = [imf, reconError]
            except Exception as e:  # noqa: BLE001 - the same exception both ways
                outcome = [type(e), str(e)]
        seen.append((outcome, [(w.category, str(w.message)) for w in caught]))
    return seen


def same_outcome(a, b):
    return len(a) == len(b) and all(same_bits(u, v) if isinstance(u, np.ndarray) else u == v for u, v in zip(a, b, strict=True))


def tones(m, seed=3):
    t = np.arange(m)
    return np.sin(t / 5) + 0.5 * np.sin(t * 1.3) + 0.05 * np.random.default_rng(seed).standard_normal(m)


OWN_EMD_CASES = {
    "tones, columns past the last block of eight": (tones(203), None),
    "white noise": (np.random.default_rng(4).standard_normal(64), None),
    "an offset the rows cancel on": (1e6 + tones(100), None),
    "tiny, scaled by a power of two": (1e-300 * tones(100), None),
    "subnormal, scaled back by ldexp": (1e-310 * tones(100), None),
    "near the top of the float range": (tones(100) / 4 * 1.7e308, None),
    "two samples": (np.array([1.0, -2.0]), None),
    "flat": (np.full(40, -0.0), None),
    "one row": (tones(50), {"MaxNumIMFs": 1}),
    "two rows": (tones(50), {"MaxNumIMFs": 2}),
    "a list": (tones(50).tolist(), None),
    "the PyEMD engine": (tones(50), {"engine": "pyemd"}),
}


@pytest.mark.parametrize("x, options", OWN_EMD_CASES.values(), ids=OWN_EMD_CASES)
def test_the_own_emd_run_in_place_gives_the_calls_bits(module_attrs, x, options):
    (own, own_warnings), (through, through_warnings) = own_and_stand_in(module_attrs, x, options)
    assert same_outcome(own, through) and own_warnings == through_warnings


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(hnp.arrays(np.float64, st.integers(2, 48), elements=st.floats(-1, 1)), st.integers(-1074, 1023))
def test_the_own_emd_run_in_place_gives_the_calls_bits_for_any_signal(module_attrs, x, exponent):
    (own, own_warnings), (through, through_warnings) = own_and_stand_in(module_attrs, np.ldexp(x, exponent))
    assert same_outcome(own, through) and own_warnings == through_warnings


def test_numpys_sum_rebound_in_numpy_is_called_as_specified(module_attrs, monkeypatch):
    rows = np.array([[1.0, 2.0, 3.0], [0.5, 0.5, 0.5]])
    calls = []
    monkeypatch.setattr(np, "sum", lambda *args, **kwargs: calls.append((args, kwargs)) or rows.sum(axis=0))
    module_attrs(emd=lambda data, options: rows)
    _, _, reconError = funSifta.kSifta(np.array([1.0, 2.0, 4.0]), 1000, "EMD")
    assert len(calls) == 1 and calls[0][0][0] is rows and len(calls[0][0]) == 1 and calls[0][1] == {"axis": 0}
    assert np.array_equal(reconError, [-0.5, -0.5, 0.5])


def test_numpys_sum_rebound_in_numpy_is_called_after_the_own_emd(monkeypatch):
    calls, total = [], np.sum
    monkeypatch.setattr(np, "sum", lambda *args, **kwargs: calls.append((args, kwargs)) or total(*args, **kwargs))
    x = tones(60)
    imf, _, reconError = funSifta.kSifta(x, 1000, "EMD")
    assert len(calls) == 1 and calls[0][0][0] is imf and calls[0][1] == {"axis": 0}
    assert same_bits(reconError, x - total(imf, axis=0))


def test_a_list_signal_gives_an_array_of_one_float_per_sample(log):
    x = [float(v) for v in range(M)]
    original = list(x)
    imf, _, reconError = funSifta.kSifta(x, 1000, "EMD")
    given = log.calls[0][1][0]
    assert isinstance(given, np.ndarray) and given.dtype == np.float64 and np.array_equal(given, x)
    assert x == original
    assert isinstance(reconError, np.ndarray) and reconError.dtype == np.float64
    assert np.array_equal(reconError, np.full(M, -1.0))


@pytest.mark.parametrize("FsOrT", [1, 1000.0, np.float32(8), np.arange(M) / 1000, (np.arange(M) / 1000)[:, None]])
def test_FsOrT_is_not_used(log, FsOrT):
    imf, elapsedTime, reconError = funSifta.kSifta(data(), FsOrT, "EWT", {"MaxNumIMFs": 2})
    assert received(log) == [("MaxNumIMFs", 2)]
    assert elapsedTime == 2.5 and np.array_equal(reconError, np.full(M, -1.0))


# Real decompositions of the shared three-tone signal, with small ensembles.
REAL_OPTIONS = {m: {"NE": 5} if m in ENSEMBLES else None for m in METHODS}


def dominant_frequencies(rows, fs):
    spectrum = np.abs(np.fft.rfft(rows, axis=1))
    return np.fft.rfftfreq(rows.shape[1], 1 / fs)[spectrum.argmax(axis=1)]


@pytest.mark.parametrize("method", METHODS)
def test_end_to_end(signal, module_attrs, method):
    module_attrs(EEMD=seeded_ensemble(EEMD), CEEMDAN=seeded_ensemble(CEEMDAN))
    np.random.seed(0)
    imf, elapsedTime, reconError = funSifta.kSifta(signal, 1000, method, REAL_OPTIONS[method])
    assert imf.ndim == 2 and imf.shape[0] >= 2 and imf.shape[1] == len(signal)
    assert np.isfinite(imf).all() and np.isfinite(reconError).all()
    assert type(elapsedTime) is float and elapsedTime >= 0
    assert reconError.shape == (len(signal),)
    f = dominant_frequencies(imf, 1000)
    assert f[0] == f.max(), f"mode order {f}"
    if METHOD_FACTS[method].adds_up:  # an EEMD's ensemble-mean modes have no residue row
        assert np.abs(reconError).max() < 1e-9
