"""The native engine against PyEMD's sifting (and the module's own ICEEMDAN on
it), the same call through both engines in one run, interleaved, medians.

Speed-ups with all threads are scaled to the cores present: the targets were
set for 15."""

import ctypes
import os
import statistics
import subprocess
import sys
import textwrap

import numpy as np

import funSifta
import timing
from signals import FS, tones
from table import Row
from timing import compare_all

CORES = len(os.sched_getaffinity(0))
SCALE = CORES / 15


def white_noise(m):
    return np.random.default_rng(1).standard_normal(m)


def chirp(m):
    t = np.arange(m) / FS
    return np.sin(2 * np.pi * (5 + 100 * t) * t) + 0.05 * np.random.default_rng(2).standard_normal(m)


SIGNALS = {"tones + noise": tones, "white noise": white_noise, "chirp": chirp}


def ratio_text(c):
    speed = 1 / c.ratio
    return f"{speed:.1f}x (95%: {1 / c.high:.1f}-{1 / c.low:.1f})"


def seeded(f, seed=0):
    def run(*args):
        np.random.seed(seed)
        return f(*args)
    return run


EMD_TARGETS = {4000: 12}


def emd_rows(sizes=(4000,), targets=EMD_TARGETS, repetitions=15):
    out = []
    for m in sizes:
        for name, make in SIGNALS.items():
            x = make(m)
            pyemd = funSifta.EMD
            (c,) = compare_all([lambda x=x: funSifta.NativeEMD()(x)], lambda x=x, pyemd=pyemd: pyemd()(x),
                               repetitions=repetitions)
            out.append(Row(
                name=f"EMD, {name}, {m} samples, one thread",
                measured=f"{c.subject * 1e3:.3f} ms",
                against=f"{c.baseline * 1e3:.1f} ms PyEMD",
                ratio=ratio_text(c),
                target=f"≥ {targets[m]}x",
                met=1 / c.ratio >= targets[m],
            ))
    return out


def engine_alone():
    """emd_seconds(x, max_imf, calls) -> (seconds per call, rows): the engine
    by itself (benchmarks/engine_alone), built as the extension builds it and
    run in this process."""
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(here, "..", "build", "engine-alone")
    tools = os.path.dirname(sys.executable)
    cmake = os.path.join(tools, "cmake")
    subprocess.run([cmake, "-S", os.path.join(here, "engine_alone"), "-B", build, "-G", "Ninja",
                    f"-DCMAKE_MAKE_PROGRAM={os.path.join(tools, 'ninja')}", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, capture_output=True)
    subprocess.run([cmake, "--build", build], check=True, capture_output=True)
    library = ctypes.CDLL(os.path.join(build, "libengine_alone.so"))
    library.emd_seconds.restype = ctypes.c_double
    library.emd_seconds.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_size_t, ctypes.c_long, ctypes.c_long,
                                    ctypes.POINTER(ctypes.c_size_t)]

    def emd_seconds(x, max_imf, calls):
        x = np.ascontiguousarray(x, dtype=float)
        rows = ctypes.c_size_t()
        seconds = library.emd_seconds(x.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), len(x), calls, max_imf,
                                      ctypes.byref(rows))
        return seconds, rows.value
    return emd_seconds


