#include "capi/error.hpp"

#include <cstdarg>
#include <new>

namespace sifta {

py_error::py_error(PyObject* type, PyObject* value, PyObject* traceback) noexcept
    : type_(type), value_(value), traceback_(traceback) {}

py_error::py_error(py_error&& other) noexcept : type_(other.type_), value_(other.value_), traceback_(other.traceback_) {
    other.type_ = other.value_ = other.traceback_ = nullptr;
}

py_error::~py_error() {
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(traceback_);
}

py_error py_error::fetch() noexcept {
    if (!PyErr_Occurred()) {
        PyErr_SetString(PyExc_SystemError, "error return without exception set");
    }
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    return py_error(type, value, traceback);
}

void py_error::restore() noexcept {
    PyErr_Restore(type_, value_, traceback_);
    type_ = value_ = traceback_ = nullptr;
}

bool py_error::matches(PyObject* type) const noexcept { return type_ && PyErr_GivenExceptionMatches(type_, type); }

void throw_current() { throw py_error::fetch(); }

void raise(PyObject* type, const char* format, ...) {
    va_list vargs;
    va_start(vargs, format);
    PyErr_FormatV(type, format, vargs);
    va_end(vargs);
    throw_current();
}

namespace {

void restore_from_current_exception() noexcept {
    try {
        throw;
    } catch (py_error& e) {
        e.restore();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

}  // namespace

PyObject* boundary(pybind11::object (*body)(void*), void* context) noexcept {
    try {
        return body(context).release().ptr();
    } catch (...) {
        restore_from_current_exception();
        return nullptr;
    }
}

int boundary_status(void (*body)(void*), void* context) noexcept {
    try {
        body(context);
        return 0;
    } catch (...) {
        restore_from_current_exception();
        return -1;
    }
}

}  // namespace sifta
