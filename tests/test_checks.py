"""The one check every entry point makes before any work or any figure: what
it refuses, with which exception, and the exact two-line message naming the
function, the argument and the value."""
import math
import warnings

import numpy as np
import pytest

import funSifta as F
from conftest import METHOD_FUNCTIONS, function_options, invalid_method, readers_of, reads_in_warning, two_lines

M = 32


def signal():
    return np.sin(np.arange(M) / 3.0) + np.arange(M) / M


SMALL = {f: function_options(m) for m, f in METHOD_FUNCTIONS.items()}

# Every entry point, called with a signal: (call, name of the signal argument, fewest samples).
ENTRY_POINTS = {
    "kSifta": (lambda d: F.kSifta(d, 1000, "EMD"), "data", 2),
    "kSifta-ICEEMDAN": (lambda d: F.kSifta(d, 1000, "ICEEMDAN", {"NE": 2}), "data", 1),
    "pSifta": (lambda d: F.pSifta(d, 1000, "EWT"), "data", 2),
    "pSiftaandFFT": (lambda d: F.pSiftaandFFT(d, 1000, "VMD"), "data", 2),
    "iceemdan_func": (lambda d: F.iceemdan_func(d, 0.2, 2, 10), "x", 1),
    "pSiftaResult": (lambda d: F.pSiftaResult(d, 1000, "EMD", np.zeros((1, M))), "data", 2),
    **{fn: (lambda d, fn=fn: getattr(F, fn)(d, dict(SMALL[fn])), "data", 1 if fn == "iceemdan" else 2)
       for fn in SMALL},
}


def function_of(entry):
    return entry.split("-")[0]


REAL_NEEDED = ("应为实数组成的一维数组（列表、元组或 numpy 数组），实际为 {got}",
               "must be a 1-D array of real numbers (a list, tuple or numpy array), got {got}")
# (signal, exception, Chinese and English text after the argument's name)
BAD_SIGNALS = {
    "complex": (signal() + 1j, TypeError, "应为实数，实际为复数 (complex128)",
                "must hold real numbers, got complex numbers (complex128)"),
    "nan": (np.where(np.arange(M) == 3, np.nan, signal()), ValueError, "的样本应为有限值，{a}[3] 为 nan",
            "must hold finite samples, {a}[3] is nan"),
    "inf": (np.where(np.arange(M) == 30, -np.inf, signal()), ValueError, "的样本应为有限值，{a}[30] 为 -inf",
            "must hold finite samples, {a}[30] is -inf"),
    "text": ("abc", TypeError, *(t.format(got="str (dtype <U3)") for t in REAL_NEEDED)),
    "None": (None, TypeError, *(t.format(got="NoneType") for t in REAL_NEEDED)),
    "ragged": ([[1.0, 2.0], [3.0]], TypeError, *(t.format(got="list") for t in REAL_NEEDED)),
    "objects": (np.array([object()] * M), TypeError, *(t.format(got="numpy.ndarray (dtype object)") for t in REAL_NEEDED)),
}


@pytest.mark.parametrize("case", BAD_SIGNALS)
@pytest.mark.parametrize("entry", ENTRY_POINTS)
def test_bad_signal(figures, entry, case):
    call, a, _ = ENTRY_POINTS[entry]
    data, error, zh, en = BAD_SIGNALS[case]
    with pytest.raises(error) as raised:
        call(data)
    f = function_of(entry)
    assert str(raised.value) == two_lines(f, f"参数 {a} " + zh.format(a=a), f"argument {a} " + en.format(a=a))
    assert figures.get_fignums() == []


@pytest.mark.parametrize("entry", ENTRY_POINTS)
def test_too_few_samples(figures, entry):
    call, a, fewest = ENTRY_POINTS[entry]
    got = fewest - 1
    with pytest.raises(ValueError) as raised:
        call(np.zeros(got))
    assert str(raised.value) == two_lines(function_of(entry), f"参数 {a} 至少需要 {fewest} 个样本，实际为 {got} 个",
                                          f"argument {a} needs at least {fewest} samples, got {got}")
    assert figures.get_fignums() == []


