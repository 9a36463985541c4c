"""Every function called with random argument counts, keyword names and value
types, on stand-in packages. A call binds exactly when the interpreter's own
binding of the same parameter list would, fails to bind with one of the
binder's messages, and otherwise returns or raises one of the documented
exceptions; the caller's arrays, lists and dicts come back unchanged. And a
hunter of degenerate signals through every method on both engines, each call
in a child process (below)."""
import copy
import inspect
import os
import re
import warnings

import numpy as np
import pytest
from hypothesis import HealthCheck, example, given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import funSifta as F
from conftest import FUNCTION_NAMES as FUNCTIONS
from conftest import METHOD_FACTS, METHODS, SMALL_OPTIONS, engines_of
from isolated import run_all
from rows import robust_std, sound
from standins import Fault

PARAMETERS = ["data", "FsOrT", "methodSel", "options", "x", "Nstd", "NR", "MaxIter", "SNRFlag", "imf", "andFFT"]
ODD_NAMES = ["", "1", "data ", " x", "Data", "a-b", "δ", "options\x00", "__class__", "self", "kwargs"]
OPTION_KEYS = ["MaxNumIMFs", "NE", "Nstd", "MaxIter", "alpha", "K", "tol", "tau", "N"]

# Argument binding, exactly as the binder words it.
BINDER = re.compile(
    r"(\w+)\(\) (takes (exactly|at least|at most) \d+ positional arguments \(\d+ given\)"
    r"|got multiple values for keyword argument '.*'|got an unexpected keyword argument '.*'"
    r"|keywords must be strings)", re.S)
# The functions' own errors and those that numpy and the packages raise, unchanged.
DOCUMENTED = (TypeError, ValueError, KeyError, AttributeError, IndexError, ZeroDivisionError, OverflowError,
              MemoryError, Fault)

finite = st.floats(-1e6, 1e6, allow_nan=False)
numbers = st.one_of(st.integers(-3, 12), st.sampled_from([0.5, -1.0, 10**12, 2**64, float("nan"), float("inf")]))
signals = st.one_of(
    hnp.arrays(np.float64, hnp.array_shapes(min_dims=1, max_dims=2, min_side=0, max_side=12),
               elements=st.one_of(finite, st.sampled_from([float("nan"), float("inf")]))),
    hnp.arrays(np.float64, st.just(()), elements=finite),
    st.lists(finite, max_size=12),
)
scalars = st.one_of(st.none(), st.booleans(), numbers, st.text(max_size=4), st.binary(max_size=4),
                    st.sampled_from(METHODS))
option_dicts = st.dictionaries(st.sampled_from(OPTION_KEYS), st.one_of(numbers, st.none(), st.text(max_size=2)),
                               max_size=5)
anything = st.one_of(scalars, signals, option_dicts, st.lists(st.tuples(st.text(max_size=2), numbers), max_size=2))

LIKELY = {  # mostly values that fit the parameter, sometimes anything at all
    "data": signals, "x": signals, "FsOrT": st.one_of(st.floats(1, 1e4), signals),
    "methodSel": st.sampled_from(METHODS), "options": st.one_of(st.none(), option_dicts),
    "Nstd": st.floats(-2, 2), "NR": st.integers(-2, 6), "MaxIter": numbers, "SNRFlag": numbers,
    "imf": signals, "andFFT": st.booleans(),
}


def value_for(name):
    likely = LIKELY.get(name)
    return anything if likely is None else st.one_of(likely, likely, likely, anything)


@st.composite
def calls(draw, params):
    count = draw(st.integers(0, len(params) + 1))
    args = [draw(value_for(params[i] if i < len(params) else None)) for i in range(count)]
    names = draw(st.lists(st.one_of(st.sampled_from(PARAMETERS + ODD_NAMES), st.text(max_size=3)),
                          max_size=4, unique=True))
    return args, {name: draw(value_for(name)) for name in names}


def snapshot(values):
    return [(v.shape, v.tobytes()) if isinstance(v, np.ndarray) else copy.deepcopy(v)
            for v in values if isinstance(v, (np.ndarray, list, dict))]


def same(a, b):
    # NaN inside a list compares unequal to itself; reprs keep it comparable.
    return repr(a) == repr(b)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_random_calls_bind_like_the_interpreter_and_raise_only_documented_errors(standins, name):
    f = getattr(F, name)
    signature = inspect.signature(f)
    standins.track.paused = True

    @settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
    @given(calls(list(signature.parameters)))
    def check(call):
        args, kwargs = call
        try:
            signature.bind(*args, **kwargs)
            binds = True
        except TypeError:
            binds = False
        before = snapshot(args + list(kwargs.values()))
        raised = None
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                f(*args, **kwargs)
            except Exception as e:
                raised = e
        wording = BINDER.fullmatch(str(raised)) if isinstance(raised, TypeError) else None
        if binds:
            assert wording is None, raised
            assert raised is None or isinstance(raised, DOCUMENTED), repr(raised)
        else:
            assert wording and wording.group(1) == name, repr(raised)
        assert same(snapshot(args + list(kwargs.values())), before)

    check()


