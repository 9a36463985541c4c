// What the native classes share: an object with an attribute dictionary, as
// a PyEMD decomposer is, so that options set after construction (emd.FIXE = 3)
// and the results of the last run (imfs, residue) read and write as they do
// there; and how their types are made at module set-up.
#pragma once

#include "capi/python.hpp"
#include "capi/binder.hpp"
#include "capi/function.hpp"
#include "capi/handle.hpp"
#include "capi/names.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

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

// Attributes that an instance keeps in its dictionary, read and written
// there directly where getattr and setattr would do just that: the type
// handles attributes generically and holds none of the names (no property
// or class attribute stands in front of the dictionary). A type is checked
// once per version: any change to it or its bases gives it a new one.
class PlainAttributes {
public:
    explicit PlainAttributes(std::vector<const Name*> names) : names_(std::move(names)) {}
    ref get(PyObject* self, const Name& name);
    void set(PyObject* self, const Name& name, PyObject* value);
    // No attribute set yet, so that the first ones may be put in at once.
    bool fresh(PyObject* self);
    // Those of `dict`, in its order, on a fresh instance.
    static void put_all(PyObject* self, PyObject* dict);

private:
    bool plain(PyObject* self);
    PyObject* plain_dict(PyObject* self);  // null when not plain or not made yet
    std::vector<const Name*> names_;
    unsigned int verified_ = 0;  // the last type version found plain; 0 is no version
};

// kwargs.get(name, fallback), kwargs possibly NULL.
ref keyword(PyObject* kwargs, const Name& name, const ref& fallback);

// A constructor's arguments, as PyEMD's decomposers take them: the named
// parameters of `sig`, by position or keyword (null where left out), bound
// by the module's binder, and every other keyword in `rest`, the options.
class ConstructorArgs {
public:
    ConstructorArgs(const Signature& sig, PyObject* args, PyObject* kwargs);
    PyObject* operator[](std::size_t i) const { return bound_[i]; }
    // The bound value, or `fallback` when the caller left it out.
    ref value_or(std::size_t i, const ref& fallback) const;
    const ref& rest() const { return rest_; }

private:
    ref named_, rest_;
    std::array<PyObject*, max_params> bound_{};
};

// A method table made once at set-up for the life of the process: records
// used as methods (the binder, their signatures for `inspect`, their help),
// then the entries written by hand, then the end of the table. A record with
// METH_COEXIST in `flags` stands beside the slot of its name (__call__).
struct MethodRecord {
    const Function& function;
    CEntry entry;
    int flags;
};
PyMethodDef* method_table(std::initializer_list<MethodRecord> records, std::initializer_list<PyMethodDef> by_hand);

// Numbers as PyEMD converts its options: float(v), int(v), bool(v).
ref as_float(const ref& v);
ref as_int(const ref& v);
double to_double(const ref& v);
long to_long(const ref& v);

}  // namespace sifta::classes
