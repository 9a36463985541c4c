"""Every function, down every path, leaves the caller's objects as it found
them: the same reference counts, the same bytes and items. Whatever the
stand-in packages handed back is freed once the caller lets go of the result.
Repeated calls keep the process's memory flat."""
import contextlib
import gc
import os
import subprocess
import sys
import weakref

import numpy as np
import pytest

import funSifta as F
from calls import CASE_IDS, CASES, Count, Kit, outcome, prepare


def refcounts(objects):
    return [sys.getrefcount(o) for o in objects]


def warned(path):
    """The warning of the keys EWT does not read, on the path that passes them."""
    return pytest.warns(UserWarning, match="does not read") if path == "ok-extra-keys" else contextlib.nullcontext()


@pytest.mark.parametrize("fn, path, call, raised, setup", CASES, ids=CASE_IDS)
def test_caller_objects_untouched_and_results_freed(standins, module_attrs, fn, path, call, raised, setup):
    prepare(standins, module_attrs, setup)
    with warned(path):
        assert outcome(call(Kit())) == raised  # warm-up, and the path is the one named
    standins.track.clear()

    kit = Kit()
    pending = call(kit)
    snapshot = kit.snapshot()
    before = refcounts(kit.made)
    with warned(path):
        assert outcome(pending) == raised
    if refcounts(kit.made) != before or standins.track.alive():
        gc.collect()  # only reference cycles may still hold them; a leak survives this
    assert refcounts(kit.made) == before
    assert kit.snapshot() == snapshot
    assert standins.track.alive() == []


def test_result_held_by_caller_alone(standins, signal):
    """While the caller holds the result it is alive; once dropped it dies."""
    imf = F.emd(signal, {})
    alive = weakref.ref(imf)
    assert sys.getrefcount(imf) == 2  # this name, and the call's argument
    del imf
    assert alive() is None
    gc.collect()
    assert standins.track.alive() == []


# Repeated use. SIFTA_SOAK=1 (or `make soak`) runs the long version the
# robustness figures come from; the suite runs a short one.
SOAK = os.environ.get("SIFTA_SOAK") == "1"
STANDIN_CALLS = 20_000 if SOAK else 2_000
REAL_CALLS = 200 if SOAK else 21
RSS_BOUND = 2 * 2**20
# Under AddressSanitizer freed memory sits in its quarantine and the
# interpreter allocates through malloc: neither RSS nor the interpreter's
# block count then says anything about the module, so only the calls are made.
SANITIZED = os.environ.get("SIFTA_SANITIZE") == "1"


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


SUCCESS = [(fn, path, call, setup) for fn, path, call, raised, setup in CASES
           if raised is None and path in ("ok", "ok-EMD")]


def repeat(call, times):
    for _ in range(times):
        call()


def growth(call, times, warmup):
    """Allocated blocks and RSS gained over `times` calls, after a warm-up."""
    repeat(call, warmup)
    gc.collect()
    blocks, resident = sys.getallocatedblocks(), rss()
    repeat(call, times)
    gc.collect()
    return sys.getallocatedblocks() - blocks, rss() - resident


