"""Decompose a built-in example signal with all seven methods through funSifta.kSifta,
print one line per method (number of modes, elapsed seconds, RMS of the reconstruction
error; for the sifting methods also the seconds the same call takes on PyEMD's sifting),
then write every figure that pSifta and pSiftaandFFT draw as a PNG into out/, drawn by
pSiftaResult from the very decomposition the line describes, and the Hilbert–Huang
figures pHilbert draws from it."""
import numpy as np

import funSifta
from figures import write_figures

FS = 250        # sampling frequency, Hz
DURATION = 2.0  # seconds
SEED = 0
OUT_DIR = "out"

# Small ensembles keep the whole run to seconds; the defaults (NE = 100) are
# what a study would use.
METHODS = [
    ("EMD", None),
    ("EEMD", {"NE": 20}),
    ("CEEMD", {"NE": 20}),
    ("CEEMDAN", {"NE": 20}),
    ("ICEEMDAN", {"NE": 20}),
    ("EWT", {"MaxNumIMFs": 4}),  # three bands would merge the 12 Hz and 40 Hz tones
    ("VMD", {"K": 3}),
]

# The methods that sift, by the native engine unless asked otherwise.
SIFTING = {"EMD", "EEMD", "CEEMD", "CEEMDAN", "ICEEMDAN"}

COLUMNS = f"{'method':<10}{'modes':>6}{'elapsed (s)':>13}{'PyEMD (s)':>11}{'speed-up':>10}{'RMS error':>12}"


def example_signal(fs=FS, duration=DURATION, seed=SEED):
    """Three tones (2, 12 and 40 Hz) on a slow trend, plus a little white noise;
    returns (t, x). Few enough cycles per second that every mode reads clearly in
    the figures."""
    t = np.arange(int(round(fs * duration))) / fs
    noise = np.random.default_rng(seed).standard_normal(t.size)
    x = (np.sin(2 * np.pi * 2 * t) + 0.8 * np.sin(2 * np.pi * 12 * t)
         + 0.5 * np.sin(2 * np.pi * 40 * t) + 0.4 * t + 0.03 * noise)
    return t, x


def decompose(x, fs, method, options):
    """One kSifta call; returns what the table and any later figure need."""
    imf, elapsedTime, reconError = funSifta.kSifta(x, fs, method, options)
    return {"method": method, "options": options, "imf": imf,
            "elapsedTime": elapsedTime, "reconError": reconError}


def rms(values):
    return float(np.sqrt(np.mean(np.square(values))))


def pyemd_seconds(x, fs, method, options):
    """The same call on PyEMD's sifting, the noise seeded alike."""
    np.random.seed(SEED)
    return funSifta.kSifta(x, fs, method, {**(options or {}), "engine": "pyemd"})[1]


def table_row(result, pyemd=None):
    """The RMS error last; PyEMD's time and the speed-up only for the sifting methods."""
    compared = (f"{pyemd:>11.3f}{pyemd / max(result['elapsedTime'], 1e-9):>9.0f}x" if pyemd is not None
                else " " * 21)
    return (f"{result['method']:<10}{result['imf'].shape[0]:>6}{result['elapsedTime']:>13.3f}"
            f"{compared}{rms(result['reconError']):>12.2e}")


def decompose_all(x, fs):
    """Every method in turn, each line printed as soon as its method is done."""
    funSifta.NativeEMD()(x)  # the first native call starts the engine's thread
    print(COLUMNS)
    print("-" * len(COLUMNS))
    results = []
    for method, options in METHODS:
        np.random.seed(SEED)
        result = decompose(x, fs, method, options)
        pyemd = pyemd_seconds(x, fs, method, options) if method in SIFTING else None
        print(table_row(result, pyemd), flush=True)
        results.append(result)
    return results


def write_all_figures(x, fs, results, out_dir=OUT_DIR):
    """Nine PNGs per method, named <method>_<k>_<figure>.png, from the results
    the table was printed from."""
    written = []
    for result in results:
        written += write_figures(x, fs, result, out_dir)
    print(f"\n{len(written)} figures written to {out_dir}/")
    return written


def main():
    np.random.seed(SEED)  # the ensemble methods draw their noise from numpy's global generator
    t, x = example_signal()
    print(f"example signal: {x.size} samples at {FS} Hz, tones at 2, 12 and 40 Hz on a trend, plus noise\n")
    results = decompose_all(x, FS)
    write_all_figures(x, FS, results)
    return results


if __name__ == "__main__":
    main()
