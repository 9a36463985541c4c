// Numbers out of Python objects, checked: a failed conversion throws the
// interpreter's exception (OverflowError for an integer out of range,
// TypeError for an object that is no number of that kind).
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

#include <cstdint>

namespace sifta {

// float(v) as PyFloat_AsDouble takes it.
double as_double(PyObject* v);
inline double as_double(const ref& v) { return as_double(v.ptr()); }

// operator.index(v), in the range of the type.
long as_long(PyObject* v);
inline long as_long(const ref& v) { return as_long(v.ptr()); }
Py_ssize_t as_ssize(PyObject* v);
inline Py_ssize_t as_ssize(const ref& v) { return as_ssize(v.ptr()); }

// An int in [0, 2^64).
std::uint64_t as_uint64(PyObject* v);
inline std::uint64_t as_uint64(const ref& v) { return as_uint64(v.ptr()); }

}  // namespace sifta
