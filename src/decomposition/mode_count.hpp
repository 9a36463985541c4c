// How many modes a signal holds, for VMD when the caller leaves K unset.
#pragma once

#include "capi/python.hpp"

#include <cstddef>

namespace sifta {

constexpr long min_estimated_modes = 1;
constexpr long max_estimated_modes = 10;

// Counts the spectral lines of the signal: peaks of the power spectrum of the
// mean-removed, Hann-windowed signal that stand out from the local noise floor
// (a bin is white noise's only with chance 1e-3 over the whole spectrum) and
// reach a hundredth of the highest peak's power; peaks within three bins of a
// stronger one count as that one. Clamped to
// [min_estimated_modes, max_estimated_modes]. Costs one real FFT and a few
// linear passes; Ctrl-C is noticed between them.
long estimate_mode_count(PyObject* module, PyObject* data);

// The same rule on a power spectrum already in hand. `poll` is called between
// blocks of work and may throw to abandon the count.
long count_spectral_lines(const double* power, std::size_t n, void (*poll)());

}  // namespace sifta