def path_rows(m=1000, repetitions=15, calls=20, of_engine=0.9, of_pyemd=50):
    """EMD through kSifta, through NativeEMD and by the engine alone, with
    PyEMD's EMD, interleaved in one run: each path's speed as a share of the
    engine's and as a multiple of PyEMD's."""
    emd_seconds = engine_alone()
    out = []
    for name, make in SIGNALS.items():
        x = make(m)
        rows = len(funSifta.NativeEMD()(x))
        assert len(funSifta.kSifta(x, FS, "EMD")[0]) == rows  # the same work on every path
        assert emd_seconds(x, -1, 1)[1] == rows
        sides = {
            "PyEMD": lambda x=x: timing.batch(lambda: funSifta.EMD()(x), (), 1),
            "kSifta": lambda x=x: timing.batch(lambda: funSifta.kSifta(x, FS, "EMD"), (), calls),
            "NativeEMD": lambda x=x: timing.batch(lambda: funSifta.NativeEMD()(x), (), calls),
            "engine alone": lambda x=x: emd_seconds(x, -1, calls)[0],
        }
        names = list(sides)
        times = {k: [] for k in names}
        for r in range(repetitions + 1):  # the first round warms up
            for j in range(len(names)):
                k = names[(j + r) % len(names)]
                t = sides[k]()
                if r:
                    times[k].append(t)
        for path in ("kSifta", "NativeEMD", "engine alone"):
            share = [e / s for e, s in zip(times["engine alone"], times[path], strict=True)]
            speed = [p / s for p, s in zip(times["PyEMD"], times[path], strict=True)]
            low, high = timing.median_interval(speed)
            met = statistics.median(speed) >= of_pyemd
            if path != "engine alone":
                met = met and statistics.median(share) >= of_engine
            out.append(Row(
                name=f"EMD, {name}, {m} samples, {path}",
                measured=f"{statistics.median(times[path]) * 1e3:.3f} ms",
                against=f"{statistics.median(times['PyEMD']) * 1e3:.1f} ms PyEMD",
                ratio=(f"{statistics.median(speed):.1f}x (95%: {low:.1f}-{high:.1f}); "
                       f"{statistics.median(share):.2f} of the engine's speed"),
                target=f"≥ {of_pyemd}x" + ("" if path == "engine alone" else f", ≥ {of_engine} of the engine's"),
                met=met,
            ))
    return out

def engine_rows(label, call, sizes, one_target, all_target, repetitions):
    """`call(x, options)` on the native engine with one thread and with all,
    against the PyEMD path, the same seed for all three."""
    out = []
    for m in sizes:
        x = tones(m)
        one, every = compare_all(
            [seeded(lambda x=x: call(x, {"workers": 1})), seeded(lambda x=x: call(x, {}))],
            seeded(lambda x=x: call(x, {"engine": "pyemd"})), repetitions=repetitions, warmup=0)
        for threads, c, target in (("one thread", one, one_target), (f"{CORES} threads", every, all_target * SCALE)):
            out.append(Row(
                name=f"{label}, {m} samples, {threads}",
                measured=f"{c.subject * 1e3:.1f} ms",
                against=f"{c.baseline:.2f} s PyEMD path",
                ratio=ratio_text(c),
                target=f"≥ {target:.0f}x",
                met=1 / c.ratio >= target,
            ))
    return out


def variant_rows(m=1000, repetitions=7):
    """EMD with a spline other than the cubic and with parabol extrema."""
    out = []
    x = tones(m)
    pyemd = funSifta.EMD
    for options in ({"spline_kind": "akima"}, {"extrema_detection": "parabol"}):
        (c,) = compare_all([lambda o=options: funSifta.NativeEMD(**o)(x)], lambda o=options: pyemd(**o)(x),
                           repetitions=repetitions)
        label = ", ".join(f"{k}={v}" for k, v in options.items())
        out.append(Row(name=f"EMD {label}, tones + noise, {m} samples, one thread",
                       measured=f"{c.subject * 1e3:.3f} ms", against=f"{c.baseline * 1e3:.1f} ms PyEMD",
                       ratio=ratio_text(c), target="measured", met=None))
    return out


def mean_period_rows(realisations=200, m=4096, modes=range(2, 9)):
    """EMD as a filter bank on white noise with 10 fixed sifts: the mean
    period of mode k (2 m / its zero crossings, averaged over the
    realisations), and the ratio of successive ones."""
    rng = np.random.default_rng(5)
    periods = np.zeros(max(modes) + 1)
    for _ in range(realisations):
        rows = funSifta.NativeEMD(FIXE=10)(rng.standard_normal(m))
        for k in modes:
            crossings = np.count_nonzero(rows[k - 1][:-1] * rows[k - 1][1:] < 0)
            periods[k] += 2 * m / max(crossings, 1) / realisations
    ratios = [periods[k + 1] / periods[k] for k in modes if k + 1 in modes]
    return [Row(name=f"EMD FIXE=10, white noise, {m} samples x {realisations}: mean period ratios of modes "
                     f"{min(modes)}-{max(modes)}",
                measured=" ".join(f"{r:.2f}" for r in ratios), against="2.0 (literature)",
                ratio=f"mean {np.mean(ratios):.2f}", target="measured", met=None)]


def ensemble_rows(sizes=(1000, 4000), repetitions=3):
    out = []
    for function in ("eemd", "ceemdan"):
        f = getattr(funSifta, function)
        out += engine_rows(f"{function.upper()}, 100 trials", lambda x, o, f=f: f(x, {"NE": 100, "Nstd": 0.2, **o}),
                           sizes, 25, 200, repetitions)
    return out


