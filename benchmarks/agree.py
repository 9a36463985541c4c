"""`make agree`: the native EMD against PyEMD's EMD on the agreement bank.

Targets: the same number of rows in every call on a continuous-valued signal
and in at least 99.5% of the calls on a quantised one; where the counts
agree, max|native - PyEMD| / max|PyEMD| at most 1e-12. Calls on which one of
PyEMD's plateau indexing faults decides the result (the engine does the
sound thing there) are counted apart, and compared with PyEMD with that
fault mended. So are the calls on which PyEMD sifts more imfs than the
engine's cap, int(log2(n) + 5) (some spline kinds keep splitting rounding
noise off quantised signals), compared with PyEMD held to the cap. Each mismatch is printed with the
decision in PyEMD's run that came nearest to its threshold, and its margin."""

import sys
import time
from dataclasses import dataclass, field

import numpy as np
from PyEMD import EMD

import agreement_bank

ROWS_TARGET = {False: 1.0, True: 0.995}
ERROR_TARGET = 1e-12


def plateau_fault(S):
    """Which of PyEMD's two plateau faults changes the extrema of S, if any:
    a flat run at the very start takes the signal's last difference as its
    slope before; a flat run starting at sample 1 is dropped."""
    d = np.diff(S)
    if len(d) < 3:
        return None
    def after_run(start):
        end = start
        while end < len(d) and d[end] == 0:
            end += 1
        return None if end >= len(d) else d[end]
    if d[0] == 0:
        after = after_run(0)
        if after is not None and d[-1] * after < 0:
            return "flat start sloped by the signal's end"
    elif d[1] == 0:
        after = after_run(1)
        if after is not None and d[0] * after < 0:
            return "flat run from sample 1 dropped"
    return None


class TracedEMD(EMD):
    """PyEMD's EMD, recording every threshold decision with its margin and
    every plateau fault that changed the extrema it found."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.decisions = []
        self.faults = set()

    def _note(self, what, value, threshold):
        if np.isfinite(value) and threshold:
            self.decisions.append((abs(value - threshold) / abs(threshold), what, value, threshold))

    def find_extrema(self, T, S):
        fault = plateau_fault(S) if self.extrema_detection == "simple" else None
        if fault:
            self.faults.add(fault)
        return super().find_extrema(T, S)

    def check_imf(self, imf_new, imf_old, eMax, eMin):
        if not (np.any(eMax[1] < 0) or np.any(eMin[1] > 0)) and np.sum(imf_new**2) >= 1e-10:
            diff = imf_new - imf_old
            sq = np.sum(diff * diff)
            with np.errstate(all="ignore"):
                self._note("svar", sq / (max(imf_old) - min(imf_old)), self.svar_thr)
                self._note("std", np.sum((diff / imf_new) ** 2), self.std_thr)
                self._note("energy ratio", sq / np.sum(imf_old * imf_old), self.energy_ratio_thr)
        return super().check_imf(imf_new, imf_old, eMax, eMin)

    def end_condition(self, S, IMF):
        tmp = S - np.sum(IMF, axis=0)
        self._note("range", np.max(tmp) - np.min(tmp), self.range_thr)
        self._note("total power", np.sum(np.abs(tmp)), self.total_power_thr)
        return super().end_condition(S, IMF)


def sound_extrema(T, S):
    """PyEMD's simple extrema with its two plateau faults mended: a flat run
    touching the start has no slope before it and is no extremum; a flat run
    from sample 1 takes its slope before from the first difference."""
    max_pos, max_val, min_pos, min_val, indzer = EMD._find_extrema_simple(T, S)
    d = np.diff(S)
    if len(d) < 3 or not (d[0] == 0 or d[1] == 0):
        return max_pos, max_val, min_pos, min_val, indzer
    maxima = set(np.searchsorted(T, max_pos).tolist())
    minima = set(np.searchsorted(T, min_pos).tolist())
    start = 0 if d[0] == 0 else 1
    end = start
    while end < len(d) and d[end] == 0:
        end += 1
    if end < len(d):
        middle = int(np.round((start + end) / 2.0))
        maxima.discard(middle)
        minima.discard(middle)
        if start == 1 and d[0] > 0 > d[end]:
            maxima.add(middle)
        if start == 1 and d[0] < 0 < d[end]:
            minima.add(middle)
    imax, imin = np.array(sorted(maxima), dtype=int), np.array(sorted(minima), dtype=int)
    return T[imax], S[imax], T[imin], S[imin], indzer


class SoundEMD(EMD):
    """PyEMD's EMD with the plateau faults mended, as the engine does it."""

    def find_extrema(self, T, S):
        return sound_extrema(T, S)


