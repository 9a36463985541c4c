// A module function's decomposition on the native engine: its options read
// into a plan, the noise drawn from numpy's global generator, the signal
// sifted with the GIL released, the rows returned as an array.
#pragma once

#include "capi/python.hpp"
#include "capi/handle.hpp"
#include "native/choice.hpp"
#include "native/pipeline.hpp"

#include <cstddef>

namespace sifta::native {

// The plan for `method` from a module function's options, read as that
// function reads them on the PyEMD path (the same keys, in the same order,
// with the same errors).
Plan read_plan(PyObject* module, Method method, PyObject* options, const Choice& choice);

// The call's random part, drawn from numpy's global generator through the
// module's np as the PyEMD path draws it: the ensembles' seed, or ICEEMDAN's
// NR white-noise realisations of n samples each, in order.
Draws draw(PyObject* module, const Plan& plan, std::size_t n);

// The samples the method sifts: ICEEMDAN flattens an input of any shape, as
// its PyEMD path does; the other methods take one row of samples, with
// PyEMD's errors for fewer than two.
ref samples_of(Method method, PyObject* data);

// The whole call: data and options as the module function received them.
ref decompose_natively(PyObject* module, Method method, PyObject* data, PyObject* options, const Choice& choice);

}  // namespace sifta::native