def iceemdan_rows(sizes=(1000, 4000), repetitions=3):
    return engine_rows("ICEEMDAN, NR = 100", lambda x, o: funSifta.iceemdan(x, {"NE": 100, **o}),
                       sizes, 25, 150, repetitions)


PEAK = textwrap.dedent("""
    import numpy as np, funSifta
    from native import white_noise
    from signals import tones

    def status(field):
        with open("/proc/self/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith(field + ":"))

    x = {signal}({m})
    np.random.seed(0)
    {warmup}  # every import and first-use allocation done
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # the peak resident size starts again from the present one
    before = status("VmRSS")
    out = {call}
    print(status("VmHWM") - before, {output})
""")


def peak_kib(call, warmup, m, signal="tones", output="0"):
    """How far `call` (on x, `signal` of m samples) raises a fresh process's
    resident size at its peak, in KiB, after `warmup`; and the bytes that
    `output` counts in what the call returned (`out`)."""
    code = PEAK.format(call=call, warmup=warmup, m=m, signal=signal, output=output)
    here = os.path.dirname(os.path.abspath(__file__))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True, cwd=here)
    peak, size = done.stdout.split()[-2:]
    return int(peak), int(size)


def function_peak_kib(function, m, options):
    """The peak of one funSifta.function(x, options) call, in KiB."""
    warmup = f'funSifta.{function}(x[:200], {{**{options!r}, "NE": 2}})'
    return peak_kib(f"funSifta.{function}(x, {options!r})", warmup, m)[0]


def memory_rows():
    cases = [("eemd", 4000, {"NE": 100, "Nstd": 0.2}), ("ceemdan", 4000, {"NE": 100, "Nstd": 0.2}),
             ("iceemdan", 4000, {"NE": 100})]
    out = []
    for function, m, options in cases:
        native = function_peak_kib(function, m, options)
        pyemd = function_peak_kib(function, m, {**options, "engine": "pyemd"})
        out.append(Row(
            name=f"{function} peak memory, {m} samples, {options['NE']} trials",
            measured=f"{native / 1024:.1f} MiB",
            against=f"{pyemd / 1024:.1f} MiB PyEMD path",
            ratio=f"{native / max(pyemd, 1):.2f}",
            target="≤ 1",
            met=native <= pyemd,
        ))
    return out


ENSEMBLE_PEAK = textwrap.dedent("""
    import numpy as np, funSifta
    from signals import tones

    def status(field):
        with open("/proc/self/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith(field + ":"))

    x = tones({m})
    funSifta.NativeEEMD(trials=2)(x), funSifta.NativeCEEMDAN(trials=2)(x)  # first-use allocations done
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    before = status("VmRSS")
    {call}
    print(status("VmHWM") - before)
""")


def kept_memory_rows(m=1000, trials=20000):
    """What an ensemble keeps: running sums and one row per trial at most,
    where every trial's rows were once kept (eight or so per trial)."""
    calls = {
        "kSifta EEMD": f"funSifta.kSifta(x, FS, 'EEMD', {{'NE': {trials}}})",
        "kSifta CEEMDAN": f"funSifta.kSifta(x, FS, 'CEEMDAN', {{'NE': {trials}}})",
        "NativeEEMD": f"funSifta.NativeEEMD(trials={trials})(x)",
        "NativeCEEMDAN": f"funSifta.NativeCEEMDAN(trials={trials})(x)",
    }
    here = os.path.dirname(os.path.abspath(__file__))
    one_row_each = trials * m * 8 / 2**20
    out = []
    for label, call in calls.items():
        code = ENSEMBLE_PEAK.format(m=m, call=call.replace("FS", "1000"))
        done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True, cwd=here)
        peak = int(done.stdout.split()[-1]) / 1024
        out.append(Row(
            name=f"{label} peak memory, {m} samples, {trials} trials",
            measured=f"{peak:.0f} MiB",
            against=f"{one_row_each:.0f} MiB: one row per trial",
            ratio=f"{peak / one_row_each:.2f}",
            target="≤ 1.5",
            met=peak <= 1.5 * one_row_each,
        ))
    return out


def rows():
    return (path_rows() + emd_rows() + variant_rows() + mean_period_rows() + ensemble_rows() + iceemdan_rows()
            + memory_rows() + kept_memory_rows())
