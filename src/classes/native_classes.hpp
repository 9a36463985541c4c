// The classes that offer the native engine under PyEMD's interface, made for
// the module at set-up.
#pragma once

#include "capi/python.hpp"
#include "capi/handle.hpp"
#include "capi/names.hpp"

namespace sifta::classes {

// Binds NativeEMD, NativeEEMD and NativeCEEMDAN into the module.
void add_native_classes(PyObject* module);

// NativeEMD, once added: the ensembles' inner decomposer.
PyObject* native_emd_type();

// The types, one maker each.
ref make_native_emd(PyObject* module);
ref make_native_eemd(PyObject* module);
ref make_native_ceemdan(PyObject* module);

// (modes, residue) of the last run, from the two attributes; PyEMD's
// ValueError before any run.
ref imfs_and(PyObject* self, const Name& modes, const Name& residue);

}  // namespace sifta::classes
