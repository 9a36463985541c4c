"""The six package-backed methods: what they read, what they hand to their
package and what they make of its result, first with recording stand-ins for
the packages, then with the real ones."""
import contextlib
from collections.abc import Mapping

import ewtpy
import numpy as np
import pytest
from PyEMD import EEMD
from vmdpy import VMD

import funSifta
from conftest import FS, METHOD_FUNCTIONS, emd_options_of, tones, without_emd_option_reads


class Options(Mapping):
    """An options mapping (not a dict) that logs every read."""

    def __init__(self, log, **items):
        self._log, self._items = log, items

    def __getitem__(self, key):
        self._log.append(("item", key))
        return self._items[key]

    def get(self, *args, **kwargs):
        self._log.append(("get", args, kwargs))
        return self._items.get(*args, **kwargs)

    def __iter__(self):
        return iter(self._items)

    def __len__(self):
        return len(self._items)


def pyemd_standin(log, result=None):
    """A stand-in for a PyEMD class; logs construction and the call."""
    class Decomposer:
        def __init__(self, *args, **kwargs):
            log.append(("construct", args, kwargs))

        def __call__(self, *args, **kwargs):
            log.append(("call", args, kwargs))
            return result

    return Decomposer


def ewtpy_standin(log, result):
    class ewtpy:
        @staticmethod
        def EWT1D(*args, **kwargs):
            log.append(("EWT1D", args, kwargs))
            return result

    return ewtpy


def vmd_standin(log, modes=None, omega=None):
    """A stand-in for vmdpy's VMD. Unless given, the modes are K rows with
    distinct values and the centre frequencies ascend, as vmdpy starts them."""
    def VMD(*args, **kwargs):
        log.append(("VMD", args, kwargs))
        f, K = args[0], args[3]
        rows = modes if modes is not None else np.arange(K * len(f), dtype=float).reshape(K, len(f))
        return rows, None, omega if omega is not None else np.linspace(0.0, 0.4, len(rows))[None, :]

    return VMD


@pytest.fixture
def log():
    return []


@pytest.fixture
def standins(module_attrs, log):
    """Every package replaced by a recording stand-in, so no real package runs."""
    module_attrs(EMD=pyemd_standin(log), EEMD=pyemd_standin(log), CEEMDAN=pyemd_standin(log),
                 ewtpy=ewtpy_standin(log, (np.zeros((8, 2)), None, None)), VMD=vmd_standin(log))
    return log


ABSENT = object()


def halves(log):
    """A PyEMD stand-in whose decomposition is two equal halves of the signal."""
    class Decomposer(pyemd_standin(log)):
        def __call__(self, S, **kwargs):
            super().__call__(S, **kwargs)
            return np.vstack([S / 2, S / 2])

    return Decomposer


@pytest.mark.parametrize("max_num_imfs, keywords", [
    (10, {"max_imf": 9}),
    (2, {"max_imf": 1}),
    (np.int64(4), {"max_imf": np.int64(3)}),
    (None, {}),
    (ABSENT, {}),
])
def test_emd_max_imf(module_attrs, log, max_num_imfs, keywords):
    module_attrs(EMD=halves(log))
    data = np.arange(8.0) * 1e-6
    items = {} if max_num_imfs is ABSENT else {"MaxNumIMFs": max_num_imfs}
    imf = funSifta.emd(data, Options(log, **items))
    get, construct, call = without_emd_option_reads(log)
    assert construct == ("construct", (), {})
    assert get == ("get", ("MaxNumIMFs", None), {})
    assert call[0] == "call" and len(call[1]) == 1 and call[2] == keywords
    assert [type(v) for v in call[2].values()] == [type(v) for v in keywords.values()]
    # Sifted at unit standard deviation, the rows back in the signal's units.
    assert np.isclose(np.std(call[1][0]), 1.0) and np.allclose(call[1][0] * np.std(data), data)
    assert np.allclose(imf, [data / 2, data / 2], rtol=1e-15, atol=0)


def test_emd_one_row_is_the_signal_itself(module_attrs, log):
    module_attrs(EMD=halves(log))
    data = np.arange(8.0)
    imf = funSifta.emd(data, {"MaxNumIMFs": 1})
    assert np.array_equal(imf, [data]) and not np.shares_memory(imf, data)
    assert log == []  # nothing to sift