@pytest.mark.parametrize("entry", [e for e in ENTRY_POINTS if ENTRY_POINTS[e][2] == 2])
def test_a_matrix_is_no_signal(figures, entry):
    call, a, _ = ENTRY_POINTS[entry]
    with pytest.raises(ValueError) as raised:
        call(np.zeros((3, 4)))
    assert str(raised.value) == two_lines(
        function_of(entry), f"参数 {a} 应为一维信号（行向量或列向量亦可），实际形状为 (3, 4)",
        f"argument {a} must be a 1-D signal (a row or column vector will do), got shape (3, 4)")
    assert figures.get_fignums() == []


FS_NEEDED = ("参数 FsOrT 应为正的有限采样频率或与 data 等长的时间向量，实际为 ",
             "argument FsOrT must be a positive finite sampling frequency or a time vector as long as data, got ")
BAD_FSORT = {
    "zero": (0, ValueError, "0 (int)", "0 (int)"),
    "negative": (-1000.0, ValueError, "-1000.0 (float)", "-1000.0 (float)"),
    "nan": (math.nan, ValueError, "nan (float)", "nan (float)"),
    "inf": (np.float64(np.inf), ValueError, "np.float64(inf) (numpy.float64)", "np.float64(inf) (numpy.float64)"),
    "None": (None, TypeError, "None (NoneType)", "None (NoneType)"),
    "bool": (True, TypeError, "True (bool)", "True (bool)"),
    "text": ("1000", TypeError, "'1000' (str)", "'1000' (str)"),
    "short": (np.arange(M - 1) / 1000, ValueError, f"{M - 1} 个值的时间向量，而 data 有 {M} 个样本",
              f"a time vector of {M - 1} values for {M} samples"),
}


@pytest.mark.parametrize("case", BAD_FSORT)
@pytest.mark.parametrize("front", ["kSifta", "pSifta", "pSiftaandFFT"])
def test_bad_FsOrT(figures, front, case):
    FsOrT, error, zh, en = BAD_FSORT[case]
    with pytest.raises(error) as raised:
        getattr(F, front)(signal(), FsOrT, "EMD")
    assert str(raised.value) == two_lines(front, FS_NEEDED[0] + zh, FS_NEEDED[1] + en)
    assert figures.get_fignums() == []


@pytest.mark.parametrize("t, bad", [
    (np.r_[0.0, 0.0, np.arange(1.0, M - 1)], 1),  # a repeated instant
    (np.arange(M, 0.0, -1.0), 1),  # falling instants
    (np.ones(M), 1),  # one instant for every sample
    (np.r_[np.arange(M - 1.0), M - 3.0], M - 1),  # a step back at the end
], ids=["repeated", "falling", "constant", "step-back"])
@pytest.mark.parametrize("front", ["kSifta", "pSifta", "pSiftaandFFT", "pSiftaResult"])
def test_a_time_vector_must_be_strictly_increasing(figures, front, t, bad):
    """Else the figures draw at a sampling rate of infinity, or spectra of NaN."""
    call = (lambda: F.pSiftaResult(signal(), t, "EMD", np.vstack([signal(), 0 * signal()]))) \
        if front == "pSiftaResult" else (lambda: getattr(F, front)(signal(), t, "EMD"))
    with pytest.raises(ValueError) as raised:
        call()
    at, before = f"FsOrT[{bad}] = {float(t[bad])!r}", f"FsOrT[{bad - 1}] = {float(t[bad - 1])!r}"
    assert str(raised.value) == two_lines(front, f"参数 FsOrT 的时间应严格递增，{at} 不大于 {before}",
                                          f"argument FsOrT must be strictly increasing, {at} is not above {before}")
    assert figures.get_fignums() == []


def test_a_time_vector_must_be_finite():
    t = np.arange(M) / 1000.0
    t[2] = np.nan
    with pytest.raises(ValueError) as raised:
        F.kSifta(signal(), t, "EMD")
    assert str(raised.value) == two_lines("kSifta", "参数 FsOrT 的样本应为有限值，FsOrT[2] 为 nan",
                                          "argument FsOrT must hold finite samples, FsOrT[2] is nan")


