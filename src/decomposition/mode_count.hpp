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
// [min_estimated_modes, max_estimated_modes].
//
// A line count misses a signal whose energy is spread (a chirp, a broad band),
// so the estimate is the larger of the line count and the bands that hold the
// energy: in the mean periodogram of half-overlapping Hann segments (eight
// bins to the width of one VMD mode at `alpha`), the bins that stand out from
// the noise floor (white noise shows one with chance 1e-3 over the spectrum),
// strongest first until they hold `kept_energy` of the energy above the floor;
// those within one mode width of each other form a band, and a band needs one
// mode for each mode width it spans. White noise holds no band.
//
// Costs one real FFT of the signal, FFTs of segments covering it twice, a sort
// of one segment's bins and a few linear passes; Ctrl-C is noticed between
// them.
long estimate_mode_count(PyObject* module, PyObject* data, double alpha);

// The share of the energy above the noise floor that the bands must hold.
constexpr double kept_energy = 0.8;

// The same rule on a power spectrum already in hand. `poll` is called between
// blocks of work and may throw to abandon the count.
long count_spectral_lines(const double* power, std::size_t n, void (*poll)());

}  // namespace sifta
