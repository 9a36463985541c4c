"""Long records and memory: the native EMD of a million samples with fixed
sifting against the `emd` package's sift (another algorithm, here only a
timing reference, and installed by hand: `pip install emd`), on one thread
and through kSifta on every core, its time per
sample per sift from 10,000 to 1,000,000 samples, and the peak memory of a
million-sample EMD through NativeEMD and kSifta against what they return."""

import importlib.util
import os
import statistics
import warnings

import funSifta
from native import CORES, peak_kib, white_noise
from signals import FS, tones
from table import Row
from timing import batch, compare_all

LONG = 1_000_000
FIXED = {"FIXE": 10}
RECORDS = {"white noise": ("white_noise", white_noise), "tones + noise": ("tones", tones)}


def emd_package():
    if importlib.util.find_spec("emd") is None:
        return None
    import emd
    # Its sift warns of numpy's log10(where=...) at every call.
    warnings.filterwarnings("ignore", module="emd")
    return emd


def long_record_rows(repetitions=3):
    emd = emd_package()
    if emd is None:
        return [Row(name=f"EMD FIXE=10, {LONG:,} samples, against the emd package's sift", measured="skipped",
                    against="emd not installed (pip install emd)", ratio="", target="≤ 2", met=None)]
    out = []
    cases = [(name, make, FIXED) for name, (_, make) in RECORDS.items()] + [("tones + noise", tones, {"FIXE_H": 5})]
    for name, make, options in cases:
        x = make(LONG)
        rows = len(funSifta.NativeEMD(**options)(x))  # also the warm-up of both sides
        theirs = emd.sift.sift(x).shape[1]
        (c,) = compare_all([lambda x=x, o=options: funSifta.NativeEMD(**o)(x)], lambda x=x: emd.sift.sift(x),
                           repetitions=repetitions, warmup=0)
        label = ", ".join(f"{k}={v}" for k, v in options.items())
        out.append(Row(
            name=f"EMD {label}, {name}, {LONG:,} samples, one thread",
            measured=f"{c.subject:.2f} s, {rows} rows",
            against=f"{c.baseline:.2f} s emd {emd.__version__} sift, {theirs} rows",
            ratio=f"{c.ratio:.2f} (95%: {c.low:.2f}-{c.high:.2f})",
            target="≤ 2",
            met=c.ratio <= 2,
        ))
    return out


def every_core_rows(repetitions=3):
    """The same records through kSifta with its default workers (every core;
    a sift takes one thread per 2^17 samples at most) against the `emd`
    package's sift, and the speed-up over kSifta on one thread, all three
    sides interleaved; the load average with each row, as a run on several
    cores shares them with whatever else runs."""
    emd = emd_package()
    if emd is None:
        return []
    out = []
    for name, make, options in [("tones + noise", tones, {"FIXE_H": 5}), ("white noise", white_noise, FIXED)]:
        x = make(LONG)
        every, one = (lambda x=x, o=options: funSifta.kSifta(x, FS, "EMD", o),
                      lambda x=x, o=options: funSifta.kSifta(x, FS, "EMD", {**o, "workers": 1}))
        every(), one(), emd.sift.sift(x)  # the warm-up of all sides
        c_every, c_one = compare_all([every, one], lambda x=x: emd.sift.sift(x), repetitions=repetitions, warmup=0)
        load = os.getloadavg()[0]
        label = ", ".join(f"{k}={v}" for k, v in options.items())
        case = f"EMD {label}, {name}, {LONG:,} samples, kSifta, default workers ({CORES} cores)"
        out.append(Row(
            name=case,
            measured=f"{c_every.subject:.2f} s",
            against=f"{c_every.baseline:.2f} s emd {emd.__version__} sift; load {load:.1f}",
            ratio=f"{c_every.ratio:.2f} (95%: {c_every.low:.2f}-{c_every.high:.2f})",
            target="≤ 2",
            met=c_every.ratio <= 2,
        ))
        out.append(Row(
            name=f"{case}: speed-up over one thread",
            measured=f"{c_one.subject / c_every.subject:.2f}x",
            against=f"{c_one.subject:.2f} s on one thread (workers=1); load {load:.1f}",
            ratio="",
            target="measured",
        ))
    return out


