"""The native engine against PyEMD's sifting (and the module's own ICEEMDAN on
it), the same call through both engines in one run, interleaved, medians.

Speed-ups with all threads are scaled to the cores present: the targets were
set for 15."""

import os
import subprocess
import sys
import textwrap

import numpy as np

import funSifta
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


EMD_TARGETS = {1000: 40, 4000: 12}


def emd_rows(sizes=(1000, 4000), targets=EMD_TARGETS, repetitions=15):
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


def rows():
    return emd_rows() + variant_rows() + mean_period_rows() + ensemble_rows() + iceemdan_rows() + memory_rows()
