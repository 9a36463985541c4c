// Bringing a signal to a working scale before it is decomposed, and its
// modes back to the signal's own units afterwards.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

namespace sifta {

// How a signal was scaled: multiplied by 2^-exponent, then divided by
// `deviation` when that is set.
struct WorkingScale {
    long exponent = 0;
    ref deviation;
};

// All samples equal: no amplitude to scale by, and nothing to decompose.
bool is_flat(const ref& signal);

// The largest magnitude of the signal (a C-contiguous array of doubles).
double largest_magnitude(const ref& signal);

// The signal times the power of two that brings its largest magnitude into
// [0.5, 1). Exact, so a method that scales with its input returns the same
// bits afterwards, while no square or sum of squares can overflow or vanish.
ref to_unit_range(const ref& signal, WorkingScale& scale);

// The signal itself when its largest magnitude lies within [2^-256, 2^256],
// where no package's squares come near the ends of the float range; else as
// to_unit_range. Packages whose arithmetic depends on the amplitude get the
// very signal they always got, and extreme amplitudes no longer overflow.
ref into_safe_range(const ref& signal, WorkingScale& scale);

// As into_safe_range, then divided by the standard deviation: decomposing
// c * x sees the same numbers as decomposing x, whatever the units (the
// native pipeline's unit deviation, to the bit).
ref to_unit_deviation(const ref& signal, WorkingScale& scale);

// Rows computed on a scaled signal, in the signal's units. For a signal within
// a few hundred binary orders of the top of the float range (2^exponent at
// or above 2^near_the_top) the rows are checked to fit (check_fits).
ref from_scale(const char* function, const ref& rows, const WorkingScale& scale);
constexpr long near_the_top = 900;

// OverflowError (the message of native::modes_overflow) when the modes of a
// finite signal hold a value that is not finite: only an overflow makes one
// there.
void check_fits(const char* function, const ref& modes);

// The standard deviation of any finite signal, without overflow or underflow
// of its squares; equal to numpy's std wherever that is finite and exact.
ref robust_std(const ref& signal);

// Whether an array of doubles holds finite values only; true for anything
// else (a stand-in's result), which there is nothing to mend in.
bool all_finite(PyObject* values);

// signal - rows.sum(axis=0), summed at the exact power of two that brings the
// largest magnitude into [0.5, 1): rows near the top of the float range add
// up without overflow on the way.
ref error_at_scale(const ref& signal, const ref& rows);

// signal - np.sum(rows, axis=0) computed as numpy computes it when both are
// exact ndarrays of aligned C-contiguous doubles and rows has two columns or
// more: each column's rows added in order to a start of +0.0 (numpy sums a
// single column pairwise), then subtracted. Null for other operands and for a
// result that is not finite, which numpy may warn about on the way: those go
// through numpy itself. A finite result has the same bits as numpy's.
ref error_as_numpy(PyObject* signal, const ref& rows);

// A new (1, m) array holding the signal: a flat signal's decomposition.
ref single_row(const ref& signal);

}  // namespace sifta