@pytest.mark.parametrize("fn, path, call, setup", SUCCESS, ids=[f"{s[0]}-{s[1]}" for s in SUCCESS])
def test_repeated_calls_keep_memory_flat(standins, module_attrs, fn, path, call, setup):
    prepare(standins, module_attrs, setup)
    standins.track.paused = True
    blocks, resident = growth(call(Kit()), STANDIN_CALLS, STANDIN_CALLS // 10)
    if not SANITIZED:
        # A leak of one object per call would show as thousands of blocks.
        assert blocks < STANDIN_CALLS // 20
        assert resident < RSS_BOUND


REAL = [
    ("emd", lambda x: F.emd(x, {"MaxNumIMFs": 4})),
    ("eemd", lambda x: F.eemd(x, {"NE": 4, "Nstd": 0.2})),
    ("ceemdan", lambda x: F.ceemdan(x, {"NE": 4, "Nstd": 0.2})),
    ("iceemdan_func", lambda x: F.iceemdan_func(x, 0.2, 4, 1000)),
    ("ewt", lambda x: F.ewt(x, {"MaxNumIMFs": 3})),
    ("vmd", lambda x: F.vmd(x, {"alpha": 2000, "K": 3, "tol": 1e-6})),
    ("kSifta", lambda x: F.kSifta(x, 1000, "EMD")),
    ("kSifta-pyemd", lambda x: F.kSifta(x, 1000, "EMD", {"engine": "pyemd"})),
    ("kSifta-ICEEMDAN", lambda x: F.kSifta(x, 1000, "ICEEMDAN", {"NE": 4})),
    ("kSiftaMany", lambda x: F.kSiftaMany([x, x[:100], x], 1000, "EMD", {"workers": 2})),
    ("kSiftaMany-ICEEMDAN", lambda x: F.kSiftaMany([x, x], 1000, "ICEEMDAN", {"NE": 2})),
    ("kSiftaMany-pyemd", lambda x: F.kSiftaMany(np.vstack([x, x]), 1000, "EMD", {"engine": "pyemd"})),
    ("NativeEMD", lambda x: F.NativeEMD()(x)),
    ("NativeEEMD", lambda x: F.NativeEEMD(trials=4).eemd(x)),
    ("NativeCEEMDAN", lambda x: F.NativeCEEMDAN(trials=4, epsilon=0.2)(x)),
]


def test_real_decompositions_keep_memory_flat():
    x = np.sin(np.linspace(0, 40, 128)) + 0.3 * np.sin(np.linspace(0, 300, 128))
    calls = [c for _, c in REAL]
    per_call = max(1, REAL_CALLS // len(calls))

    def run():
        for c in calls:
            c(x)

    _, resident = growth(run, per_call, 5)
    if not SANITIZED:
        assert resident < RSS_BOUND


NATIVE_CLASSES = [
    ("NativeEMD", lambda: F.NativeEMD(FIXE=Count(2)), "emd"),
    ("NativeEEMD", lambda: F.NativeEEMD(trials=Count(3), separate_trends=True), "eemd"),
    ("NativeCEEMDAN", lambda: F.NativeCEEMDAN(trials=Count(3)), "ceemdan"),
]


@pytest.mark.parametrize("name, make, method", NATIVE_CLASSES, ids=[c[0] for c in NATIVE_CLASSES])
def test_native_classes_leave_the_caller_objects_and_free_themselves(name, make, method):
    import weakref

    kit = Kit(m=64)
    T, max_imf = kit.keep(np.arange(64.0)), kit.keep(Count(3))
    getattr(make(), method)(kit.data, T)  # warm-up
    before, snapshot = refcounts(kit.made), kit.snapshot()
    decomposer = make()
    rows = getattr(decomposer, method)(kit.data, T, max_imf=max_imf)
    held = weakref.ref(decomposer)
    del decomposer
    gc.collect()
    assert held() is None  # nothing else holds the decomposer
    assert refcounts(kit.made) == before and kit.snapshot() == snapshot
    assert sys.getrefcount(rows) == 2  # the name and the call's own argument


@pytest.mark.parametrize("name, make, method", NATIVE_CLASSES, ids=[c[0] for c in NATIVE_CLASSES])
def test_native_class_errors_leave_the_caller_objects(name, make, method):
    kit = Kit(m=64)
    short_T = kit.keep(np.arange(10.0))
    decomposer = make()
    with pytest.raises(ValueError):
        getattr(decomposer, method)(kit.data, short_T)
    before = refcounts(kit.made)
    with pytest.raises(ValueError):
        getattr(decomposer, method)(kit.data, short_T)
    assert refcounts(kit.made) == before


ENSEMBLE_PEAKS = {  # each keeping every trial's rows would need about 8 rows x 3,000 trials x 8 KB: 190 MiB
    "kSifta-EEMD": "funSifta.kSifta(x, 1000, 'EEMD', {'NE': 3000})",
    "NativeEEMD": "funSifta.NativeEEMD(trials=3000)(x)",
    "kSifta-CEEMDAN": "funSifta.kSifta(x, 1000, 'CEEMDAN', {'NE': 3000})",  # one row per trial: 23 MiB
    "NativeCEEMDAN": "funSifta.NativeCEEMDAN(trials=3000)(x)",
}
PEAK = """
import numpy as np, funSifta
def status(field):
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith(field + ":"))
x = np.sin(np.linspace(0, 60, 1000)) + 0.2 * np.random.default_rng(0).standard_normal(1000)
funSifta.NativeEEMD(trials=2)(x), funSifta.NativeCEEMDAN(trials=2)(x)  # first-use allocations done
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = status("VmRSS")
%s
print((status("VmHWM") - before) // 1024)
"""


@pytest.mark.skipif(SANITIZED, reason="the sanitizer's quarantine holds freed memory")
@pytest.mark.parametrize("call", ENSEMBLE_PEAKS)
def test_ensembles_keep_only_what_their_result_needs(call):
    """Running sums in trial order, not every trial's rows: the peak stays far
    below the rows of all trials (NativeEEMD makes those only when all_imfs is
    asked for)."""
    done = subprocess.run([sys.executable, "-c", PEAK % ENSEMBLE_PEAKS[call]], capture_output=True, text=True,
                          check=True)
    assert int(done.stdout) < 60, f"{done.stdout.strip()} MiB"


@pytest.mark.parametrize("call", [
    lambda x: F.kSifta(x, 1000, "CEEMDAN", {"NE": 10**9}),
    lambda x: F.NativeCEEMDAN(trials=10**9)(x),
], ids=["kSifta-CEEMDAN", "NativeCEEMDAN"])
def test_an_ensemble_that_cannot_keep_what_it_needs_is_a_MemoryError_at_once(call):
    with pytest.raises(MemoryError):
        call(np.zeros(1000) + np.sin(np.arange(1000.0)))
