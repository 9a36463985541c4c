#include "capi/numpy.hpp"

#include "capi/error.hpp"
#include "capi/names.hpp"

namespace sifta {

ref numpy() {
    PyObject* found = PyImport_GetModule(names::numpy_module.object);
    if (found) return steal(found);
    if (PyErr_Occurred()) throw_current();
    return steal(PyImport_Import(names::numpy_module.object));
}

}  // namespace sifta
