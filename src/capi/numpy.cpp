#include "capi/numpy.hpp"

#include "capi/error.hpp"
#include "capi/names.hpp"

namespace sifta {

// Straight from sys.modules: PyImport_GetModule also asks the module's spec
// whether it is still initialising, which costs more than the lookup on every
// native call.
ref numpy() {
    PyObject* found = PyDict_GetItemWithError(PyImport_GetModuleDict(), names::numpy_module.object);
    if (found) return borrow(found);
    if (PyErr_Occurred()) throw_current();
    return steal(PyImport_Import(names::numpy_module.object));
}

}  // namespace sifta