@pytest.mark.parametrize("function, cls, noise_keyword, extra", [
    ("eemd", "EEMD", "noise_width", ["separate_trends"]),
    ("ceemd", "CEEMDAN", "epsilon", []),
    ("ceemdan", "CEEMDAN", "epsilon", []),
])
def test_ensemble_construction(module_attrs, log, function, cls, noise_keyword, extra):
    class Ensemble(halves(log)):
        def noise_seed(self, seed):
            log.append(("seed", seed))

        def __call__(self, S, **kwargs):
            rows = super().__call__(S, **kwargs)
            self.all_imfs = {0: np.tile(rows[0], (NE, 1)), 1: np.tile(rows[1], (NE, 1))}
            return rows

    module_attrs(**{cls: Ensemble})
    data = np.arange(8.0) ** 2
    NE, Nstd = 7, 0.3
    options = Options(log, NE=NE, Nstd=Nstd)
    np.random.seed(5)
    imf = getattr(funSifta, function)(data, options)
    own = without_emd_option_reads(log)
    reads, construct, seed, call = own[:2], own[2], own[3], own[4]
    assert reads == [("item", "NE"), ("item", "Nstd")]
    assert construct[:2] == ("construct", ())
    assert list(construct[2]) == ["trials", noise_keyword, "parallel"] + extra
    # PyEMD's EEMD takes its noise relative to the range: Nstd x std / range gives std Nstd x std.
    width = Nstd * np.std(data) / np.ptp(data) if cls == "EEMD" else Nstd
    assert construct[2]["trials"] is NE and construct[2][noise_keyword] == pytest.approx(width, rel=1e-12)
    assert construct[2]["parallel"] is False and all(construct[2][k] is True for k in extra)
    np.random.seed(5)
    assert seed == ("seed", np.random.randint(2 ** 32))  # drawn from numpy's global generator
    assert len(call[1]) == 1 and call[2] == {}
    assert np.allclose(imf, [data / 2, data / 2], rtol=1e-15, atol=0)


@pytest.mark.parametrize("function, cls", [("eemd", "EEMD"), ("ceemdan", "CEEMDAN")])
def test_an_ensemble_without_noise_seed_runs_unseeded(module_attrs, log, function, cls):
    """A stand-in need not offer noise_seed: it is then left unseeded, and
    numpy's global generator is not drawn from."""
    class Ensemble(halves(log)):
        def __call__(self, S, **kwargs):
            rows = super().__call__(S, **kwargs)
            self.all_imfs = {0: rows[:1], 1: rows[1:]}
            return rows

    module_attrs(**{cls: Ensemble})
    data = np.arange(8.0) ** 2
    np.random.seed(5)
    imf = getattr(funSifta, function)(data, {"NE": 1, "Nstd": 0.3})
    assert np.random.randint(2 ** 32) == np.random.RandomState(5).randint(2 ** 32)
    assert np.allclose(imf, [data / 2, data / 2], rtol=1e-15, atol=0)


def test_ewt_reads_calls_and_rearranges(module_attrs, log):
    subbands = np.arange(24.0).reshape(8, 3)  # one column per subband, lowest first
    module_attrs(ewtpy=ewtpy_standin(log, (subbands, "mfb", "boundaries")))
    data, N = np.arange(8.0), 3
    with pytest.warns(UserWarning, match="method EWT does not read the option\\(s\\) 'N'"):
        result = funSifta.ewt(data, Options(log, MaxNumIMFs=N, N=9))
    read, (_, args, kwargs) = log
    assert read == ("item", "MaxNumIMFs")
    assert args[0] is data and args[1] is N and len(args) == 2 and kwargs == {}
    assert np.array_equal(result, subbands.T[::-1])
    assert np.shares_memory(result, subbands)  # a view, not a copy


def test_ewt_none_leaves_the_band_count_to_ewtpy(module_attrs, log):
    module_attrs(ewtpy=ewtpy_standin(log, (np.zeros((8, 2)), None, None)))
    funSifta.ewt(np.arange(8.0), {"MaxNumIMFs": None})
    assert len(log[0][1]) == 1


def test_ewt_one_band_is_the_signal_itself(module_attrs, log):
    module_attrs(ewtpy=ewtpy_standin(log, (np.zeros((8, 2)), None, None)))
    data = np.arange(8.0)
    assert np.array_equal(funSifta.ewt(data, {"MaxNumIMFs": 1}), [data]) and log == []


def test_vmd_reads_and_fixed_arguments(module_attrs, log):
    module_attrs(VMD=vmd_standin(log))
    data, alpha, K, tol = np.arange(8.0), 500, 4, 1e-7
    with pytest.warns(UserWarning, match="does not read the option"):
        funSifta.vmd(data, Options(log, alpha=alpha, K=K, tol=tol, tau=3.0, DC=1, init=2, MaxNumIMFs=2))
    reads, (_, args, kwargs) = log[:3], log[3]
    assert reads == [("item", "alpha"), ("item", "K"), ("item", "tol")]
    assert len(args) == 7 and kwargs == {}
    assert args[0] is data and args[1] is alpha and args[3] is K and args[6] is tol
    assert [(type(v), v) for v in (args[2], args[4], args[5])] == [(float, 0.0), (int, 0), (int, 1)]