def test_keyword_names_that_are_not_strings(standins):
    """Only a caller below the interpreter can pass such a keyword; the
    binder answers it with its message instead of reading it as a string."""
    import ctypes

    vectorcall = ctypes.pythonapi.PyObject_Vectorcall
    vectorcall.restype = ctypes.py_object
    vectorcall.argtypes = [ctypes.py_object, ctypes.POINTER(ctypes.py_object), ctypes.c_size_t, ctypes.py_object]
    stack = (ctypes.py_object * 3)(np.zeros(4), {}, 1.0)
    for kwnames in ((7,), (b"options",)):
        with pytest.raises(TypeError, match=r"^emd\(\) keywords must be strings$"):
            vectorcall(F.emd, stack, 2, kwnames)
    with pytest.raises(TypeError, match=r"^emd\(\) keywords must be strings$"):
        vectorcall(F.emd, stack, 1, ("options", 7))


# ---- The hunter: degenerate signals through every method and both engines ----
#
# Each call runs in a child process with a time and a memory limit, so that a
# hang, a crash or a runaway allocation is a finding and not the end of the
# run. It must end in finite rows that add up to the signal (an EEMD's to the
# signal plus its mean noise; EWT and VMD lose bands by design, so theirs
# only need be finite), or in one of the module's two-line refusals.

HUNT_SECONDS = 60  # a call takes well under a second; reached only by a hang
HUNT_MEMORY = 4 << 30  # beyond what the child held at the fork
HUNT_EXAMPLES = 1000 if os.environ.get("SIFTA_SOAK") else 12
HUNT_OPTIONS = {**SMALL_OPTIONS, "EMD": {"MaxNumIMFs": None}}
TWO_LINES = re.compile(r"(\w+): [^\n]+\n\1: [^\n]+")
BIG = np.finfo(float).max


@st.composite
def degenerate_signals(draw):
    n = draw(st.integers(2, 300))
    i = np.arange(n)
    kind = draw(st.sampled_from(["ulps", "offset", "plateaus", "alternating", "near-max", "denormal"]))
    if kind == "ulps":  # values a few ulps apart
        base = draw(st.sampled_from([1.0, -3.0, 1e300, 1e-300, 7e15]))
        steps = draw(hnp.arrays(np.int64, n, elements=st.integers(0, 3)))
        x = base + steps * np.spacing(base)
    elif kind == "offset":  # a tiny oscillation on a huge offset
        offset = draw(st.floats(1e3, 1e15)) * draw(st.sampled_from([1, -1]))
        x = offset + offset * draw(st.floats(1e-15, 1e-8)) * np.sin(i * draw(st.floats(0.01, 3.0)))
    elif kind == "plateaus":  # long runs of one value
        values = draw(hnp.arrays(np.float64, draw(st.integers(1, 6)), elements=st.floats(-10, 10, width=16)))
        x = values[np.minimum(i * len(values) // n, len(values) - 1)]
    elif kind == "alternating":  # signs that flip at every sample
        x = (-1.0) ** i * draw(st.sampled_from([1.0, 1e-300, 1e300])) * (1 + draw(st.floats(0, 1)) * np.sin(i))
    elif kind == "near-max":  # tones or a square wave at the top of the float range
        tone = np.sin(i * draw(st.floats(0.05, 1.5))) + 0.3 * np.sin(i * draw(st.floats(0.05, 1.5)))
        shape = np.sign(tone) if draw(st.booleans()) else tone
        x = shape / max(np.abs(shape).max(), 1e-300) * BIG * draw(st.floats(0.25, 1.0))
    else:  # subnormal samples
        x = draw(hnp.arrays(np.int64, n, elements=st.integers(-50, 50))) * 5e-324
    return np.asarray(x, dtype=float)


def ends_soundly(x, method, engine):
    """The call, in the child: its rows, checked."""
    def run():
        np.random.seed(0)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            imf, _, reconError = F.kSifta(x, 100, method, dict(HUNT_OPTIONS[method], engine=engine))
        assert np.isfinite(reconError).all(), "non-finite reconstruction error"
        if METHOD_FACTS[method].adds_up or method == "EEMD":
            return sound(x, imf, noise=6 * 0.2 * robust_std(x) if method == "EEMD" else 0.0, bounded=method == "EMD")
        assert np.isfinite(imf).all() and np.shape(imf)[1:] == x.shape, "non-finite rows"
        return np.shape(imf)
    return run


# Every method on each engine it has.
ROUTES = [(m, e) for m in METHODS for e in engines_of(m)]


@settings(max_examples=HUNT_EXAMPLES, deadline=None, derandomize=not os.environ.get("SIFTA_SOAK"),
          suppress_health_check=list(HealthCheck))
@given(x=degenerate_signals(), route=st.sampled_from(ROUTES))
# Every case it found, kept: subnormal modes rounded to their spacing, and a
# standard deviation that numpy's own squares lose.
@example(x=np.array([0.0, 5e-324, 0.0, 5e-324, 0.0]), route=("EMD", "native"))
@example(x=np.array([1e-300, -1e-300]), route=("EEMD", "native"))
# And those a user found: rounding noise split off for ever, modes beyond the
# float range.
@example(x=np.where(np.arange(1000) % 2 == 0, 1.0, np.nextafter(1.0, 2.0)), route=("EEMD", "native"))
@example(x=np.where((np.arange(500) // 25) % 2 == 0, 1.0, -1.0) * BIG, route=("CEEMDAN", "native"))
def test_the_hunter_finds_no_crash_hang_or_unsound_result(x, route):
    method, engine = route
    outcome = run_all({0: (ends_soundly(x, method, engine), HUNT_SECONDS)}, memory=HUNT_MEMORY)[0]
    assert outcome.kind in ("result", "raised"), outcome
    if outcome.kind == "raised":
        assert outcome.type in ("ValueError", "OverflowError", "IndexError"), outcome
        assert TWO_LINES.fullmatch(outcome.message), outcome