def native_emd(call):
    import funSifta

    return funSifta.NativeEMD(**call.options).emd(call.signal, max_imf=call.max_imf)


@dataclass
class Outcome:
    call: agreement_bank.Call
    rows: tuple
    error: float = 0.0
    fault: str = ""
    nearest: tuple = ()
    failure: str = ""
    mended: tuple = ()  # on a fault: (rows, difference) against PyEMD with the fault mended

    @property
    def same_rows(self):
        return not self.failure and self.rows[0] == self.rows[1]


@dataclass
class Summary:
    outcomes: list = field(default_factory=list)

    def group(self, quantised, faults=False):
        return [o for o in self.outcomes if o.call.quantised == quantised and bool(o.fault) == faults]

    def rows_share(self, quantised):
        group = self.group(quantised)
        return sum(o.same_rows for o in group) / len(group) if group else 1.0

    def worst_error(self):
        errors = [o.error for o in self.outcomes if o.same_rows and not o.fault]
        return max(errors) if errors else 0.0

    def met(self):
        mended = all(o.mended and o.mended[1] <= ERROR_TARGET for o in self.outcomes if o.fault and not o.failure)
        return (all(self.rows_share(q) >= ROWS_TARGET[q] for q in (False, True))
                and self.worst_error() <= ERROR_TARGET and mended)


def compare(call, native=native_emd):
    traced = TracedEMD(**call.options)
    try:
        reference = traced.emd(call.signal.copy(), max_imf=call.max_imf)
    except Exception as e:  # e.g. parabol extrema all of one kind: the engine must refuse the call too
        return refused_by_both(call, native, e)
    faults = set(traced.faults)
    if len(reference) > imf_cap(len(call.signal)) + 1:  # the cap's imfs and a residue
        faults.add("more imfs than the cap")
    fault = " and ".join(sorted(faults))
    nearest = min(traced.decisions) if traced.decisions else ()
    try:
        mine = np.asarray(native(call))
    except Exception as e:  # reported, not raised: one failing call must not hide the rest
        return Outcome(call, (len(reference), -1), fault=fault, nearest=nearest, failure=f"{type(e).__name__}: {e}")
    outcome = Outcome(call, (len(reference), len(mine)), fault=fault, nearest=nearest)
    outcome.error = difference(reference, mine)
    if fault:
        decomposer = SoundEMD if traced.faults else EMD
        mended = decomposer(**call.options).emd(call.signal.copy(), max_imf=capped(call))
        outcome.mended = (len(mended), difference(mended, mine))
    return outcome


def imf_cap(n):
    """The engine's bound on the imfs of an EMD of n samples."""
    return int(np.log2(n) + 5)


def capped(call):
    """The call's max_imf, held to the engine's cap."""
    cap = imf_cap(len(call.signal))
    return cap if call.max_imf <= 0 or call.max_imf > cap else call.max_imf


def refused_by_both(call, native, error):
    try:
        mine = np.asarray(native(call))
    except Exception:
        return Outcome(call, (0, 0))
    return Outcome(call, (0, len(mine)), failure=f"PyEMD raised {type(error).__name__}: {error}; native did not")