# Final centre frequencies (the last row of omega) and the row order they give.
@pytest.mark.parametrize("final_centres, order", [
    ([0.1, 0.2, 0.3], [2, 1, 0]),        # ascending, as vmdpy starts them
    ([0.004, 0.2, 0.05], [1, 2, 0]),     # crossed while solving
    ([0.3, 0.1, 0.3, 0.2], [0, 2, 3, 1]),  # ties keep the package's order
])
def test_vmd_orders_rows_by_final_centre_frequency(module_attrs, log, final_centres, order):
    K = len(final_centres)
    modes = np.arange(K * 8.0).reshape(K, 8)
    omega = np.vstack([np.linspace(0.0, 0.4, K), final_centres])
    module_attrs(VMD=vmd_standin(log, modes, omega))
    result = funSifta.vmd(np.arange(8.0), {"alpha": 1, "K": K, "tol": 1e-6})
    assert np.array_equal(result, modes[order])


@pytest.mark.parametrize("m", [9, 3])
def test_vmd_odd_length_keeps_every_sample(module_attrs, log, m):
    module_attrs(VMD=vmd_standin(log))
    data = np.arange(1.0, m + 1)
    result = funSifta.vmd(data, {"alpha": 1, "K": 2, "tol": 1e-6})
    f = log[0][1][0]
    assert np.array_equal(f, np.append(data, data[-1]))
    assert np.array_equal(data, np.arange(1.0, m + 1))
    rows = np.arange(2 * (m + 1), dtype=float).reshape(2, m + 1)
    assert np.array_equal(result, rows[::-1, :m])


def test_vmd_even_length_passes_data_itself(module_attrs, log):
    module_attrs(VMD=vmd_standin(log))
    data = np.arange(8.0)
    funSifta.vmd(data, {"alpha": 1, "K": 2, "tol": 1e-6})
    assert log[0][1][0] is data


def several_tones(frequencies, m=400):
    t = np.arange(m) / FS
    return sum(np.sin(2 * np.pi * f * t) for f in frequencies)


@pytest.mark.parametrize("frequencies, K", [
    ((5, 50, 200), 3),
    ((30, 120, 250, 400), 4),
    ((60,), 1),                          # one tone, one mode
    (tuple(range(20, 480, 38)), 10),     # thirteen tones, at most ten modes
])
def test_vmd_estimates_K_when_none(module_attrs, log, frequencies, K):
    module_attrs(VMD=vmd_standin(log))
    funSifta.vmd(several_tones(frequencies), {"alpha": 1, "K": None, "tol": 1e-6})
    assert type(log[0][1][3]) is int and log[0][1][3] == K


READ_OPTIONS = {"ewt": {"MaxNumIMFs": 2}, "vmd": {"alpha": 1, "K": 2, "tol": 1e-6}}


# The first error a call meets tells the order of its reads and look-ups.
@pytest.mark.parametrize("function, options, deleted, error, detail", [
    ("emd", {}, "EMD", NameError, "name 'EMD' is not defined"),
    ("eemd", {}, "EEMD", NameError, "name 'EEMD' is not defined"),
    ("ceemd", {}, "CEEMDAN", NameError, "name 'CEEMDAN' is not defined"),
    ("ceemdan", {}, "CEEMDAN", NameError, "name 'CEEMDAN' is not defined"),
    ("ewt", {}, "ewtpy", KeyError, ("MaxNumIMFs",)),
    ("ewt", {"N": 3}, None, KeyError, ("MaxNumIMFs",)),
    ("eemd", {}, None, KeyError, ("NE",)),
    ("eemd", {"NE": 2}, None, KeyError, ("Nstd",)),
    ("ceemd", {"Nstd": 0.2}, None, KeyError, ("NE",)),
    ("ceemdan", {"NE": 2, "MaxIter": 3}, None, KeyError, ("Nstd",)),
    ("vmd", {}, "VMD", KeyError, ("alpha",)),
    ("vmd", {"K": 2, "tol": 1e-6}, None, KeyError, ("alpha",)),
    ("vmd", {"alpha": 1, "tol": 1e-6, "N": 3}, None, KeyError, ("K",)),
    ("vmd", {"alpha": 1, "K": None}, None, KeyError, ("tol",)),
    ("emd", [], None, AttributeError, "'list' object has no attribute 'get'"),
    ("eemd", [], None, TypeError, "'list' object is not a mapping"),
])
def test_first_error(standins, module_attrs, function, options, deleted, error, detail):
    if deleted:
        module_attrs.delete(deleted)
    unread = [key for key in options if (function, key) in {("ewt", "N"), ("vmd", "N"), ("ceemdan", "MaxIter")}]
    with pytest.warns(UserWarning, match="does not read") if unread else contextlib.nullcontext():
        with pytest.raises(error) as raised:
            getattr(funSifta, function)(np.arange(8.0), options)
    assert (raised.value.args if error is KeyError else str(raised.value)) == detail
    assert [entry for entry in standins if entry[0] == "construct"] == []


