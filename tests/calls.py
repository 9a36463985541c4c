"""One call of every module function down each of its paths, on stand-in
packages, with arguments made fresh for every run so that nothing else in the
process holds them."""
import numpy as np

import funSifta as F
from standins import Fault, Result


class Count(int):
    """An integer object of its own: its reference count is this test's alone."""


class Kit:
    """Fresh, unshared argument objects; `made` lists every one of them."""

    def __init__(self, m=32):
        self.made = []
        self.data = self.keep(np.sin(np.linspace(0.0, 12.0, m)) + np.linspace(0.0, 1.0, m))
        self.fs = self.keep(float("1000.5"))
        self.t = self.keep(np.arange(m) / 1000.0)

    def call(self, fn, *args, **kwargs):
        """The call, made later: the arguments exist before it is made."""
        return lambda: getattr(F, fn)(*args, **kwargs)

    def keep(self, obj):
        if obj is not None:  # shared by the whole process: its count is not ours
            self.made.append(obj)
        return obj

    def name(self, text):
        """An equal string that is not the interned constant."""
        return self.keep("".join(list(text)))

    def opts(self, *keys, **extra):
        values = {
            "MaxNumIMFs": Count(4), "NE": Count(3), "Nstd": float("0.25"), "MaxIter": Count(1000),
            "alpha": float("2000.5"), "K": Count(3), "tol": float("1e-6"),
        }
        d = {self.name(k): self.keep(values[k]) for k in keys}
        d.update({self.name(k): self.keep(v) for k, v in extra.items()})
        return self.keep(d)

    def snapshot(self):
        """What the caller could see change: array bytes and mapping items."""
        out = []
        for o in self.made:
            if isinstance(o, np.ndarray):
                out.append((o.shape, o.dtype.str, o.tobytes()))
            elif isinstance(o, dict):
                out.append([(k, v) for k, v in o.items()])
        return out


class RaisingMapping:
    """A mapping whose keys() raises."""

    def keys(self):
        raise Fault("keys")

    def __getitem__(self, key):
        raise Fault("getitem")


class LyingMapping:
    """keys() names a key that item access then refuses."""

    def keys(self):
        return ["NE"]

    def __getitem__(self, key):
        raise KeyError(key)


PYEMD_OPTS = ("NE", "Nstd")
METHOD_OPTS = {
    "EMD": ("MaxNumIMFs",), "EEMD": PYEMD_OPTS, "CEEMD": PYEMD_OPTS, "CEEMDAN": PYEMD_OPTS,
    "ICEEMDAN": ("NE", "Nstd", "MaxIter"), "EWT": ("MaxNumIMFs",), "VMD": ("alpha", "K", "tol"),
}
ENSEMBLE_CLASS = {"eemd": "EEMD", "ceemd": "CEEMDAN", "ceemdan": "CEEMDAN"}


def two_results(*args):
    return Result(args[:2])


def three_results(*args):
    return Result(args[:3])


# (function, path, call on a Kit, raised type or None, set-up)
# set-up: {"packages": stand-in config, "delete": [module attrs], "rebind": {attr: value}}
CASES = []


def case(fn, path, call, raised=None, **setup):
    CASES.append((fn, path, call, raised, setup))


for fn in ("emd", "eemd", "ceemd", "ceemdan", "iceemdan", "ewt", "vmd"):
    case(fn, "arity", lambda k, fn=fn: k.call(fn, k.data), TypeError)
    case(fn, "arity-many", lambda k, fn=fn: k.call(fn, k.data, k.opts(), k.fs), TypeError)
    case(fn, "multiple", lambda k, fn=fn: k.call(fn, k.data, k.opts(), data=k.data), TypeError)
    case(fn, "unexpected", lambda k, fn=fn: k.call(fn, k.data, k.opts(), **{k.name("bogus"): k.fs}), TypeError)

case("emd", "ok", lambda k: k.call("emd", k.data, k.opts("MaxNumIMFs")))
case("emd", "ok-default", lambda k: k.call("emd", data=k.data, options=k.opts()))
case("emd", "not-a-mapping", lambda k: k.call("emd", k.data, k.keep([1.5])), AttributeError)
case("emd", "NameError", lambda k: k.call("emd", k.data, k.opts()), NameError, delete=["EMD"])
case("emd", "package", lambda k: k.call("emd", k.data, k.opts()), Fault, packages={"fail": "EMD"})
for fn, cls in ENSEMBLE_CLASS.items():
    case(fn, "ok", lambda k, fn=fn: k.call(fn, k.data, k.opts(*PYEMD_OPTS)))
    case(fn, "KeyError-NE", lambda k, fn=fn: k.call(fn, k.data, k.opts("Nstd")), KeyError)
    case(fn, "KeyError-Nstd", lambda k, fn=fn: k.call(fn, k.data, k.opts("NE")), KeyError)
    case(fn, "NameError", lambda k, fn=fn: k.call(fn, k.data, k.opts(*PYEMD_OPTS)), NameError, delete=[cls])
    case(fn, "package", lambda k, fn=fn: k.call(fn, k.data, k.opts(*PYEMD_OPTS)), Fault, packages={"fail": cls})
