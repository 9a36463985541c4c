// Owning handles for Python objects. Ownership is named at every call site:
// `steal` adopts a new reference a C API call returned, `borrow` takes a
// reference of its own to an object someone else owns. Both throw the pending
// Python exception when handed NULL, so a failed call never goes unnoticed.
#pragma once

#include "capi/python.hpp"
#include "capi/error.hpp"

#include <pybind11/pytypes.h>

namespace sifta {

using ref = pybind11::object;

inline ref steal(PyObject* p) {
    if (!p) throw_current();
    return pybind11::reinterpret_steal<ref>(p);
}

inline ref borrow(PyObject* p) {
    if (!p) throw_current();
    return pybind11::reinterpret_borrow<ref>(p);
}

// For C API calls that report failure with a negative status.
inline int check(int status) {
    if (status < 0) throw_current();
    return status;
}

// A reference held for the life of the process. It is never released at exit:
// the interpreter may already be gone when static destructors run.
class process_ref {
public:
    PyObject* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void set(const ref& object) noexcept {
        clear();
        p_ = object.inc_ref().ptr();
    }
    void clear() noexcept { Py_CLEAR(p_); }

private:
    PyObject* p_ = nullptr;
};

}  // namespace sifta