def test_emd_without_max_num_imfs_raises_nothing(module_attrs, log):
    module_attrs(EMD=halves(log))
    funSifta.emd(np.arange(8.0), {})
    assert log[-1][2] == {}


@pytest.mark.parametrize("result, error, message", [
    (lambda: (1, 2), ValueError, "need more than 2 values to unpack"),
    (lambda: [1], ValueError, "need more than 1 value to unpack"),
    (lambda: (), ValueError, "need more than 0 values to unpack"),
    (lambda: (1, 2, 3, 4), ValueError, "too many values to unpack (expected 3)"),
    (lambda: iter([1, 2]), ValueError, "need more than 2 values to unpack"),
    (lambda: iter([1]), ValueError, "need more than 1 value to unpack"),
    (lambda: iter([1, 2, 3, 4]), ValueError, "too many values to unpack (expected 3)"),
    (lambda: 42, TypeError, None),
], ids=["pair", "single", "empty", "four", "iterated pair", "iterated single", "iterated four", "not iterable"])
@pytest.mark.parametrize("function", ["ewt", "vmd"])
def test_unpacking_package_result(module_attrs, function, result, error, message):
    module_attrs(ewtpy=type("ewtpy", (), {"EWT1D": staticmethod(lambda *args: result())}),
                 VMD=lambda *args: result())
    with pytest.raises(error) as raised:
        getattr(funSifta, function)(np.arange(8.0), READ_OPTIONS[function])
    if message:
        assert str(raised.value) == message


# One small run through each real package.
REAL_RUNS = {
    "emd": ({"MaxNumIMFs": 4}, True),
    "emd all modes": ({"MaxNumIMFs": None}, True),
    "eemd": ({"NE": 4, "Nstd": 0.2}, False),
    "ceemd": ({"NE": 4, "Nstd": 0.2}, True),
    "ceemdan": ({"NE": 4, "Nstd": 0.2}, True),
    "ewt": ({"MaxNumIMFs": 3}, False),
    "vmd": ({"alpha": 2000, "K": 3, "tol": 1e-6}, False),
}


@pytest.mark.parametrize("case", REAL_RUNS)
def test_real_package_run(signal, case):
    options, exact = REAL_RUNS[case]
    saved_signal, saved_options = signal.copy(), dict(options)
    imf = getattr(funSifta, case.split()[0])(signal, options)
    assert imf.ndim == 2 and imf.shape[1] == len(signal) and imf.shape[0] >= 2
    assert np.all(np.isfinite(imf))
    if options.get("MaxNumIMFs"):
        assert imf.shape[0] <= options["MaxNumIMFs"]
    if exact:
        assert np.allclose(imf.sum(axis=0), signal)
    assert np.array_equal(signal, saved_signal) and options == saved_options


def centroids(rows):
    """Spectral centroid of each row, in Hz."""
    power = np.abs(np.fft.rfft(rows, axis=1)) ** 2
    return power @ np.fft.rfftfreq(rows.shape[1], 1 / FS) / power.sum(axis=1)


def is_descending(values):
    return bool(np.all(np.diff(values) < 0))


def seeded(decompose, seed):
    def run(*args):
        np.random.seed(seed)
        return decompose(*args)
    return run


@pytest.mark.parametrize("function", ["ceemd", "ceemdan"])
def test_ceemdan_noise_follows_Nstd(signal, function):
    decompose = seeded(getattr(funSifta, function), 7)
    small = decompose(signal, {"NE": 4, "Nstd": 0.05})
    again = decompose(signal, {"NE": 4, "Nstd": 0.05})
    large = decompose(signal, {"NE": 4, "Nstd": 0.5})
    assert np.array_equal(small, again)  # the seed fixes the noise
    assert small.shape != large.shape or not np.allclose(small, large)


