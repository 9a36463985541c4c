// The module body that the exec slot runs once per process.
#pragma once

namespace sifta {

// Imports the packages, sets matplotlib's defaults for Chinese text and binds
// the module's functions and `__test__`, in that order.
void run_module_body(PyObject* module, PyMethodDef* functions, std::size_t count);

// The built-ins the functions use, resolved at set-up.
PyObject* builtin_range();

}  // namespace sifta