def length_rows(lengths=(10_000, 100_000, LONG), repetitions=5, within=1.5):
    """Nanoseconds per sample per sift of a white-noise EMD with 10 sifts a
    mode, the lengths interleaved, each batch about as long as the others."""
    signals = {m: white_noise(m) for m in lengths}
    sifts = {m: 10 * (len(funSifta.NativeEMD(**FIXED)(x)) - 1) for m, x in signals.items()}  # the residue is a row
    times = {m: [] for m in lengths}
    for r in range(repetitions):
        for j in range(len(lengths)):
            m = lengths[(j + r) % len(lengths)]
            times[m].append(batch(lambda x=signals[m]: funSifta.NativeEMD(**FIXED)(x), (), LONG // m))
    per_sift = {m: statistics.median(t) / (m * sifts[m]) * 1e9 for m, t in times.items()}
    first, last = per_sift[lengths[0]], per_sift[lengths[-1]]
    return [Row(
        name="EMD FIXE=10, white noise, time per sample per sift at " + " / ".join(f"{m:,}" for m in lengths)
             + " samples",
        measured=" / ".join(f"{per_sift[m]:.1f} ns" for m in lengths),
        against=f"{lengths[0]:,} samples; sifts " + " / ".join(str(sifts[m]) for m in lengths),
        ratio=f"{last / first:.2f}",
        target=f"≤ {within}",
        met=last / first <= within,
    )]


def memory_rows(within=1.5):
    """Peak resident memory over a fresh process's, against the bytes the
    call returns: NativeEMD's modes and residue (views of one array),
    kSifta's imf and reconError."""
    cases = [
        (f"NativeEMD FIXE=10, {name}", signal, f"(e := funSifta.NativeEMD(**{FIXED!r}))(x)",
         f"funSifta.NativeEMD(**{FIXED!r})(x[:2000])", "e.imfs.nbytes + e.residue.nbytes")
        for name, (signal, _) in RECORDS.items()
    ]
    for label, signal, options in (("default options, tones + noise", "tones", {}),
                                   ("FIXE=10, white noise", "white_noise", FIXED)):
        cases.append((f"kSifta EMD {label}", signal, f'funSifta.kSifta(x, {FS}, "EMD", {options!r})',
                      f'funSifta.kSifta(x[:2000], {FS}, "EMD", {options!r})', "out[0].nbytes + out[2].nbytes"))
    out = []
    for label, signal, call, warmup, output in cases:
        peak, size = peak_kib(call, warmup, LONG, signal, output)
        ratio = peak * 1024 / size
        out.append(Row(
            name=f"{label} peak memory, {LONG:,} samples (fresh process)",
            measured=f"{peak / 1024:.0f} MiB",
            against=f"{size / 2**20:.0f} MiB returned",
            ratio=f"{ratio:.2f}",
            target=f"≤ {within}",
            met=ratio <= within,
        ))
    return out


def rows():
    return long_record_rows() + every_core_rows() + length_rows() + memory_rows()


# The other rows the long-record and speed work is judged by, each made by
# its own part of the bench; the pattern finds it among the rows measured.
EXPECTED = [
    ("short calls: kSifta EMD of 1000 samples against PyEMD", lambda r: "samples, kSifta" in r.name),
    ("ensembles against the same call with one worker", lambda r: "one worker" in r.against),
    ("engine time per sift against the previous engine", lambda r: "time per sift" in r.name),
]


def pending_rows(measured):
    """A row for each expected measurement that no part of the bench made."""
    return [Row(name=label, measured="not measured yet", against="", ratio="")
            for label, found in EXPECTED if not any(found(r) for r in measured)]
