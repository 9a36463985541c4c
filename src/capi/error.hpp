// The one C++ exception type that carries a Python exception.
#pragma once

#include "capi/python.hpp"

#include <pybind11/pytypes.h>

namespace sifta {

// A Python exception in flight through C++. It is taken from the interpreter
// where a C API call failed and put back, exactly as it was, by `boundary`.
class py_error {
public:
    // Takes the interpreter's current exception (a SystemError if a call
    // failed without setting one).
    static py_error fetch() noexcept;

    py_error(py_error&& other) noexcept;
    py_error(const py_error&) = delete;
    py_error& operator=(const py_error&) = delete;
    py_error& operator=(py_error&&) = delete;
    ~py_error();

    // Hands the exception back to the interpreter; the object is empty afterwards.
    void restore() noexcept;
    // True when the exception is an instance of `type` (or a subclass).
    bool matches(PyObject* type) const noexcept;
    // The exception as one instance, its traceback attached; the object is
    // empty afterwards.
    pybind11::object instance() noexcept;

private:
    py_error(PyObject* type, PyObject* value, PyObject* traceback) noexcept;
    PyObject* type_;
    PyObject* value_;
    PyObject* traceback_;
};

// Throws the interpreter's current exception.
[[noreturn]] void throw_current();

// Sets a new exception from a PyUnicode_FromFormat format and throws it.
[[noreturn]] void raise(PyObject* type, const char* format, ...);

// Runs an entry point's body and turns a thrown exception back into the
// interpreter's error state. Every entry point of the module goes through one
// of these two.
PyObject* boundary(pybind11::object (*body)(void*), void* context) noexcept;
int boundary_status(void (*body)(void*), void* context) noexcept;

template <class F>
PyObject* boundary(F&& f) noexcept {
    return boundary([](void* c) { return (*static_cast<F*>(c))(); }, &f);
}

template <class F>
int boundary_status(F&& f) noexcept {
    return boundary_status([](void* c) { (*static_cast<F*>(c))(); }, &f);
}

}  // namespace sifta
