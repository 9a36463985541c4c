"""Decompose a built-in example signal with all seven methods through funSifta.kSifta
and print one line per method: number of modes, elapsed seconds and the RMS of the
reconstruction error."""
import numpy as np

import funSifta

FS = 1000       # sampling frequency, Hz
DURATION = 1.0  # seconds
SEED = 0

# Small ensembles keep the whole run to seconds; the defaults (NE = 100) are
# what a study would use.
METHODS = [
    ("EMD", None),
    ("EEMD", {"NE": 20}),
    ("CEEMD", {"NE": 20}),
    ("CEEMDAN", {"NE": 20}),
    ("ICEEMDAN", {"NE": 20}),
    ("EWT", {"MaxNumIMFs": 4}),
    ("VMD", None),
]

COLUMNS = f"{'method':<10}{'modes':>6}{'elapsed (s)':>13}{'RMS error':>12}"


def example_signal(fs=FS, duration=DURATION, seed=SEED):
    """Three tones (4, 30 and 120 Hz) plus a little white noise; returns (t, x)."""
    t = np.arange(int(round(fs * duration))) / fs
    noise = np.random.default_rng(seed).standard_normal(t.size)
    x = (np.sin(2 * np.pi * 4 * t) + 0.7 * np.sin(2 * np.pi * 30 * t)
         + 0.4 * np.sin(2 * np.pi * 120 * t) + 0.05 * noise)
    return t, x


def decompose(x, fs, method, options):
    """One kSifta call; returns what the table and any later figure need."""
    imf, elapsedTime, reconError = funSifta.kSifta(x, fs, method, options)
    return {"method": method, "options": options, "imf": imf,
            "elapsedTime": elapsedTime, "reconError": reconError}


def rms(values):
    return float(np.sqrt(np.mean(np.square(values))))


def table_row(result):
    return (f"{result['method']:<10}{result['imf'].shape[0]:>6}"
            f"{result['elapsedTime']:>13.3f}{rms(result['reconError']):>12.2e}")


def decompose_all(x, fs):
    """Every method in turn, each line printed as soon as its method is done."""
    print(COLUMNS)
    print("-" * len(COLUMNS))
    results = []
    for method, options in METHODS:
        result = decompose(x, fs, method, options)
        print(table_row(result), flush=True)
        results.append(result)
    return results


def main():
    np.random.seed(SEED)  # the ensemble methods draw their noise from numpy's global generator
    t, x = example_signal()
    print(f"example signal: {x.size} samples at {FS} Hz, tones at 4, 30 and 120 Hz plus noise\n")
    return decompose_all(x, FS)


if __name__ == "__main__":
    main()
