/*
 * Makes the Python types whose instances carry a dictionary and a weak reference list, and
 * supplies the helpers their constructors and methods share. Attribute access goes straight to the
 * instance dictionary when the type is shown not to interfere, and through the ordinary protocol
 * otherwise. Constructor keywords are split into declared parameters and the rest, and method
 * tables are assembled from records with their docs.
 */
#include "classes/instance.hpp"

#include "capi/error.hpp"
#include "capi/numbers.hpp"
#include "capi/ops.hpp"

#include <cstddef>
#include <string>
#include <structmember.h>

namespace sifta::classes {
namespace {

// The type is visited too, because an instance of a heap type holds a reference to it; without
// this the collector could not free a cycle through the type.
int traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(reinterpret_cast<Instance*>(self)->dict);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

int clear(PyObject* self) {
    Py_CLEAR(reinterpret_cast<Instance*>(self)->dict);
    return 0;
}

// The order matters: the object leaves the collector before its fields go, weak references are
// cleared while it is still whole, and the type, read before the memory is freed, is released
// last.
void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (reinterpret_cast<Instance*>(self)->weakrefs) PyObject_ClearWeakRefs(self);
    clear(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// Type creation reads these special member names to set tp_dictoffset and tp_weaklistoffset;
// PlainAttributes::plain compares the former.
PyMemberDef offsets[] = {
    {"__dictoffset__", T_PYSSIZET, offsetof(Instance, dict), READONLY, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(Instance, weakrefs), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

}  // namespace

ref make_type(PyObject* module, const char* qualified_name, const char* doc, PyMethodDef* methods, PyGetSetDef* getters,
              ternaryfunc call, initproc init) {
    // This array may be local, but the type keeps the pointers to methods and getters, so those
    // tables must outlive it.
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>(doc)},
        {Py_tp_methods, methods},
        {Py_tp_getset, getters},
        {Py_tp_members, offsets},
        {Py_tp_call, reinterpret_cast<void*>(call)},
        {Py_tp_init, reinterpret_cast<void*>(init)},
        {Py_tp_traverse, reinterpret_cast<void*>(traverse)},
        {Py_tp_clear, reinterpret_cast<void*>(clear)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
        {0, nullptr},
    };
    PyType_Spec spec{qualified_name, sizeof(Instance), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC,
                     slots};
    return steal(PyType_FromModuleAndSpec(module, &spec, nullptr));
}

ref get(PyObject* self, const Name& name) { return attr(self, name); }

void set(PyObject* self, const Name& name, PyObject* value) { check(PyObject_SetAttr(self, name.object, value)); }

bool PlainAttributes::plain(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    // A subclass that defines __getattribute__, __getattr__ or __setattr__ has other slots here,
    // and its code must not be bypassed.
    if (type->tp_getattro != PyObject_GenericGetAttr || type->tp_setattro != PyObject_GenericSetAttr ||
        type->tp_dictoffset != offsetof(Instance, dict))
        return false;
    // Changing a type invalidates its version tag, so an equal tag means the lookups below still
    // hold. Tag 0 marks no valid version and is never matched. One tag is remembered, so two types
    // used in turn are checked each time.
    if (type->tp_version_tag != 0 && type->tp_version_tag == verified_) return true;
    for (const Name* name : names_) {
        // A class attribute of the same name, such as a property in a subclass, could take
        // precedence over the dictionary, so any hit rules out the direct path.
        if (_PyType_Lookup(type, name->object)) return false;
    }
    verified_ = type->tp_version_tag;  // the lookups gave the type a version, if it can have one
    return true;
}

bool PlainAttributes::fresh(PyObject* self) {
    PyObject* dict = reinterpret_cast<Instance*>(self)->dict;
    return plain(self) && (!dict || PyDict_GET_SIZE(dict) == 0);
}

// Into the dictionary the instance may have been given empty at its making
// (one object before and after, as setting the attributes would leave it).
void PlainAttributes::put_all(PyObject* self, PyObject* dict) {
    // A reference to the field, so the new dictionary lands in the instance, which owns it from
    // then on. The update copies entries past any __setattr__, which equals setting the attributes
    // only where plain holds.
    PyObject*& own = reinterpret_cast<Instance*>(self)->dict;
    if (!own) own = steal(PyDict_New()).release().ptr();
    check(PyDict_Update(own, dict));
}

PyObject* PlainAttributes::plain_dict(PyObject* self) {
    // Null also when the instance has no dictionary yet; callers then take the ordinary path,
    // where setting an attribute creates it.
    return plain(self) ? reinterpret_cast<Instance*>(self)->dict : nullptr;
}

ref PlainAttributes::get(PyObject* self, const Name& name) {
    if (PyObject* dict = plain_dict(self)) {
        if (PyObject* found = PyDict_GetItemWithError(dict, name.object)) return borrow(found);
        if (PyErr_Occurred()) throw_current();
    }
    return attr(self, name);  // and its AttributeError, or whatever the type does without the name
}

void PlainAttributes::set(PyObject* self, const Name& name, PyObject* value) {
    if (PyObject* dict = plain_dict(self)) {
        check(PyDict_SetItem(dict, name.object, value));
    } else {
        // Qualified, as a bare set would find this member function instead.
        classes::set(self, name, value);
    }
}

// An explicit None in kwargs is returned as given; only a missing key yields the fallback.
ref keyword(PyObject* kwargs, const Name& name, const ref& fallback) {
    if (!kwargs) return fallback;
    PyObject* found = PyDict_GetItemWithError(kwargs, name.object);
    if (found) return borrow(found);
    if (PyErr_Occurred()) throw_current();
    return fallback;
}

// Works on a copy, so the caller's kwargs stay unchanged. With a declared parameter nbsym, {nbsym:
// 3, FIXE: 5} leaves {nbsym: 3} in named_ and {FIXE: 5} in rest_.
ConstructorArgs::ConstructorArgs(const Signature& sig, PyObject* args, PyObject* kwargs)
    : named_(steal(PyDict_New())), rest_(steal(kwargs ? PyDict_Copy(kwargs) : PyDict_New())) {
    for (int i = 0; i < sig.count; ++i) {
        PyObject* key = sig.params[i].name->object;
        PyObject* v = PyDict_GetItemWithError(rest_.ptr(), key);
        if (!v) {
            if (PyErr_Occurred()) throw_current();
            continue;
        }
        // Stored before the deletion, because v is borrowed from rest_, which may hold the last
        // reference to it.
        check(PyDict_SetItem(named_.ptr(), key, v));
        check(PyDict_DelItem(rest_.ptr(), key));
    }
    bind(sig, args, named_.ptr(), bound_.data());
}

ref ConstructorArgs::value_or(std::size_t i, const ref& fallback) const {
    return bound_[i] ? borrow(bound_[i]) : fallback;
}

PyMethodDef* method_table(std::initializer_list<MethodRecord> records, std::initializer_list<PyMethodDef> by_hand) {
    auto* table = new std::vector<PyMethodDef>;  // lives as long as the process, as the types do
    for (const MethodRecord& r : records) {
        // The string is never freed, since the table keeps a bare pointer into it.
        const char* doc = (new std::string(assemble_doc(r.function, DocOf::method)))->c_str();
        table->push_back({r.function.signature.name->text,
                          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(r.entry)),
                          METH_FASTCALL | METH_KEYWORDS | r.flags, doc});
    }
    table->insert(table->end(), by_hand);
    // The null record ends the table. Nothing may be appended after it, as growth could also move
    // the data returned below.
    table->push_back({nullptr, nullptr, 0, nullptr});
    return table->data();
}

ref as_float(const ref& v) { return steal(PyNumber_Float(v.ptr())); }
ref as_int(const ref& v) { return steal(PyNumber_Long(v.ptr())); }

double to_double(const ref& v) { return as_double(v); }

// Goes through int() first, so 2.9 gives 2; as_long then checks the range.
long to_long(const ref& v) { return as_long(as_int(v)); }

}  // namespace sifta::classes