NEEDS = {
    "NE": ("不小于 1 的整数", "an integer of at least 1"),
    "NR": ("不小于 1 的整数", "an integer of at least 1"),
    "MaxNumIMFs": ("不小于 1 的整数或 None", "an integer of at least 1, or None"),
    "K": ("不小于 1 的整数或 None", "an integer of at least 1, or None"),
    "Nstd": ("0 到 1e6 之间的实数", "a real number from 0 to 1e6"),
    "alpha": ("大于 0 且不超过 1e12 的实数", "a real number above 0 and at most 1e12"),
    "tol": ("大于 0 且小于 1 的实数", "a real number above 0 and below 1"),
}
# (value, exception, how the message shows it), per kind of option.
COUNT_VALUES = [(0, ValueError, "0 (int)"), (-2, ValueError, "-2 (int)"), (True, TypeError, "True (bool)"),
                (2.0, TypeError, "2.0 (float)"), ("3", TypeError, "'3' (str)"), (math.nan, TypeError, "nan (float)")]
BAD_VALUES = {
    "NE": COUNT_VALUES, "NR": COUNT_VALUES, "MaxNumIMFs": COUNT_VALUES, "K": COUNT_VALUES,
    "Nstd": [(-1, ValueError, "-1 (int)"), (math.nan, ValueError, "nan (float)"), (math.inf, ValueError, "inf (float)"),
             (1e300, ValueError, "1e+300 (float)"), (False, TypeError, "False (bool)"), (1j, TypeError, "1j (complex)"),
             (None, TypeError, "None (NoneType)")],
    "alpha": [(0, ValueError, "0 (int)"), (-5.0, ValueError, "-5.0 (float)"), (math.inf, ValueError, "inf (float)"),
              (1e308, ValueError, "1e+308 (float)"), (math.nan, ValueError, "nan (float)"),
              (np.complex128(1), TypeError, "np.complex128(1+0j) (numpy.complex128)")],
    "tol": [(0.0, ValueError, "0.0 (float)"), (1, ValueError, "1 (int)"), (2.5, ValueError, "2.5 (float)"),
            (math.nan, ValueError, "nan (float)"), ("1e-6", TypeError, "'1e-6' (str)")],
}


def readers(key):
    """Every entry point that reads `key`, as (function named in the message, call with the options)."""
    return ([("kSifta", lambda o, m=m: F.kSifta(signal(), 1000, m, o)) for m in readers_of(key)]
            + [(fn, lambda o, fn=fn: getattr(F, fn)(signal(), {**SMALL[fn], **o}))
               for fn in map(METHOD_FUNCTIONS.get, readers_of(key))])


READERS = {
    "NE": readers("NE") + [("pSifta", lambda o: F.pSifta(signal(), 1000, "EEMD", o))],
    "MaxNumIMFs": readers("MaxNumIMFs") + [("pSiftaandFFT", lambda o: F.pSiftaandFFT(signal(), 1000, "EWT", o))],
    "K": readers("K"),
}
READERS["Nstd"] = READERS["NE"]
READERS["alpha"] = READERS["tol"] = READERS["K"]
OPTION_CASES = [(key, reader, value) for key, values in BAD_VALUES.items() if key != "NR"
                for reader in range(len(READERS[key])) for value in values]


@pytest.mark.parametrize("key, reader, value", OPTION_CASES,
                         ids=[f"{k}-{READERS[k][r][0]}{r}-{v[2]}" for k, r, v in OPTION_CASES])
def test_bad_option_value(figures, key, reader, value):
    f, call = READERS[key][reader]
    bad, error, shown = value
    with pytest.raises(error) as raised:
        call({key: bad})
    zh, en = NEEDS[key]
    assert str(raised.value) == two_lines(f, f"选项 {key} 应为{zh}，实际为 {shown}", f"option {key} must be {en}, got {shown}")
    assert figures.get_fignums() == []


@pytest.mark.parametrize("name, position, value",
                         [("NR", 2, v) for v in BAD_VALUES["NR"]] + [("Nstd", 1, v) for v in BAD_VALUES["Nstd"]])
