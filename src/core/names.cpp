/*
 * Defines the name table and resolves names through it. SIFTA_NAMES expands into both the
 * definitions and the address list, so the two cannot drift apart. intern_names must run before
 * any lookup, because each object starts null.
 */
#include "core/common.hpp"

namespace sifta {

namespace names {
#define SIFTA_DEFINE_NAME(ident, text) Name ident{text, nullptr};
SIFTA_NAMES(SIFTA_DEFINE_NAME)
#undef SIFTA_DEFINE_NAME
}  // namespace names

void intern_names() {
    static Name* const all[] = {
#define SIFTA_NAME_ADDRESS(ident, text) &names::ident,
        SIFTA_NAMES(SIFTA_NAME_ADDRESS)
#undef SIFTA_NAME_ADDRESS
    };
    for (Name* name : all) {
        // Skipping filled entries lets a call after a partial failure resume without leaking
        // references.
        if (!name->object) name->object = steal(PyUnicode_InternFromString(name->text)).release().ptr();
    }
}

PyObject* builtins_namespace() {
    static process_ref builtins_dict;
    if (!builtins_dict) {
        ref module = steal(PyImport_ImportModuleLevelObject(names::builtins.object, nullptr, nullptr, nullptr, 0));
        builtins_dict.set(borrow(PyModule_GetDict(module.ptr())));
    }
    return builtins_dict.get();
}

ref builtin(const Name& name) {
    PyObject* found = PyDict_GetItemWithError(builtins_namespace(), name.object);
    if (found) return borrow(found);
    // A null result means either a missing key or a failed lookup; the pending exception tells
    // them apart.
    if (PyErr_Occurred()) throw_current();
    raise(PyExc_NameError, "name '%U' is not defined", name.object);
}

ref global(PyObject* module, const Name& name) {
    PyObject* found = PyDict_GetItemWithError(PyModule_GetDict(module), name.object);
    if (found) return borrow(found);
    if (PyErr_Occurred()) throw_current();
    return builtin(name);
}

}  // namespace sifta