for fn, opts, pkg in (("ewt", ("MaxNumIMFs",), "ewtpy"), ("vmd", ("alpha", "K", "tol"), "VMD")):
    case(fn, "ok", lambda k, fn=fn, o=opts: k.call(fn, k.data, k.opts(*o)))
    case(fn, "KeyError", lambda k, fn=fn, o=opts: k.call(fn, k.data, k.opts(*o[1:])), KeyError)
    case(fn, "NameError", lambda k, fn=fn, o=opts: k.call(fn, k.data, k.opts(*o)), NameError, delete=[pkg])
    case(fn, "package", lambda k, fn=fn, o=opts: k.call(fn, k.data, k.opts(*o)), Fault, packages={"fail": pkg})
    for n, raised in ((2, ValueError), (4, ValueError), (0, TypeError)):
        case(fn, f"unpack-{n}", lambda k, fn=fn, o=opts: k.call(fn, k.data, k.opts(*o)), raised, packages={"results": n})
case("vmd", "ok-estimated-K", lambda k: k.call("vmd", k.data, k.opts("alpha", "tol", K=None)))
case("vmd", "ok-odd-length", lambda k: k.call("vmd", k.keep(k.data[:-1].copy()), k.opts("alpha", "K", "tol")))

SNR = 2
case("iceemdan_func", "ok", lambda k: k.call("iceemdan_func", k.data, k.keep(float("0.2")), k.keep(Count(3)), k.keep(Count(9))))
case("iceemdan_func", "ok-keywords", lambda k: k.call("iceemdan_func",
    x=k.data, Nstd=k.keep(float("0.2")), NR=k.keep(Count(2)), MaxIter=k.keep(Count(9)), SNRFlag=k.keep(Count(SNR))))
case("iceemdan_func", "arity", lambda k: k.call("iceemdan_func", k.data, k.fs, k.fs), TypeError)
case("iceemdan_func", "arity-many", lambda k: k.call("iceemdan_func", k.data, k.fs, k.fs, k.fs, k.fs, k.fs), TypeError)
case("iceemdan_func", "missing-keyword", lambda k: k.call("iceemdan_func", k.data, k.fs, MaxIter=k.fs), TypeError)
case("iceemdan_func", "list", lambda k: k.call("iceemdan_func", k.keep([1.0, 2.0]), k.keep(float("0.2")),
                                               k.keep(Count(2)), k.keep(Count(9))))
case("iceemdan_func", "bad-Nstd", lambda k: k.call("iceemdan_func", k.data, k.keep(float("-1.5")), k.keep(Count(2)), k.fs),
     ValueError)
for name in ("np", "EMD"):
    case("iceemdan_func", f"NameError-{name}",
         lambda k: k.call("iceemdan_func", k.data, k.keep(float("0.2")), k.keep(Count(2)), k.keep(Count(9))), NameError,
         delete=[name])
case("iceemdan_func", "package",
     lambda k: k.call("iceemdan_func", k.data, k.keep(float("0.2")), k.keep(Count(2)), k.keep(Count(9))), Fault,
     packages={"fail": "EMD"})
case("iceemdan", "ok", lambda k: k.call("iceemdan", k.data, k.opts("NE", "Nstd", "MaxIter")))
case("iceemdan", "ok-default", lambda k: k.call("iceemdan", k.data, k.opts()),
     rebind={"iceemdan_func": lambda *a: Result([np.vstack([a[0], a[0]]), np.zeros(1)])})
case("iceemdan", "not-a-mapping", lambda k: k.call("iceemdan", k.data, None), AttributeError)
case("iceemdan", "NameError", lambda k: k.call("iceemdan", k.data, k.opts("NE")), NameError, delete=["iceemdan_func"])
case("iceemdan", "unpack-3", lambda k: k.call("iceemdan", k.data, k.opts("NE")), ValueError,
     rebind={"iceemdan_func": three_results})
case("iceemdan", "package", lambda k: k.call("iceemdan", k.data, k.opts("NE")), Fault, packages={"fail": "EMD"})

