"""The native EMD agrees with PyEMD's on a short slice of the agreement bank
(the whole bank: `make agree`), and where one of PyEMD's plateau faults
decides the result it agrees with PyEMD with that fault mended."""

import sys
from pathlib import Path

import numpy as np
import pytest

import funSifta

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "benchmarks"))

import agree  # noqa: E402
import agreement_bank  # noqa: E402


def short_bank():
    return [c for c in agreement_bank.generated_calls() if len(c.signal) <= 600][:60]


def test_short_bank_meets_the_agreement_targets():
    summary = agree.evaluate(short_bank())
    bad = [agree.describe(o) for o in summary.outcomes
           if o.failure or (not o.fault and (not o.same_rows or o.error > agree.ERROR_TARGET))]
    assert not bad, "\n".join(bad)
    assert summary.met()


def tone_with(start):
    s = np.round(4 * np.sin(np.arange(200) / 4.0) + np.sin(np.arange(200) / 17.0))
    s[: len(start)] = start
    return s


@pytest.mark.parametrize("signal, fault", [
    # Flat at the start, the last difference rising: PyEMD finds a maximum there.
    (tone_with([3.0, 3.0, 1.0]), "flat start sloped by the signal's end"),
    # Flat from sample 1 between a rise and a fall: PyEMD drops the maximum.
    (tone_with([0.0, 5.0, 5.0, 1.0]), "flat run from sample 1 dropped"),
    (tone_with([0.0, 5.0, 1.0]), None),
])
def test_plateau_faults_are_mended(signal, fault):
    assert agree.plateau_fault(signal) == fault
    native = funSifta.NativeEMD().emd(signal)
    mended = agree.SoundEMD().emd(signal.copy())
    assert native.shape == mended.shape
    np.testing.assert_allclose(native, mended, rtol=0, atol=1e-12 * np.max(np.abs(mended)))