def test_bad_iceemdan_func_argument(name, position, value):
    bad, error, shown = value
    args = [signal(), 0.2, 2, 10]
    args[position] = bad
    with pytest.raises(error) as raised:
        F.iceemdan_func(*args)
    zh, en = NEEDS[name]
    assert str(raised.value) == two_lines("iceemdan_func", f"参数 {name} 应为{zh}，实际为 {shown}",
                                          f"argument {name} must be {en}, got {shown}")


NOT_A_MAPPING = ("{0}: 参数 options 应为映射（如 dict）或 None，实际为 {1}\n"
                 "{0}: argument options must be a mapping (a dict, say) or None, got {1}")


# The method name is checked first, whatever else is wrong; a name that is a
# slip of the keys is named.
@pytest.mark.parametrize("call, error, message", [
    (lambda: F.kSifta(signal(), 1000, "emd", {"NE": 0}), ValueError, invalid_method("kSifta", "'emd' (str)", "EMD")),
    (lambda: F.kSiftaMany([signal()], 1000, "CEEDMAN"), ValueError,
     invalid_method("kSiftaMany", "'CEEDMAN' (str)", "CEEMDAN")),
    (lambda: F.pSifta(signal(), 1000, "Emd", [("NE", 1)]), ValueError, invalid_method("pSifta", "'Emd' (str)", "EMD")),
    (lambda: F.pSiftaandFFT(np.nan, None, "EMD "), ValueError, invalid_method("pSiftaandFFT", "'EMD ' (str)", "EMD")),
    (lambda: F.kSifta(signal(), 1000, "ICEEMDAN2"), ValueError,
     invalid_method("kSifta", "'ICEEMDAN2' (str)", "ICEEMDAN")),
    (lambda: F.kSifta(signal(), 1000, "wavelet"), ValueError, invalid_method("kSifta", "'wavelet' (str)")),
    (lambda: F.kSifta(signal(), 1000, None), ValueError, invalid_method("kSifta", "None (NoneType)")),
    (lambda: F.kSifta(signal(), 1000, b"EMD"), ValueError, invalid_method("kSifta", "b'EMD' (bytes)")),
    (lambda: F.kSifta(signal(), 1000, "E" * 100), ValueError, invalid_method("kSifta", "'" + "E" * 56 + "... (str)")),
    # Options that are not a mapping, named as the argument they are.
    (lambda: F.kSifta(signal(), 1000, "EEMD", 50), TypeError, NOT_A_MAPPING.format("kSifta", "50 (int)")),
    (lambda: F.kSiftaMany([signal()], 1000, "EEMD", [("NE", 2)]), TypeError,
     NOT_A_MAPPING.format("kSiftaMany", "[('NE', 2)] (list)")),
    (lambda: F.pSifta(signal(), 1000, "EMD", "NE"), TypeError, NOT_A_MAPPING.format("pSifta", "'NE' (str)")),
])
def test_the_method_name_comes_first_then_the_options(figures, call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message
    assert figures.get_fignums() == []


@pytest.mark.parametrize("function", ["eemd", "ceemdan", "ewt", "vmd"])
def test_method_options_must_be_a_mapping(function):
    with pytest.raises(TypeError) as raised:
        getattr(F, function)(signal(), [("NE", 2)])
    assert str(raised.value) == "'list' object is not a mapping"


class GetOnly:
    """Options with `get` and nothing else, which is all emd and iceemdan read."""

    def __init__(self, **values):
        self.values = values

    def get(self, key, default=None):
        return self.values.get(key, default)


@pytest.mark.parametrize("function, options", [("emd", {"MaxNumIMFs": 3}), ("iceemdan", {"NE": 2})])
def test_emd_and_iceemdan_read_by_get_alone(function, options):
    """Any object with `get` will do, unwarned, since there are no keys to
    list; one without `get` (None, a list) fails at its first read with the
    interpreter's AttributeError."""
    np.random.seed(0)
    expected = getattr(F, function)(signal(), options)
    np.random.seed(0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert np.array_equal(getattr(F, function)(signal(), GetOnly(**options)), expected)
    for wrong in (None, [("NE", 2)]):
        with pytest.raises(AttributeError) as raised:
            getattr(F, function)(signal(), wrong)
        assert str(raised.value) == f"'{type(wrong).__name__}' object has no attribute 'get'"


@pytest.mark.parametrize("function, options, reads", [
    ("emd", {"MaxNumIMFs": 3, "NE": 4}, "MaxNumIMFs"),
    ("ceemdan", {"NE": 2, "Nstd": 0.2, "MaxIter": 3}, "NE, Nstd"),
    ("iceemdan", {"NE": 2, "K": 3}, "NE, Nstd, MaxIter"),
    ("vmd", {**SMALL["vmd"], "MaxNumIMFs": 3}, "alpha, K, tol"),
])
def test_method_functions_warn_once_about_keys_they_do_not_read(function, options, reads):
    unknown = ", ".join(repr(k) for k in options if k not in reads.split(", "))
    method = next(m for m, f in METHOD_FUNCTIONS.items() if f == function)
    reads_zh, reads_en = reads_in_warning(method, reads)
    with pytest.warns(UserWarning) as warned:
        getattr(F, function)(signal(), options)
    assert [str(w.message) for w in warned] == [two_lines(
        function, f"方法 {method} 不读取选项 {unknown}，已忽略；它读取的选项为 {reads_zh}（另接受 engine, workers, progress, client）",
        f"method {method} does not read the option(s) {unknown}, which are ignored; it reads {reads_en} "
        "(and accepts engine, workers, progress, client)")]


@pytest.mark.parametrize("front", ["pSifta", "pSiftaandFFT"])
def test_the_figure_functions_warn_once(figures, front, module_attrs):
    seen = []
    module_attrs(kSifta=lambda *args: seen.append(args) or (np.vstack([signal()] * 2), 0.0, np.zeros(M)))
    with pytest.warns(UserWarning) as warned:
        getattr(F, front)(signal(), 1000, "EMD", {"MaxNumIMFs": 2, "ne": 1})
    about_keys = [str(w.message) for w in warned if "不读取选项" in str(w.message)]  # not the font's warnings
    assert len(about_keys) == 1 and about_keys[0].startswith(f"{front}: 方法 EMD 不读取选项 'ne'")
    assert seen[0][3] == {"MaxNumIMFs": 2}  # kSifta gets the keys the method reads


@pytest.mark.parametrize("entry", ["kSifta", "emd"])
def test_the_engine_and_batch_keys_are_known(recwarn, module_attrs, entry):
    module_attrs(EMD=lambda: (lambda S, **kw: np.vstack([S])))
    options = {"engine": "pyemd", "workers": 2, "progress": False, "client": None}
    if entry == "kSifta":
        F.kSifta(signal(), 1000, "EMD", options)
    else:
        F.emd(signal(), options)
    assert [w for w in recwarn if w.category is UserWarning] == []


class Subclass(np.ndarray):
    pass


def misaligned(x):
    raw = np.zeros(x.nbytes + 1, dtype=np.uint8)
    held = np.frombuffer(raw.data, dtype=float, count=len(x), offset=1)
    held[...] = x
    assert not held.flags.aligned
    return held


def read_only(x):
    x = x.copy()
    x.flags.writeable = False
    return x


# However numpy holds the samples, the engine reads the same doubles.
LAYOUTS = {
    "strided": lambda x: np.repeat(x, 2)[::2],
    "byte-swapped": lambda x: x.astype(">f8"),
    "misaligned": misaligned,
    "read-only": read_only,
    "subclass": lambda x: x.view(Subclass),
    "list": list,
}


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("call", [lambda d: F.kSifta(d, 1000, "EMD")[::2], lambda d: (F.NativeEMD()(d),)],
                         ids=["kSifta", "NativeEMD"])
def test_the_same_samples_in_any_layout_give_the_same_bits(signal, call, layout):
    x = signal[:400]
    expected = call(x.copy())
    got = call(LAYOUTS[layout](x))
    for e, g in zip(expected, got, strict=True):
        np.testing.assert_array_equal(np.asarray(g), np.asarray(e), strict=True)
