// How the functions find the names they use at call time: the module
// namespace first, then the built-ins module.
#pragma once

#include "capi/python.hpp"

#include "capi/error.hpp"
#include "capi/handle.hpp"
#include "capi/names.hpp"
#include "capi/ops.hpp"

namespace sifta {

// The namespace of the built-ins module, resolved once per process. The
// calling frame's built-ins are not used: a caller may run under its own.
PyObject* builtins_namespace();

// A name of the built-ins module; NameError when it has none.
ref builtin(const Name& name);

// A name used by a function at call time: the module namespace first, then
// the built-ins module; NameError when neither has it. Nothing is cached, so
// rebinding a module attribute takes effect at the next use.
ref global(PyObject* module, const Name& name);

// The built-in range, resolved once at set-up by `resolve_range`.
void resolve_range();
PyObject* builtin_range();

// for i in range(count): body(i)
template <class F>
void for_range(const ref& count, F&& body) {
    ref it = steal(PyObject_GetIter(call(builtin_range(), count).ptr()));
    for (PyObject* next; (next = PyIter_Next(it.ptr()));) body(steal(next));
    if (PyErr_Occurred()) throw_current();
}

}  // namespace sifta
