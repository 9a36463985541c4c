"""Stand-ins for the decomposition packages and pyplot.

They are fast and deterministic, they never modify what they are given, and
they remember (by weak reference) every object they hand back, so that a test
can tell whether the module let go of it. Their modes are exact fractions of
the signal, so a correct decomposition adds back up to it.
"""
import types
import weakref

import numpy as np


class Result(list):
    """A package's several results. Unlike a tuple it can be weakly
    referenced, and being a subclass it is unpacked by iteration rather than
    by the fast path for exact lists and tuples."""


class Opaque:
    """A package result that is not a sequence."""


class Tracker:
    def __init__(self):
        self._refs = []
        self.paused = False  # for long runs, where the record itself would grow

    def __call__(self, obj):
        if not self.paused:
            self._refs.append(weakref.ref(obj))
        return obj

    def alive(self):
        return [o for o in (r() for r in self._refs) if o is not None]

    def clear(self):
        self._refs.clear()


def thirds(data, rows=3):
    """`rows` equal rows that add up to `data`."""
    x = np.asarray(data, dtype=float)
    return np.vstack([x / rows] * rows)


class Fault(Exception):
    """What a failing stand-in package raises."""


def make_packages(track, fail=None, results=3):
    """The five package names the module resolves, as stand-ins.

    `fail`: name of the package that raises Fault instead of decomposing.
    `results`: how many values EWT1D and VMD return (3 is right)."""

    def check(name):
        if fail == name:
            raise Fault(name)

    class EMD:
        def __init__(self):
            check("EMD")
            track(self)

        def emd(self, S, T=None, max_imf=-1):
            check("EMD")
            if max_imf == 1:
                # Halves the signal until little is left: ICEEMDAN's stage
                # loop ends after a few stages.
                rows = 2 if np.max(np.abs(S)) > 0.25 else 1
            else:
                rows = 3
            return track(thirds(S, rows))

        __call__ = emd

    class Ensemble:
        def __init__(self, **config):
            check(type(self).__name__)
            self.config = config
            track(self)

        def noise_seed(self, seed):
            check(type(self).__name__)
            self.seed = seed

        def __call__(self, S):
            rows = track(thirds(S))
            if self.config.get("separate_trends"):
                # Every trial alike: the complete mean is these rows again.
                trials = self.config["trials"]
                self.all_imfs = {k: track(np.tile(row, (trials, 1))) for k, row in enumerate(rows)}
            return rows

    EEMD = type("EEMD", (Ensemble,), {})
    CEEMDAN = type("CEEMDAN", (Ensemble,), {})

    def pack(*items):
        """The package's result, cut or padded to `results` values; 0 gives
        an object that cannot be unpacked at all."""
        if results == 0:
            return track(Opaque())
        items = list(items) + [track(np.zeros(1)) for _ in range(results - len(items))]
        return track(Result(items[:results]))

    def EWT1D(f, N):
        check("ewtpy")
        modes = thirds(f)
        return pack(track(modes.T.copy()), track(np.ones(4)), track(np.arange(3.0)))

    def VMD(f, alpha, tau, K, DC, init, tol):
        check("VMD")
        K = int(K)
        if not 0 < K <= 16:
            raise Fault("K out of range")
        u = track(thirds(f, K))
        # Centre frequencies rising with the row: the module sorts them.
        omega = track(np.tile(np.arange(K, dtype=float), (4, 1)))
        return pack(u, track(u.T.copy()), omega)

    return {
        "EMD": EMD,
        "EEMD": EEMD,
        "CEEMDAN": CEEMDAN,
        "ewtpy": types.SimpleNamespace(EWT1D=EWT1D),
        "VMD": VMD,
    }


class Drawing:
    """Any figure, axes or artist: every method call returns the object itself."""

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        return self._any

    def _any(self, *args, **kwargs):
        return self


class Pyplot(Drawing):
    """pyplot's calls, shaped as pyplot shapes their results."""

    def __init__(self):
        self.shown = 0

    def subplots(self, *shape, **kwargs):
        if not shape:
            return Drawing(), Drawing()
        axes = np.empty(shape, dtype=object)
        for index in np.ndindex(*shape):
            axes[index] = Drawing()
        axes = axes.squeeze()
        return Drawing(), axes.item() if axes.ndim == 0 else axes

    def show(self, *args, **kwargs):
        self.shown += 1
