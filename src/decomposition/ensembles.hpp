// What every ensemble method shares, whichever engine sifts its trials: where
// its noise comes from, and how EEMD's trials are averaged.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

namespace sifta {

// A seed in [0, 2^32) for an ensemble's own noise generator, drawn from numpy's
// global generator: after np.random.seed(s) the same call repeats bit for
// bit, and another s gives other noise.
ref ensemble_seed();

// decomposer.noise_seed(ensemble_seed()), when the decomposer has noise_seed:
// a rebound stand-in without it runs unseeded, as before seeding was added,
// and draws nothing from numpy's generator.
void seed_ensemble(const ref& decomposer);

// The complete EEMD mean. `orders[k]` stacks mode k of every trial that has
// one (a 2-D array, one row per such trial); the last entry stacks every
// trial's trend. Each row of the result sums its entry over the trials and
// divides by NE, a trial without mode k adding zeros there, so the rows add
// up to the signal plus the mean of the noise.
ref complete_mean(const ref& orders, PyObject* NE);

}  // namespace sifta