def difference(reference, mine):
    """max|mine - reference| / max|reference|, inf for different row counts."""
    if reference.shape != mine.shape:
        return np.inf
    if not reference.size:
        return 0.0
    scale = np.max(np.abs(reference))
    return float(np.max(np.abs(mine - reference)) / scale) if scale else float(np.max(np.abs(mine)))


def evaluate(calls, native=native_emd):
    return Summary([compare(c, native) for c in calls])


def describe(o):
    what = o.failure or f"rows PyEMD {o.rows[0]} native {o.rows[1]}"
    if o.rows[0] == o.rows[1] and not o.failure:
        what = f"max rel. difference {o.error:.2e}"
    if o.nearest:
        margin, name, value, thr = o.nearest
        what += f"; nearest decision: {name} {value:.6g} vs {thr:g} (relative margin {margin:.1e})"
    if o.fault:
        what += f"; PyEMD fault: {o.fault}"
        if o.mended:
            what += f"; against PyEMD mended: rows {o.mended[0]}, difference {o.mended[1]:.1e}"
    return f"  {o.call.name} max_imf={o.call.max_imf} {o.call.options or ''}: {what}"


def report(summary, out=sys.stdout):
    for quantised in (False, True):
        label = "quantised" if quantised else "continuous"
        group = summary.group(quantised)
        same = sum(o.same_rows for o in group)
        print(f"{label:>10}: {len(group)} calls, same row count in {same} ({100 * summary.rows_share(quantised):.2f}%, "
              f"target {100 * ROWS_TARGET[quantised]:g}%)", file=out)
    faulted = [o for o in summary.outcomes if o.fault]
    mended_ok = sum(1 for o in faulted if o.mended and o.mended[1] <= ERROR_TARGET)
    variants = sorted({o.call.variant for o in summary.outcomes} - {"default"})
    for variant in ["default", *variants]:
        group = [o for o in summary.outcomes if o.call.variant == variant and not o.fault]
        errors = [o.error for o in group if o.same_rows]
        for quantised in (False, True):
            part = [o for o in group if o.call.quantised == quantised]
            same = sum(o.same_rows for o in part)
            print(f"  {variant:<40} {'quantised' if quantised else 'continuous':>10}: {same}/{len(part)} same rows",
                  file=out)
        print(f"  {variant:<40} {'error':>10}: max {max(errors, default=0):.1e}, exactly equal in "
              f"{sum(e == 0 for e in errors)} of {len(errors)}", file=out)
    print(f"{'faults':>10}: {len(faulted)} calls decided by a listed PyEMD plateau fault or beyond the imf cap "
          f"(same row count as PyEMD in {sum(o.same_rows for o in faulted)}; within {ERROR_TARGET:g} of PyEMD "
          f"with the fault mended in {mended_ok})", file=out)
    errors = np.array([o.error for o in summary.outcomes if o.same_rows and not o.fault])
    if errors.size:
        print(f"{'error':>10}: max|native - PyEMD| / max|PyEMD| median {np.median(errors):.1e}, "
              f"max {errors.max():.1e} (target {ERROR_TARGET:g}); exactly equal in "
              f"{np.sum(errors == 0)} of {errors.size}", file=out)
    bad = [o for o in summary.outcomes if not o.fault and (not o.same_rows or o.error > ERROR_TARGET)]
    if bad:
        print("mismatches:", file=out)
        for o in bad:
            print(describe(o), file=out)
    if faulted:
        print("calls decided by a PyEMD fault (not counted above):", file=out)
        for o in faulted:
            print(describe(o), file=out)


def main(native=native_emd):
    import funSifta

    started = time.perf_counter()
    calls = agreement_bank.bank(funSifta)
    summary = evaluate(calls, native)
    print(f"{len(calls)} EMD calls, {time.perf_counter() - started:.0f} s")
    report(summary)
    print("\nall targets met" if summary.met() else "\ntargets missed")
    return 0 if summary.met() else 1


if __name__ == "__main__":
    sys.exit(main())
