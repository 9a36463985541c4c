/*
 * Finds names as running Python code would, with an optional module dictionary ahead of the
 * built-ins, and turns failed lookups into thrown exceptions.
 */
#include "capi/lookup.hpp"

namespace sifta {

namespace {
process_ref range_builtin;
}  // namespace

PyObject* builtins_namespace() {
    static process_ref builtins_dict;
    if (!builtins_dict) {
        ref module = steal(PyImport_ImportModuleLevelObject(names::builtins.object, nullptr, nullptr, nullptr, 0));
        builtins_dict.set(borrow(PyModule_GetDict(module.ptr())));
    }
    return builtins_dict.get();
}

ref builtin(const Name& name) {
    // NULL means either a missing key or a failed lookup, so the pending error is tested before
    // NameError is raised.
    PyObject* found = PyDict_GetItemWithError(builtins_namespace(), name.object);
    if (found) return borrow(found);
    if (PyErr_Occurred()) throw_current();
    raise(PyExc_NameError, "name '%U' is not defined", name.object);
}

ref global(PyObject* module, const Name& name) {
    PyObject* found = PyDict_GetItemWithError(PyModule_GetDict(module), name.object);
    if (found) return borrow(found);
    if (PyErr_Occurred()) throw_current();
    return builtin(name);
}

// Name::intern_all must have run first: until then names::range.object is null.
void resolve_range() { range_builtin.set(builtin(names::range)); }

PyObject* builtin_range() { return range_builtin.get(); }

}  // namespace sifta
