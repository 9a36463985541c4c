// What the native classes share: an object with an attribute dictionary, as
// a PyEMD decomposer is, so that options set after construction (emd.FIXE = 3)
// and the results of the last run (imfs, residue) read and write as they do
// there; and how their types are made at module set-up.
#pragma once

#include "capi/python.hpp"
#include "capi/handle.hpp"
#include "capi/names.hpp"

namespace sifta::classes {

struct Instance {
    PyObject_HEAD PyObject* dict;
    PyObject* weakrefs;
};

// The instance's __dict__, as PyEMD's decomposers have one: each class's
// getters end with it.
inline constexpr PyGetSetDef instance_dict{"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr};

// A heap type over Instance for the module: garbage-collected, subclassable,
// with the given methods, getters, __call__ and __init__.
ref make_type(PyObject* module, const char* qualified_name, const char* doc, PyMethodDef* methods, PyGetSetDef* getters,
              ternaryfunc call, initproc init);

// The instance's attribute `name`, looked up as Python looks it up.
ref get(PyObject* self, const Name& name);
void set(PyObject* self, const Name& name, PyObject* value);
inline void set(PyObject* self, const Name& name, const ref& value) { set(self, name, value.ptr()); }

// kwargs.get(name, fallback), kwargs possibly NULL.
ref keyword(PyObject* kwargs, const Name& name, const ref& fallback);

// Numbers as PyEMD converts its options: float(v), int(v), bool(v).
ref as_float(const ref& v);
ref as_int(const ref& v);
double to_double(const ref& v);
long to_long(const ref& v);

}  // namespace sifta::classes
