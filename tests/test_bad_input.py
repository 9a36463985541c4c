"""Bad input, each call in a child process of its own, on the real packages.

The outcome must be a result or a Python exception with a message; never a
crash, and never a hang: a run that the packages make long (a huge ensemble)
must still stop at Ctrl-C."""
import math

import numpy as np
import pytest

import funSifta as F
from isolated import run_all

M = 64
TIMEOUT = 120  # far beyond what any of these takes; reached only by a hang
LONG = 3  # a long run this far in is interrupted


def tone(m=M):
    return np.sin(np.linspace(0.0, 20.0, m)) + 0.2 * np.sin(np.linspace(0.0, 150.0, m))


class Fault(Exception):
    pass


class Sequence:
    """A signal-like sequence of M samples whose protocol misbehaves as told."""

    def __init__(self, length=M, fail_len=False, fail_item=False, stop_at=None):
        self.length, self.fail_len, self.fail_item, self.stop_at = length, fail_len, fail_item, stop_at

    def __len__(self):
        if self.fail_len:
            raise Fault("__len__ failed")
        return self.length

    def __getitem__(self, i):
        if self.fail_item:
            raise Fault("__getitem__ failed")
        if not isinstance(i, int) or i >= (self.stop_at or self.length):
            raise IndexError(i)
        return math.sin(i)


class Mapping:
    """An options mapping whose protocol misbehaves as told."""

    def __init__(self, keys=("NE", "Nstd"), value=0.2, fail="", absent=()):
        self._keys, self.value, self.fail, self.absent = keys, value, fail, absent

    def keys(self):
        if self.fail == "keys":
            raise Fault("keys() failed")
        return self._keys

    def __getitem__(self, key):
        if self.fail == "getitem":
            raise Fault("__getitem__ failed")
        if key not in self._keys or key in self.absent:
            raise KeyError(key)
        return self.value

    def get(self, key, default=None):
        if self.fail == "get":
            raise Fault("get() failed")
        return self[key] if key in self._keys else default


class RaisingEq:
    def __eq__(self, other):
        raise Fault("__eq__ failed")

    __hash__ = object.__hash__


class EqualToAll:
    def __eq__(self, other):
        return True

    __hash__ = object.__hash__


class Text(str):
    pass


