"""The Hilbert–Huang analysis: kHilbert and kHHT on 10 modes of a million
samples against scipy's analytic signal of the same rows, the peak memory of
each call in a fresh process against the mode matrix, and, when the `emd`
package is installed, how far its frequency transform agrees with kHilbert on
the same modes."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import scipy.signal

import funSifta
from table import Row
from timing import compare_all

ROWS, SAMPLES, FS = 10, 1_000_000, 1000.0
HHT_OPTIONS = {"freqBins": 512, "timeBlock": 1000}
TARGETS = {"kHilbert": 2.0, "kHHT": 3.0}
MEMORY_TARGET = 4.0


def modes(rows=ROWS, samples=SAMPLES, seed=0):
    """Chirps of different speeds and amplitudes, one a row."""
    t = np.arange(samples) / FS
    rng = np.random.default_rng(seed)
    return np.vstack([(1 + 0.3 * rng.random()) * np.cos(2 * np.pi * (5 + 20 * k) * t + 0.01 * k * t**2)
                      for k in range(rows)])


def speed_rows(repetitions=7):
    m = modes()
    subjects = [lambda: funSifta.kHilbert(m, FS), lambda: funSifta.kHHT(m, FS, HHT_OPTIONS)]
    results = compare_all(subjects, lambda: scipy.signal.hilbert(m, axis=-1), repetitions=repetitions)
    out = []
    for name, c in zip(TARGETS, results, strict=True):
        out.append(Row(
            name=f"{name}, {ROWS} modes of {SAMPLES:,} samples" + (" (512 bins, blocks of 1000)" if name == "kHHT" else ""),
            measured=f"{c.subject:.3f} s",
            against=f"{c.baseline:.3f} s scipy.signal.hilbert",
            ratio=f"{c.ratio:.2f} [{c.low:.2f}, {c.high:.2f}]",
            target=f"≤ {TARGETS[name]:g}",
            met=c.ratio <= TARGETS[name],
        ))
    return out


PEAK = textwrap.dedent("""
    import numpy as np, funSifta
    from hilbert import modes

    def status(field):
        with open("/proc/self/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith(field + ":"))

    small = modes(2, 4000)
    call = {call}
    call(small)  # every import and first-use allocation done
    m = modes()
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # the peak resident size starts again from the present one
    before = status("VmRSS")
    kept = call(m)
    print(status("VmHWM") - before, m.nbytes // 1024)
""")


def peak_ratio(call):
    """The rise of a fresh process's peak resident size during one call, over the mode matrix's size."""
    here = os.path.dirname(os.path.abspath(__file__))
    done = subprocess.run([sys.executable, "-c", PEAK.format(call=call)], capture_output=True, text=True,
                          check=True, cwd=here)
    peak, matrix = (int(v) for v in done.stdout.split()[-2:])
    return peak, matrix


def memory_rows():
    cases = [("kHilbert", f"lambda m: funSifta.kHilbert(m, {FS})"),
             ("kHHT", f"lambda m: funSifta.kHHT(m, {FS}, {HHT_OPTIONS!r})"),
             ("kHHT sparse", f"lambda m: funSifta.kHHT(m, {FS}, {{**{HHT_OPTIONS!r}, 'sparse': True}})")]
    out = []
    for name, call in cases:
        peak, matrix = peak_ratio(call)
        out.append(Row(
            name=f"{name} peak memory, results included",
            measured=f"{peak / 1024:.0f} MiB",
            against=f"{matrix / 1024:.0f} MiB mode matrix",
            ratio=f"{peak / matrix:.2f}",
            target=f"≤ {MEMORY_TARGET:g}",
            met=peak / matrix <= MEMORY_TARGET,
        ))
    return out


def agreement_modes():
    """The demo's kind of signal decomposed by EMD (trend left out), and an AM–FM tone."""
    t = np.arange(4000) / FS
    x = np.sin(2 * np.pi * 7 * t) + 0.8 * np.sin(2 * np.pi * 60 * t) * (1 + 0.3 * np.cos(2 * np.pi * t))
    imf, _, _ = funSifta.kSifta(x, FS, "EMD")
    am_fm = (1 + 0.5 * np.cos(2 * np.pi * 2 * t)) * np.cos(2 * np.pi * 50 * t + 5 * np.sin(2 * np.pi * t))
    return np.vstack([imf[:2], am_fm])


def agreement_rows():
    try:
        import emd
    except ImportError:
        return [Row("kHilbert against emd's frequency_transform", "not measured", "emd not installed", "")]
    m = agreement_modes()
    inner = slice(int(0.05 * m.shape[1]), int(0.95 * m.shape[1]))
    out = []
    # emd 0.8.1 refuses its 'direct_quad' ("direct_quad method is broken!"): no comparison for 'dq'.
    for ours, theirs in (("hilbert", "hilbert"), ("nht", "nht")):
        amplitude, frequency, _ = funSifta.kHilbert(m, FS, {"method": ours})
        _, IF, IA = emd.spectra.frequency_transform(m.T, FS, theirs)
        f_diff = np.abs(IF.T[:, inner] / frequency[:, inner] - 1)
        a_diff = np.abs(IA.T[:, inner] / amplitude[:, inner] - 1)
        out.append(Row(
            name=f"'{ours}' against emd's '{theirs}', 3 modes, interior 5–95%",
            measured=f"frequency: median {np.median(f_diff):.1e}, 95th pct {np.percentile(f_diff, 95):.1e}",
            against=f"amplitude: median {np.median(a_diff):.1e}, 95th pct {np.percentile(a_diff, 95):.1e}",
            ratio="",
        ))
    return out


def rows():
    return speed_rows() + memory_rows() + agreement_rows()
