// How many modes a signal holds, for VMD when the caller leaves K unset.
#pragma once

#include "capi/python.hpp"

#include <cstddef>

namespace sifta {

constexpr long min_estimated_modes = 2;
constexpr long max_estimated_modes = 10;

// Counts the distinct peaks of the signal's Hann-windowed magnitude spectrum
// (mean removed) that reach a tenth of the highest one, peaks within three
// bins of a stronger one counting as that one; clamped to
// [min_estimated_modes, max_estimated_modes].
long estimate_mode_count(PyObject* module, PyObject* data);

// The same rule on a magnitude spectrum already in hand.
long count_spectral_peaks(const double* spectrum, std::size_t n);

}  // namespace sifta
