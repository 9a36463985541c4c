// A module function's decomposition on the native engine: its options read
// into a plan, the noise drawn from numpy's global generator, the signal
// sifted with the GIL released, the rows returned as an array.
#pragma once

#include "capi/python.hpp"
#include "capi/handle.hpp"
#include "native/choice.hpp"
#include "native/pipeline.hpp"
#include "vocabulary/options.hpp"

#include <cstddef>

namespace sifta::native {

// The plan for the method whose function read these values: each value goes
// to the part of the plan its row of the option table names.
Plan read_plan(const OptionValues& read, const Choice& choice);

// The call's random part, drawn from numpy's global generator through the
// module's np as the PyEMD path draws it: the ensembles' seed, or ICEEMDAN's
// NR white-noise realisations of n samples each, in order.
Draws draw(PyObject* module, const Plan& plan, std::size_t n);

// The samples the method sifts: ICEEMDAN flattens an input of any shape, as
// its PyEMD path does; the other methods take one row of samples, with
// PyEMD's errors for fewer than two.
ref samples_of(Sifting sifting, PyObject* data);

// The whole call: data as the module function's check returns it
// (checked_signal: a C-contiguous 1-D array of doubles), and the options it
// read. ICEEMDAN draws its noise while the pool already decomposes the
// realisations drawn before. With `error`, the reconstruction error as
// decompose forms it.
ref decompose_natively(PyObject* module, PyObject* data, const OptionValues& read, const Choice& choice,
                       ReconstructionError* error = nullptr);

}  // namespace sifta::native
