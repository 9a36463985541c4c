// The pieces of kSifta that other functions share: what it checks of its
// arguments, for callers that pass them on to it, and the reconstruction error
// it returns, for pSiftaResult, which draws it for a matrix it is handed.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

namespace sifta {

// kSifta's error for a method name that is none of the seven.
[[noreturn]] void invalid_method();

// The caller's options in a new dictionary, with kSifta's error for options
// that are not a mapping.
ref copy_options(PyObject* options);

// data - np.sum(imf, axis=0), `np` looked up in the module namespace.
ref reconstruction_error(PyObject* module, PyObject* data, const ref& imf);

}  // namespace sifta
