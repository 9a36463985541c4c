/*
 * Converts through C API calls whose error mark, -1, is also a possible result, so the pending
 * exception is looked up only when that value comes back.
 */
#include "capi/numbers.hpp"

#include "capi/error.hpp"

namespace sifta {

double as_double(PyObject* v) {
    const double d = PyFloat_AsDouble(v);
    if (d == -1.0 && PyErr_Occurred()) throw_current();
    return d;
}

long as_long(PyObject* v) {
    const long l = PyLong_AsLong(v);
    if (l == -1 && PyErr_Occurred()) throw_current();
    return l;
}

Py_ssize_t as_ssize(PyObject* v) {
    // Naming an exception here makes an index out of range raise; with NULL it would be clipped
    // silently.
    const Py_ssize_t n = PyNumber_AsSsize_t(v, PyExc_OverflowError);
    if (n == -1 && PyErr_Occurred()) throw_current();
    return n;
}

std::uint64_t as_uint64(PyObject* v) {
    const unsigned long long u = PyLong_AsUnsignedLongLong(v);
    if (u == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw_current();
    return u;
}

}  // namespace sifta
