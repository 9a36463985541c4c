// The reconstruction error of a mode matrix: what kSifta returns beside the
// modes, and what pSiftaResult draws for a matrix it is handed.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

namespace sifta {

// data - np.sum(imf, axis=0), `np` looked up in the module namespace.
ref reconstruction_error(PyObject* module, PyObject* data, const ref& imf);

}  // namespace sifta