SIGNALS = {
    "nan-all": lambda: np.full(M, np.nan),
    "nan-one": lambda: np.where(np.arange(M) == 7, np.nan, tone()),
    "inf-one": lambda: np.where(np.arange(M) == 7, np.inf, tone()),
    "inf-mixed": lambda: np.where(np.arange(M) % 9 == 0, -np.inf, np.where(np.arange(M) % 5 == 0, np.inf, tone())),
    "huge": lambda: tone() * 1e300,
    "tiny": lambda: tone() * 1e-300,
    "constant": lambda: np.ones(M),
    "zeros": lambda: np.zeros(M),
    "empty": lambda: np.array([]),
    "one-sample": lambda: np.array([1.0]),
    "two-samples": lambda: np.array([1.0, -1.0]),
    "odd-length": lambda: tone(M + 1),
    "2-D": lambda: tone(M).reshape(4, M // 4),
    "column": lambda: tone(M).reshape(M, 1),
    "0-D": lambda: np.array(1.5),
    "int-dtype": lambda: np.arange(M),
    "bool-dtype": lambda: np.arange(M) % 3 == 0,
    "complex-dtype": lambda: tone() + 1j * tone(),
    "object-dtype": lambda: np.array([object()] * M),
    "float32": lambda: tone().astype(np.float32),
    "non-contiguous": lambda: tone(2 * M)[::2],
    "list": lambda: list(tone()),
    "tuple": lambda: tuple(tone()),
    "str": lambda: "not a signal",
    "bytes": lambda: b"\x00" * M,
    "None": lambda: None,
    "int": lambda: 7,
    "dict": lambda: {"a": 1},
    "len-raises": lambda: Sequence(fail_len=True),
    "getitem-raises": lambda: Sequence(fail_item=True),
    "len-lies": lambda: Sequence(length=10**6, stop_at=M),
    "len-huge": lambda: Sequence(length=2**62),
}

SMALL = {
    "emd": {"MaxNumIMFs": 4}, "eemd": {"NE": 4, "Nstd": 0.2}, "ceemd": {"NE": 4, "Nstd": 0.2},
    "ceemdan": {"NE": 4, "Nstd": 0.2}, "iceemdan": {"NE": 4, "Nstd": 0.2, "MaxIter": 10},
    "ewt": {"MaxNumIMFs": 3}, "vmd": {"alpha": 2000, "K": 3, "tol": 1e-6},
}

CASES = {}  # id -> (zero-argument call, expectation)
# An expectation: None (a result or any exception with a message), an
# exception type, "result", or "long" (the packages may run long; Ctrl-C stops it).

for sig, make in SIGNALS.items():
    for fn, opts in SMALL.items():
        CASES[f"{fn}-{sig}"] = (lambda fn=fn, make=make, opts=opts: getattr(F, fn)(make(), dict(opts)), None)
    # The dispatcher adds the sum of the modes and the subtraction from the
    # signal to what the method functions above already do.
    for method in ("EMD", "EWT"):
        CASES[f"kSifta-{method}-{sig}"] = (lambda method=method, make=make: F.kSifta(make(), 1000, method), None)
    CASES[f"iceemdan_func-{sig}"] = (lambda make=make: F.iceemdan_func(make(), 0.2, 3, 10), None)
    for front in ("pSifta", "pSiftaandFFT"):
        CASES[f"{front}-{sig}"] = (lambda front=front, make=make: getattr(F, front)(make(), 1000, "EMD"), None)

COUNTS = {
    "negative": -3, "zero": 0, "one": 1, "huge": 10**12, "beyond-int64": 2**64, "fraction": 2.5,
    "text": "10", "none": None, "nan": math.nan, "inf": math.inf, "list": [3],
}
COUNTED = [  # function, options, the key that gets the count
    ("emd", SMALL["emd"], "MaxNumIMFs"),
    ("ewt", SMALL["ewt"], "MaxNumIMFs"),
    ("eemd", SMALL["eemd"], "NE"),
    ("ceemdan", SMALL["ceemdan"], "NE"),
    ("iceemdan", SMALL["iceemdan"], "NE"),
    ("vmd", SMALL["vmd"], "K"),
    ("vmd", SMALL["vmd"], "alpha"),
    ("vmd", SMALL["vmd"], "tol"),
    ("eemd", SMALL["eemd"], "Nstd"),
    ("iceemdan", SMALL["iceemdan"], "Nstd"),
]
for fn, opts, key in COUNTED:
    for label, value in COUNTS.items():
        # A huge ensemble is honoured: it runs as long as the package takes.
        expect = "long" if (fn, key, label) in {("eemd", "NE", "huge"), ("eemd", "NE", "beyond-int64")} else None
        CASES[f"{fn}-{key}-{label}"] = (
            lambda fn=fn, opts=opts, key=key, value=value: getattr(F, fn)(tone(), {**opts, key: value}), expect)
for label, value in COUNTS.items():
    for position, name in ((1, "NR"), (2, "MaxIter"), (3, "SNRFlag")):
        args = [0.2, 3, 10, 1]  # Nstd, NR, MaxIter, SNRFlag
        args[position] = value
        CASES[f"iceemdan_func-{name}-{label}"] = (lambda args=args: F.iceemdan_func(tone(), *args), None)

INVALID = "无效的分解方法选择！"
METHOD_NAMES = {
    "None": (None, ValueError), "int": (1, ValueError), "float": (1.0, ValueError), "bytes": (b"EMD", ValueError),
    "lower": ("emd", ValueError), "spaced": (" EMD", ValueError), "nul": ("EMD\x00", ValueError),
    "fullwidth": ("ＥＭＤ", ValueError), "empty": ("", ValueError), "list": (["EMD"], ValueError),
    "tuple": (("EMD",), ValueError), "nan": (math.nan, ValueError), "array": (np.array(["EMD"]), ValueError),
    # Names are compared as plain strings: no object's own __eq__ is asked.
    "raising-eq": (RaisingEq(), ValueError), "equal-to-all": (EqualToAll(), ValueError),
    "str-subclass": (Text("EMD"), "result"),
}
for front in ("kSifta", "pSifta", "pSiftaandFFT"):
    for label, (name, expect) in METHOD_NAMES.items():
        CASES[f"{front}-method-{label}"] = (lambda front=front, name=name: getattr(F, front)(tone(), 1000, name), expect)

MAPPINGS = {
    "keys-raises": (lambda: Mapping(fail="keys"), Fault),
    "getitem-raises": (lambda: Mapping(fail="getitem"), Fault),
    "get-raises": (lambda: Mapping(fail="get"), None),
    # Keys the method does not read are warned about and never read; NE here is 0.2, no count.
    "keys-lie": (lambda: Mapping(keys=("NE", "Nstd", "absent"), absent=("absent",)), TypeError),
    "keys-not-iterable": (lambda: Mapping(keys=5), TypeError),
    "keys-unhashable": (lambda: Mapping(keys=[["NE"]]), None),
    "values-nonsense": (lambda: Mapping(value="nonsense"), None),
    "list-of-pairs": (lambda: [("NE", 4), ("Nstd", 0.2)], TypeError),
    "str": (lambda: "NE=4", TypeError),
    "int": (lambda: 4, TypeError),
}
for label, (make, expect) in MAPPINGS.items():
    CASES[f"kSifta-options-{label}"] = (lambda make=make: F.kSifta(tone(), 1000, "EEMD", make()), expect)
    for fn in ("emd", "eemd", "iceemdan"):
        CASES[f"{fn}-options-{label}"] = (lambda fn=fn, make=make: getattr(F, fn)(tone(), make()), None)

TIME_VECTORS = {
    "one-element": ([0.0], ValueError), "equal-first-two": ([0.0, 0.0] + [1.0] * (M - 2), ValueError),
    "numpy-equal-first-two": (np.zeros(M), ValueError), "wrong-length": (np.arange(M // 2) / 100, None),
    "2-D": (np.zeros((2, M)), None), "str": ("abc", None), "None": (None, None), "nan": (math.nan, None),
    "zero": (0, None), "negative": (-1000.0, None), "complex": (1j, None),
}
for front in ("pSifta", "pSiftaandFFT"):
    for label, (FsOrT, expect) in TIME_VECTORS.items():
        CASES[f"{front}-FsOrT-{label}"] = (lambda front=front, FsOrT=FsOrT: getattr(F, front)(tone(), FsOrT, "EMD"),
                                          expect)


# pSiftaResult draws a matrix it is handed: odd matrices, and the odd signals
# and time axes above beside a matrix that fits them.
MATRICES = {
    "vector": (lambda: np.zeros(M), ValueError), "no-rows": (lambda: np.zeros((0, M)), ValueError),
    "one-column": (lambda: np.zeros((3, 1)), ValueError), "3-D": (lambda: np.zeros((2, 2, M)), ValueError),
    "ragged": (lambda: [[0.0] * M, [0.0]], ValueError), "str": (lambda: "abc", ValueError),
    "None": (lambda: None, ValueError), "nan": (lambda: np.full((2, M), math.nan), ValueError),
    "object": (lambda: np.array([[object()] * M]), TypeError), "complex": (lambda: np.ones((2, M)) * 1j, TypeError),
    "list": (lambda: [[0.5] * M, [0.5] * M], "result"),
}
for label, (make, expect) in MATRICES.items():
    CASES[f"pSiftaResult-imf-{label}"] = (lambda make=make: F.pSiftaResult(tone(), 1000, "EMD", make()), expect)
for sig, make in SIGNALS.items():
    CASES[f"pSiftaResult-{sig}"] = (
        lambda make=make: F.pSiftaResult(make(), 1000, "EMD", np.vstack([np.ravel(make())] * 2) / 2), None)
for label, (FsOrT, _) in TIME_VECTORS.items():
    CASES[f"pSiftaResult-FsOrT-{label}"] = (
        lambda FsOrT=FsOrT: F.pSiftaResult(tone(), FsOrT, "EMD", np.vstack([tone()] * 2) / 2), None)


# Module names rebound to things that are not what they name: the functions
# must take whatever these return through the object protocol, assuming nothing.
class Chameleon:
    """Every attribute is a method returning the object itself."""

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        return lambda *args, **kwargs: self


NONSENSE = {
    "None": lambda: None, "int": lambda: 1, "str": lambda: "text", "returns-None": lambda: lambda *a, **k: None,
    "returns-int": lambda: lambda *a, **k: 1, "returns-list": lambda: lambda *a, **k: [1.0, 2.0],
    "chameleon": lambda: Chameleon(),
}
USES = {  # name: calls that resolve it
    "np": ["kSifta-EMD", "iceemdan_func", "vmd-estimated-K", "pSifta", "pSiftaandFFT", "pSiftaResult"],
    "time": ["kSifta-EMD"], "EMD": ["emd", "iceemdan_func"], "EEMD": ["eemd"], "CEEMDAN": ["ceemd", "ceemdan"],
    "ewtpy": ["ewt"], "VMD": ["vmd"], "plt": ["pSifta", "pSiftaandFFT", "pSiftaResult"], "kSifta": ["pSifta", "pSiftaandFFT"],
    "emd": ["kSifta-EMD"], "iceemdan_func": ["iceemdan"],
}
SITES = {
    "kSifta-EMD": lambda: F.kSifta(tone(), 1000, "EMD"),
    "iceemdan_func": lambda: F.iceemdan_func(tone(), 0.2, 3, 10),
    "vmd-estimated-K": lambda: F.vmd(tone(), {"alpha": 2000, "K": None, "tol": 1e-6}),
    "pSifta": lambda: F.pSifta(tone(), 1000, "EMD"),
    "pSiftaandFFT": lambda: F.pSiftaandFFT(tone(), 1000, "EMD"),
    "pSiftaResult": lambda: F.pSiftaResult(tone(), 1000, "EMD", np.vstack([tone()] * 2) / 2),
    **{fn: (lambda fn=fn: getattr(F, fn)(tone(), dict(SMALL[fn]))) for fn in SMALL},
}


def rebound(name, make, site):
    def call():
        setattr(F, name, make())
        return SITES[site]()
    return call


for name, sites in USES.items():
    for label, make in NONSENSE.items():
        for site in sites:
            CASES[f"rebound-{name}-{label}-{site}"] = (rebound(name, make, site), None)


@pytest.fixture(scope="module")
def outcomes():
    import matplotlib.pyplot as plt
    plt.close("all")
    return run_all({key: (call, LONG if expect == "long" else TIMEOUT) for key, (call, expect) in CASES.items()})


@pytest.mark.parametrize("key", CASES)
def test_bad_input_raises_or_returns(outcomes, key):
    expect = CASES[key][1]
    got = outcomes[key]
    if expect == "long":
        assert got.kind in ("result", "raised", "interrupted"), got
    else:
        assert got.kind in ("result", "raised"), got
    if got.kind == "raised":
        assert got.type not in ("SystemError", "NotImplementedError"), got
        assert got.message.strip() or got.type == "MemoryError", got
    if expect == "result":
        assert got.kind == "result", got
    elif isinstance(expect, type):
        assert (got.kind, got.type) == ("raised", expect.__name__), got
        if key.startswith(("kSifta-method", "pSifta-method", "pSiftaandFFT-method")) and expect is ValueError:
            assert got.message.splitlines()[0] == INVALID
