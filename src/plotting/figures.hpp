// The figure sets of pSifta and pSiftaandFFT, drawn from a mode matrix and its
// reconstruction error. The front-ends draw them after decomposing;
// pSiftaResult draws them from a matrix it is handed.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "plotting/steps.hpp"

namespace sifta {

// The signal and every row over time, the 3-D lane view, the reconstruction
// error: the three figures, in drawing order, as a list.
ref pSifta_figures(PyObject* module, PyObject* methodSel, PyObject* data, const ref& t, const ref& imf,
                   const ref& reconError, const Style& style);

// Every row beside its magnitude spectrum, the reconstruction error: the two
// figures, in drawing order, as a list.
ref pSiftaandFFT_figures(PyObject* module, PyObject* methodSel, PyObject* data, const TimeAxis& axis, const ref& imf,
                         const ref& reconError, const Style& style);

}  // namespace sifta