for fn in ("kSifta", "pSifta", "pSiftaandFFT"):
    for method, opts in METHOD_OPTS.items():
        case(fn, f"ok-{method}", lambda k, fn=fn, m=method, o=opts: k.call(fn, k.data, k.fs, k.name(m), k.opts(*o[:1])))
    case(fn, "ok-keywords", lambda k, fn=fn: k.call(fn, FsOrT=k.t, methodSel=k.name("EMD"), data=k.data))
    case(fn, "ok-extra-keys", lambda k, fn=fn: k.call(fn, k.data, k.t, k.name("EWT"), k.opts("K", "NE")))
    case(fn, "arity", lambda k, fn=fn: k.call(fn, k.data, k.fs), TypeError)
    case(fn, "arity-many", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("EMD"), None, k.fs), TypeError)
    case(fn, "missing-keyword", lambda k, fn=fn: k.call(fn, k.data, methodSel=k.name("EMD")), TypeError)
    case(fn, "multiple", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("EMD"), data=k.data), TypeError)
    case(fn, "unexpected", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("EMD"), **{k.name("opts"): k.fs}), TypeError)
    case(fn, "bad-method", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("emd")), ValueError)
    case(fn, "not-a-mapping", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("EMD"), k.keep([("NE", k.fs)])), TypeError)
    case(fn, "raising-mapping", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("EEMD"), k.keep(RaisingMapping())), Fault)
    case(fn, "lying-mapping", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("EEMD"), k.keep(LyingMapping())), KeyError)
    case(fn, "NameError-emd", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("EMD")), NameError, delete=["emd"])
    case(fn, "NameError-np", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("EMD")), NameError, delete=["np"])
    case(fn, "package", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("VMD"), k.opts("K")), Fault, packages={"fail": "VMD"})
case("kSifta", "NameError-time", lambda k: k.call("kSifta", k.data, k.fs, k.name("EMD")), NameError, delete=["time"])
for fn in ("pSifta", "pSiftaandFFT"):
    case(fn, "short-time-vector", lambda k, fn=fn: k.call(fn, k.data, k.keep(k.t[:1].copy()), k.name("EMD")), ValueError)
    case(fn, "NameError-plt", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("EMD")), NameError, delete=["plt"])
    case(fn, "NameError-kSifta", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("EMD")), NameError, delete=["kSifta"])
    case(fn, "unpack-2", lambda k, fn=fn: k.call(fn, k.data, k.fs, k.name("EMD")), ValueError, rebind={"kSifta": two_results})

# pSiftaResult: the figures of a matrix it is handed, drawn without kSifta.
def modes_of(k, rows=2):
    return k.keep(np.vstack([k.data / rows] * rows))


case("pSiftaResult", "ok", lambda k: k.call("pSiftaResult", k.data, k.fs, k.name("EMD"), modes_of(k)))
case("pSiftaResult", "ok-andFFT", lambda k: k.call("pSiftaResult", k.data, k.t, k.name("EMD"), modes_of(k), k.keep(Count(1))))
case("pSiftaResult", "ok-keywords",
     lambda k: k.call("pSiftaResult", imf=modes_of(k, 1), methodSel=k.name("VMD"), FsOrT=k.fs, data=k.data))
case("pSiftaResult", "arity", lambda k: k.call("pSiftaResult", k.data, k.fs, k.name("EMD")), TypeError)
case("pSiftaResult", "unexpected",
     lambda k: k.call("pSiftaResult", k.data, k.fs, k.name("EMD"), modes_of(k), **{k.name("opts"): k.fs}), TypeError)
case("pSiftaResult", "not-a-matrix", lambda k: k.call("pSiftaResult", k.data, k.fs, k.name("EMD"), k.data), ValueError)
case("pSiftaResult", "short-time-vector",
     lambda k: k.call("pSiftaResult", k.data, k.keep(k.t[:1].copy()), k.name("EMD"), modes_of(k)), ValueError)
for name in ("np", "plt"):
    case("pSiftaResult", f"NameError-{name}",
         lambda k: k.call("pSiftaResult", k.data, k.fs, k.name("EMD"), modes_of(k)), NameError, delete=[name])

CASE_IDS = [f"{fn}-{path}" for fn, path, *_ in CASES]


def prepare(standins, module_attrs, setup):
    """Puts the stand-ins of one case in place."""
    if "packages" in setup:
        standins.install(**setup["packages"])
    if "rebind" in setup:
        module_attrs(**setup["rebind"])
    for name in setup.get("delete", ()):
        module_attrs.delete(name)


class Outcome:
    """The raised type, or None for a result; compares equal to the type alone
    and shows the message when it does not match."""

    def __init__(self, raised, message=""):
        self.raised, self.message = raised, message

    def __eq__(self, other):
        return self.raised is other

    def __repr__(self):
        return f"{getattr(self.raised, '__name__', None)}({self.message!r})"


def outcome(call):
    """Runs the call and lets go of whatever came back."""
    try:
        call()
    except Exception as e:
        return Outcome(type(e), str(e))
    return Outcome(None)
