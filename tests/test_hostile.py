"""Hostile inputs, as a user out to break the module would try them, against
the native engine, the native classes and the PyEMD path: each call in a
child process with a time and a memory limit, so that a hang, a crash or a
runaway allocation is a finding about one call and cannot take the machine
down. Each call ends in finite rows that add up to the signal (an EEMD's to
the signal plus its mean noise, of standard deviation Nstd x std(data) for
kSifta, noise_width x range for NativeEEMD), or in a clear error."""
import re
import types

import numpy as np
import pytest

import funSifta as F
from isolated import run_all
from rows import robust_std, sound

SECONDS = 60  # each call takes well under a second; reached only by a hang
MEMORY = 4 << 30  # beyond the fork: threads reserve much; 3,000 samples need little; a runaway reaches it

t = np.arange(1000)
# 1.0 and the next double above it, alternating: the whole signal is one ulp.
ULPS = np.where(t % 2 == 0, 1.0, np.nextafter(1.0, 2.0))
# A tiny oscillation on a huge offset: every residue is rounding noise.
OFFSET = 1e8 + 1e-6 * (np.sin(2 * np.pi * t / 50) + 0.5 * np.sin(2 * np.pi * t / 7))
t3 = np.arange(3000)
OFFSET_3000 = 1e10 + 1e-5 * np.sin(t3 * 0.37) * np.sin(t3 * 0.011)
SINE = np.sin(np.linspace(0, 20, 300))
t5 = np.arange(500)
TONES = np.sin(2 * np.pi * t5 / 50) + 0.5 * np.sin(2 * np.pi * t5 / 7) + 0.1 * t5 / 500
# Near the top of the float range: tones whose largest sample is 1.7e308, and
# a square wave at the largest double, whose ensemble modes overshoot it.
HUGE_TONES = TONES / np.abs(TONES).max() * 1.7e308
HUGE_SQUARE = np.where((t5 // 25) % 2 == 0, 1.0, -1.0) * np.finfo(float).max


def k_sifta(x, method, engine, **options):
    def run():
        np.random.seed(0)
        imf, _, reconError = F.kSifta(x, 100, method, dict(options, engine=engine))
        assert np.isfinite(reconError).all(), "non-finite reconstruction error"
        noise = 6 * options.get("Nstd", 0.2) * robust_std(x) if method == "EEMD" else 0.0
        return sound(x, imf, noise, bounded=method == "EMD")
    return run


def native_class(cls, x, seed=None, **kwargs):
    def run():
        np.random.seed(0)
        decomposer = getattr(F, cls)(**kwargs)
        if seed is not None:
            decomposer.noise_seed(seed)
        rows = decomposer(x)
        noise = 6 * kwargs.get("noise_width", 0.05) * np.ptp(x) if cls == "NativeEEMD" else 0.0
        return sound(x, rows, noise, bounded=cls == "NativeEMD")
    return run


def with_randn(randn, call):
    """The call with the module's np.random.randn rebound (in the child only)."""
    def run():
        fake = types.SimpleNamespace(**{k: getattr(np, k) for k in dir(np) if not k.startswith("__")})
        fake.random = types.SimpleNamespace(randn=randn, randint=np.random.randint, seed=np.random.seed)
        F.np = fake
        return call()
    return run


def clear(error, function, english):
    """The module's two-line refusal: a line in Chinese, then `english`, each
    starting with the function's name."""
    return error, f"^{function}: [^\n]*\n{re.escape(function)}: {re.escape(english)}$"


def same_as_pyemd(x, **kwargs):
    def run():
        from PyEMD import EMD
        rows = F.NativeEMD(**kwargs)(x)
        assert np.array_equal(rows, EMD(**kwargs)(x))
        return sound(x, rows)
    return run


class Lying(dict):
    """Options whose NE is valid on the first read and 0 on any later one."""

    def __getitem__(self, key):
        if key != "NE":
            return dict.__getitem__(self, key)
        self.reads = getattr(self, "reads", 0) + 1
        return 2 if self.reads == 1 else 0


def lying_eemd(call):
    def run():
        np.random.seed(0)
        return sound(SINE, call(Lying(NE=2, Nstd=0.2)), noise=6 * 0.2 * np.ptp(SINE))
    return run


def overflow(function):
    return clear(OverflowError, function,
                 "the modes of data do not fit in the float range (about 1.8e308 at most): scale the signal down")


NO_NOISE_MODES = clear(IndexError, "ceemdan", "the noise of a trial decomposes into no modes (noise_scale is 0 or too small)")
SHORT_NOISE = clear(ValueError, "iceemdan", "np.random.randn(64) must return 64 values, got 3")
NAN_NOISE = clear(ValueError, "iceemdan", "np.random.randn(64) returned a value that is not finite")
MODES = np.vstack([SINE, 0 * SINE])

CASES = {}
for engine in ("native", "pyemd"):
    CASES |= {
        f"EEMD-ulps-{engine}": (k_sifta(ULPS, "EEMD", engine, NE=1), "sound"),
        f"EEMD-offset-{engine}": (k_sifta(OFFSET, "EEMD", engine, NE=1), "sound"),
        f"EMD-offset-3000-{engine}": (k_sifta(OFFSET_3000, "EMD", engine, MaxNumIMFs=None), "sound"),
        f"EMD-offset-{engine}": (k_sifta(OFFSET, "EMD", engine, MaxNumIMFs=None), "sound"),
        f"CEEMDAN-offset-{engine}": (k_sifta(OFFSET, "CEEMDAN", engine, NE=2), "sound"),
        f"ICEEMDAN-offset-{engine}": (k_sifta(OFFSET, "ICEEMDAN", engine, NE=2), "sound"),
        # No sum or scaling overflows on the way; a mode that cannot be a double is a clear error.
        f"EMD-huge-tones-{engine}": (k_sifta(HUGE_TONES, "EMD", engine), "sound"),
        f"EMD-huge-square-{engine}": (k_sifta(HUGE_SQUARE, "EMD", engine), "sound"),
        **{f"{m}-huge-tones-{engine}": (k_sifta(HUGE_TONES, m, engine, NE=3), "sound")
           for m in ("EEMD", "CEEMD", "CEEMDAN", "ICEEMDAN")},
        **{f"{m}-huge-square-{engine}": (k_sifta(HUGE_SQUARE, m, engine, NE=3), overflow(function))
           for m, function in (("EEMD", "eemd"), ("CEEMDAN", "ceemdan"),
                               ("ICEEMDAN", "iceemdan" if engine == "native" else "iceemdan_func"))},
    }
CASES |= {
    "NativeEMD-offset-3000": (native_class("NativeEMD", OFFSET_3000), "sound"),
    "NativeEEMD-ulps": (native_class("NativeEEMD", ULPS, trials=1), "sound"),
    "NativeEEMD-offset": (native_class("NativeEEMD", OFFSET, trials=1), "sound"),
    "NativeCEEMDAN-no-noise": (native_class("NativeCEEMDAN", SINE, trials=5, noise_scale=0.0), NO_NOISE_MODES),
    "NativeCEEMDAN-all-but-no-noise": (
        native_class("NativeCEEMDAN", np.array([0.0, 1.0, 0.5]), seed=0, trials=5, noise_scale=1e-12), NO_NOISE_MODES),
    "ICEEMDAN-short-randn": (
        with_randn(lambda m: np.ones(3), k_sifta(np.sin(np.arange(64.0)), "ICEEMDAN", "native", NE=2)), SHORT_NOISE),
    "ICEEMDAN-nan-randn": (
        with_randn(lambda m: np.full(m, np.nan), k_sifta(np.sin(np.arange(64.0)), "ICEEMDAN", "native", NE=2)),
        NAN_NOISE),
    # Values the rest of the module refuses are refused here too, in its words.
    "NativeEEMD-negative-noise_width": (
        native_class("NativeEEMD", SINE, trials=2, noise_width=-1.0),
        clear(ValueError, "eemd", "argument noise_width must be a real number from 0 to 1e6, got -1.0 (float)")),
    "NativeEEMD-text-trials": (
        native_class("NativeEEMD", SINE, trials="5"),
        clear(TypeError, "eemd", "argument trials must be an integer of at least 1, got '5' (str)")),
    "NativeCEEMDAN-no-trials": (
        native_class("NativeCEEMDAN", SINE, trials=0),
        clear(ValueError, "ceemdan", "argument trials must be an integer of at least 1, got 0 (int)")),
    "NativeCEEMDAN-negative-trials": (
        native_class("NativeCEEMDAN", SINE, trials=-1),
        clear(ValueError, "ceemdan", "argument trials must be an integer of at least 1, got -1 (int)")),
    "NativeCEEMDAN-nan-epsilon": (
        native_class("NativeCEEMDAN", SINE, trials=2, epsilon=float("nan")),
        clear(ValueError, "ceemdan", "argument epsilon must be a real number from 0 to 1e6, got nan (float)")),
    "NativeCEEMDAN-infinite-noise_scale": (
        native_class("NativeCEEMDAN", SINE, trials=2, noise_scale=float("inf")),
        clear(ValueError, "ceemdan", "argument noise_scale must be a real number from 0 to 1e6, got inf (float)")),
    # Beyond the count of extrema every nbsym mirrors alike: clamped, not wrapped to 2.
    "NativeEMD-huge-nbsym": (same_as_pyemd(SINE + 0.3 * np.sin(np.arange(300.0)), nbsym=2 ** 32 + 2), "sound"),
    "kSifta-text-progress": (
        lambda: F.kSifta(SINE, 1, "EMD", {"progress": "yes"}),
        clear(TypeError, "kSifta", "option progress must be True, False or None, got 'yes' (str)")),
    "kSifta-text-client": (
        lambda: F.kSifta(SINE, 1, "EMD", {"client": "x"}),
        clear(TypeError, "kSifta", "option client must be a dask.distributed.Client, got 'x' (str)")),
    "kSifta-numpy-workers": (k_sifta(SINE, "EEMD", "native", NE=2, workers=np.int64(2)), "sound"),
    "NativeEEMD-numpy-workers": (native_class("NativeEEMD", SINE, trials=2, workers=np.int64(2)), "sound"),
    "pSiftaResult-nan-imf": (
        lambda: F.pSiftaResult(SINE, 1, "EMD", np.full((2, SINE.size), np.nan)),
        clear(ValueError, "pSiftaResult", "argument imf must hold finite values, imf[0, 0] is nan")),
    "pSiftaResult-complex-imf": (
        lambda: F.pSiftaResult(SINE, 1, "EMD", MODES * 1j),
        clear(TypeError, "pSiftaResult", "argument imf must be a mode matrix of real numbers, got dtype complex128")),
    "pSiftaResult-text-imf": (
        lambda: F.pSiftaResult(SINE, 1, "EMD", np.full((2, SINE.size), "a")),
        clear(TypeError, "pSiftaResult", "argument imf must be a mode matrix of real numbers, got dtype <U1")),
    "pSiftaResult-one-sample": (
        lambda: F.pSiftaResult(np.array([1.0]), 1, "EMD", np.ones((1, 1))),
        clear(ValueError, "pSiftaResult", "argument data needs at least 2 samples, got 1")),
    "pSiftaResult-constant-time": (
        lambda: F.pSiftaResult(SINE, np.ones(SINE.size), "EMD", MODES),
        clear(ValueError, "pSiftaResult",
              "argument FsOrT must be strictly increasing, FsOrT[1] = 1.0 is not above FsOrT[0] = 1.0")),
    # Each option is read once, and that value is used.
    "eemd-lying-options": (lying_eemd(lambda o: F.eemd(SINE, o)), "sound"),
    "kSifta-lying-options": (lying_eemd(lambda o: F.kSifta(SINE, 1, "EEMD", o)[0]), "sound"),
}


@pytest.fixture(scope="module")
def outcomes():
    return run_all({key: (call, SECONDS) for key, (call, _) in CASES.items()}, memory=MEMORY)


@pytest.mark.parametrize("key", CASES)
def test_hostile_input_ends_soundly_or_in_a_clear_error(outcomes, key):
    outcome, expected = outcomes[key], CASES[key][1]
    if expected == "sound":
        assert outcome.kind == "result", outcome
    else:
        error, message = expected
        assert outcome.kind == "raised" and outcome.type == error.__name__, outcome
        assert re.match(message, outcome.message), outcome.message
