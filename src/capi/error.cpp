/*
 * Carries Python exceptions through C++ frames. The interpreter's current exception is taken into
 * an object that owns its references, thrown, and handed back at the entry point by boundary or
 * boundary_status, which also translate other C++ exceptions. Whatever gives the references away
 * nulls the members, so the destructor releases only what is still held.
 */
#include "capi/error.hpp"

#include <cstdarg>
#include <new>

namespace sifta {
namespace {

// From 3.12 the interpreter holds a raised exception as the one instance (the
// three-part calls are deprecated there); the type and traceback are read off it.
void take_raised(PyObject*& type, PyObject*& value, PyObject*& traceback) noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    // The exception must be set, as its type is read from the value; fetch makes sure of that
    // first.
    value = PyErr_GetRaisedException();
    type = Py_NewRef(Py_TYPE(value));
    traceback = PyException_GetTraceback(value);
#else
    PyErr_Fetch(&type, &value, &traceback);
#endif
}

void put_back(PyObject* type, PyObject* value, PyObject* traceback) noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    // The interpreter takes over only the value here, so the other two references are dropped.
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    PyErr_SetRaisedException(value);
#else
    PyErr_Restore(type, value, traceback);
#endif
}

}  // namespace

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
    take_raised(type, value, traceback);
    return py_error(type, value, traceback);
}

pybind11::object py_error::instance() noexcept {
#if PY_VERSION_HEX < 0x030C0000
    // Before 3.12 the fetched value may be null or not yet an instance of the type; normalizing
    // creates the instance, and the traceback has to be attached separately.
    PyErr_NormalizeException(&type_, &value_, &traceback_);
    if (traceback_) PyException_SetTraceback(value_, traceback_);
#endif
    Py_CLEAR(type_);
    Py_CLEAR(traceback_);
    PyObject* value = value_;
    value_ = nullptr;
    return pybind11::reinterpret_steal<pybind11::object>(value);
}

void py_error::restore() noexcept {
    put_back(type_, value_, traceback_);
    type_ = value_ = traceback_ = nullptr;
}

// An object emptied by a move, restore or instance matches nothing.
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

// Call this only inside a catch block: the bare throw rethrows the exception being handled, and
// without one the program terminates.
void restore_from_current_exception() noexcept {
    try {
        throw;
    } catch (py_error& e) {
        e.restore();
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so it has to be caught first to become a
        // MemoryError.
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
        // release passes the result's reference on to the interpreter instead of dropping it with
        // the temporary.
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