class RecordedEEMD(EEMD):
    """The real EEMD, remembered so that its trials can be inspected."""
    made = []

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        RecordedEEMD.made.append(self)


def test_eemd_trials_use_distinct_noise(module_attrs, signal):
    RecordedEEMD.made.clear()
    module_attrs(EEMD=RecordedEEMD)
    NE = 12
    funSifta.eemd(signal, {"NE": NE, "Nstd": 0.2})
    (decomposer,) = RecordedEEMD.made
    first_modes = decomposer._all_imfs[0]  # the first mode of every trial
    assert len(first_modes) == NE
    assert len(np.unique(first_modes, axis=0)) == NE


def test_vmd_estimated_K_finds_three_tones(signal):
    imf = funSifta.vmd(signal, {"alpha": 2000, "K": None, "tol": 1e-6})
    assert imf.shape == (3, len(signal))
    assert np.allclose(centroids(imf), [200, 50, 5], atol=5)


@pytest.mark.parametrize("m", [399, 401])
def test_vmd_odd_length_one_column_per_sample(m):
    data = tones(m)
    imf = funSifta.vmd(data, {"alpha": 2000, "K": 3, "tol": 1e-6})
    assert imf.shape == (3, m)
    error = data - imf.sum(axis=0)
    assert np.sqrt(np.mean(error ** 2)) < 0.1 * np.std(data)


def test_vmd_rows_by_descending_centre_frequency(signal):
    args = (2000, 0.0, 3, 0, 1, 1e-6)
    modes, _, omega = VMD(signal, *args)
    assert not is_descending(omega[-1]) and not is_descending(-omega[-1])  # the package's order is unsorted
    imf = funSifta.vmd(signal, {"alpha": args[0], "K": args[2], "tol": args[5]})
    assert is_descending(centroids(imf))
    assert np.array_equal(imf, modes[np.argsort(-omega[-1])])


def test_ewt_rows_highest_frequency_first(signal):
    with pytest.warns(DeprecationWarning, match="gaussian_filter"):  # ewtpy 0.2's import, which ewt filters out
        subbands = ewtpy.EWT1D(signal, 3)[0]
    assert is_descending(-centroids(subbands.T))  # the package lists the lowest first
    assert is_descending(centroids(funSifta.ewt(signal, {"MaxNumIMFs": 3})))


# Every key a method function reads is a row of the option table for that
# method, and every row is read: the keys read (engine and workers aside)
# are those kSifta's defaults and the unknown-key warning list, which both
# come from the table.
@pytest.mark.parametrize("method, function", METHOD_FUNCTIONS.items())
def test_every_key_a_method_reads_is_in_the_option_table(module_attrs, method, function):
    defaults, own = [], getattr(funSifta, function)
    module_attrs(**{function: lambda data, options: defaults.append(dict(options)) or np.vstack([data])})
    funSifta.kSifta(np.arange(8.0), 1000, method)
    module_attrs(**{function: own})
    with pytest.warns(UserWarning) as warned:
        getattr(funSifta, function)(tones(64), {**defaults[0], "no such key": 0})
    listed = str(warned[0].message).split("it reads ")[1].split(" (and accepts")[0]
    own, _, emd = listed.partition(" and PyEMD's EMD options ")
    log = []
    getattr(funSifta, function)(tones(64), Options(log, **defaults[0]))
    read = [entry[1] if entry[0] == "item" else entry[1][0] for entry in log]
    assert sorted(k for k in read if k not in ("engine", "workers")) == sorted(own.split(", ") + emd_options_of(method))
    assert sorted(own.split(", ")) == sorted(defaults[0]) and emd.split(", ") == (emd_options_of(method) or [""])


# The same for the analysis functions: the keys each reads, by get, are
# those its unknown-key warning lists, all from the one table.
MODES = np.vstack([tones(64), tones(64, seed=1)])


@pytest.mark.parametrize("function, args", [
    ("kHilbert", (MODES, FS)), ("kHHT", (MODES, FS)), ("pHilbert", (MODES.sum(axis=0), FS, "EMD", MODES)),
])
def test_every_key_an_analysis_function_reads_is_in_the_option_table(figures, function, args):
    call = getattr(funSifta, function)
    with pytest.warns(UserWarning) as warned:
        call(*args, {"no such key": 0})
    listed = str(warned[0].message).split("it reads ")[-1].split(", ")
    log = []
    call(*args, Options(log))
    assert {entry[0] for entry in log} == {"get"}
    assert sorted({entry[1][0] for entry in log}) == sorted(listed) and len(listed) > 1
