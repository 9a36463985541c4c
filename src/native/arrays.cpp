#include "native/arrays.hpp"

#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "capi/owned_doubles.hpp"
#include "vocabulary/names.hpp"

#define NPY_NO_DEPRECATED_API NPY_2_0_API_VERSION
#include <numpy/arrayobject.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace sifta::native {
namespace {

// numpy's C API, imported on first use: arrays are made and inspected without
// a call into Python.
void numpy_api() {
    if (PyArray_ImportNumPyAPI() < 0) throw_current();
}

}  // namespace

ref real_signal(PyObject* S) {
    if (doubles_ndim(S) == 1) return borrow(S);
    ref np = numpy();
    ref array = call(attr(np, names::asarray), S);
    ref kind = attr(attr(array, names::dtype), names::kind);
    const std::string k = PyUnicode_AsUTF8(kind.ptr());
    if (k.size() != 1 || std::string("biuf").find(k[0]) == std::string::npos) {
        raise(PyExc_TypeError, "a signal of real numbers is needed, got an array of dtype %S",
              attr(array, names::dtype).ptr());
    }
    // PyEMD's own wording for a signal that is not one row of samples.
    if (!equal(attr(array, names::ndim), integer(1))) {
        raise(PyExc_ValueError, "Position or time array should be the same size as signal.");
    }
    // Aligned too: an array unpickled from a frame may not be, and the engine
    // reads doubles.
    return require_doubles(array);
}

// Read from the array's flags, as numpy's buffer export would report them.
int doubles_ndim(PyObject* o) {
    numpy_api();
    if (Py_TYPE(o) != &PyArray_Type) return -1;
    auto* a = reinterpret_cast<PyArrayObject*>(o);
    const bool doubles =
        PyArray_TYPE(a) == NPY_DOUBLE && PyArray_ISNOTSWAPPED(a) && PyArray_ISALIGNED(a) && PyArray_IS_C_CONTIGUOUS(a);
    return doubles ? PyArray_NDIM(a) : -1;
}

ref require_doubles(const ref& array) {
    if (doubles_ndim(array.ptr()) >= 0) return array;
    return call_kw(attr(numpy(), names::require),
                   {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}, {names::requirements, names::CA}}, array);
}

writable_doubles::writable_doubles(PyObject* array) {
    check(PyObject_GetBuffer(array, &view_, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS | PyBUF_FORMAT));
    if (view_.itemsize != sizeof(double) || !view_.format || std::string(view_.format) != "d") {
        PyBuffer_Release(&view_);
        raise(PyExc_TypeError, "expected a buffer of doubles");
    }
}

void check_fits(std::size_t rows, std::size_t n) {
    const double bytes = static_cast<double>(rows) * static_cast<double>(n) * sizeof(double);
    const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
    if (bytes > memory) {
        PyErr_NoMemory();
        throw_current();
    }
}

namespace {

// A new C-contiguous float64 array of that shape, its values uninitialised.
ref empty_array(int ndim, npy_intp* shape) {
    numpy_api();
    return steal(PyArray_SimpleNew(ndim, shape, NPY_DOUBLE));
}

// An array of that shape over the values handed over, which it keeps alive
// through the object that owns them.
ref array_over(std::vector<double>&& values, int ndim, npy_intp* shape) {
    numpy_api();
    double* data = values.data();  // a moved vector keeps its memory
    ref owner = owned_doubles(std::move(values));
    ref array = steal(PyArray_SimpleNewFromData(ndim, shape, NPY_DOUBLE, data));
    check(PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array.ptr()), owner.release().ptr()));
    return array;
}

double* data_of(const ref& array) {
    return static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.ptr())));
}

}  // namespace

ref rows_array(const engine::Rows& rows) {
    npy_intp shape[] = {static_cast<npy_intp>(rows.count()), static_cast<npy_intp>(rows.length)};
    ref array = empty_array(2, shape);
    if (!rows.values.empty()) std::memcpy(data_of(array), rows.values.data(), rows.values.size() * sizeof(double));
    return array;
}

ref values_array(const double* values, std::size_t n) {
    npy_intp shape[] = {static_cast<npy_intp>(n)};
    ref array = empty_array(1, shape);
    if (n) std::memcpy(data_of(array), values, n * sizeof(double));
    return array;
}

// No values: nothing to hand over.
ref values_array(std::vector<double>&& values) {
    if (values.empty()) return values_array(nullptr, 0);
    npy_intp shape[] = {static_cast<npy_intp>(values.size())};
    return array_over(std::move(values), 1, shape);
}

ref rows_array(engine::Rows&& rows) {
    if (rows.values.empty()) return rows_array(rows);
    npy_intp shape[] = {static_cast<npy_intp>(rows.count()), static_cast<npy_intp>(rows.length)};
    return array_over(std::move(rows.values), 2, shape);
}

}  // namespace sifta::native
