// PyEMD's EMD options on a native decomposer: set from the constructor's
// keywords as PyEMD sets them, read back at every run, so that a caller may
// change them in between as with PyEMD.
#pragma once

#include "capi/python.hpp"
#include "classes/instance.hpp"
#include "engine/emd.hpp"

namespace sifta::classes {

// Sets the attributes that PyEMD's EMD(spline_kind, nbsym, **kwargs) sets,
// with its defaults. What the engine cannot do (another spline kind or
// extrema detection, a working type other than float64) is a ValueError.
void init_emd_options(PyObject* self, PyObject* spline_kind, PyObject* nbsym, PyObject* kwargs);

// numpy.float32 when `single`, else numpy.float64: looked up once, as DTYPE
// is set to one at every run.
PyObject* numpy_float(bool single);

// What a NativeEMD keeps in its attributes: the options, DTYPE and the last
// run's imfs and residue.
PlainAttributes& emd_attributes();

// The options as the engine takes them, from the attributes as they are now.
engine::EmdOptions read_emd_options(PyObject* self);

}  // namespace sifta::classes
