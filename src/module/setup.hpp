// The module body that the exec slot runs once per process.
#pragma once

#include "capi/python.hpp"

#include <cstddef>

namespace sifta {

// Imports the packages, sets matplotlib's defaults for Chinese text and binds
// the module's functions and `__test__`, in that order.
void run_module_body(PyObject* module, PyMethodDef* functions, std::size_t count);

}  // namespace sifta
