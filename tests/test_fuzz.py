"""Every function called with random argument counts, keyword names and value
types, on stand-in packages. A call binds exactly when the interpreter's own
binding of the same parameter list would, fails to bind with one of the
binder's messages, and otherwise returns or raises one of the documented
exceptions; the caller's arrays, lists and dicts come back unchanged."""
import copy
import inspect
import re
import warnings

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import funSifta as F
from conftest import FUNCTION_NAMES as FUNCTIONS
from conftest import METHODS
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
