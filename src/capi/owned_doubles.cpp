#include "capi/owned_doubles.hpp"

#include "capi/error.hpp"

#include <new>
#include <utility>

namespace sifta {

namespace {

struct Owner {
    PyObject_HEAD std::vector<double> values;
};

int get_buffer(PyObject* self, Py_buffer* view, int flags) {
    auto& values = reinterpret_cast<Owner*>(self)->values;
    return PyBuffer_FillInfo(view, self, values.data(), static_cast<Py_ssize_t>(values.size() * sizeof(double)), 0, flags);
}

void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    reinterpret_cast<Owner*>(self)->values.~vector();
    type->tp_free(self);
    Py_DECREF(type);  // instances of a heap type hold a reference to it
}

PyType_Slot slots[] = {
    {Py_bf_getbuffer, reinterpret_cast<void*>(get_buffer)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {0, nullptr},
};

PyType_Spec spec = {"funSifta._owned_doubles", sizeof(Owner), 0, Py_TPFLAGS_DEFAULT, slots};

// Made at the first use and kept for the life of the process.
PyTypeObject* owner_type() {
    static process_ref type;
    if (!type) type.set(steal(PyType_FromSpec(&spec)));
    return reinterpret_cast<PyTypeObject*>(type.get());
}

}  // namespace

ref owned_doubles(std::vector<double>&& values) {
    PyTypeObject* type = owner_type();
    ref owner = steal(type->tp_alloc(type, 0));
    new (&reinterpret_cast<Owner*>(owner.ptr())->values) std::vector<double>(std::move(values));
    return owner;
}

}  // namespace sifta
