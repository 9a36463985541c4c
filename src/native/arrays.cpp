#include "native/arrays.hpp"

#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "capi/owned_doubles.hpp"
#include "vocabulary/names.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace sifta::native {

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

namespace {

// numpy's ndarray type, looked up once: the signal checks ask for it on
// every call.
PyTypeObject* ndarray_type() {
    static process_ref type;
    if (!type) type.set(attr(numpy(), names::ndarray));
    return reinterpret_cast<PyTypeObject*>(type.get());
}

}  // namespace

int doubles_ndim(PyObject* o) {
    if (Py_TYPE(o) != ndarray_type()) return -1;
    Py_buffer view;
    if (PyObject_GetBuffer(o, &view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
        PyErr_Clear();  // not C-contiguous
        return -1;
    }
    const bool doubles = view.itemsize == sizeof(double) && view.format && std::strcmp(view.format, "d") == 0 &&
                         reinterpret_cast<std::uintptr_t>(view.buf) % alignof(double) == 0;
    const int ndim = view.ndim;
    PyBuffer_Release(&view);
    return doubles ? ndim : -1;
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

ref empty_array(ref shape) {
    return call_kw(attr(numpy(), names::empty), {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}}, shape);
}

ref shape_of(const engine::Rows& rows) {
    ref count = steal(PyLong_FromSize_t(rows.count())), length = steal(PyLong_FromSize_t(rows.length));
    return steal(PyTuple_Pack(2, count.ptr(), length.ptr()));
}

// np.ndarray(shape, float, buffer) over the values handed over: one call, and
// the array keeps them.
ref array_over(std::vector<double>&& values, const ref& shape) {
    return call(reinterpret_cast<PyObject*>(ndarray_type()),
                {shape.ptr(), reinterpret_cast<PyObject*>(&PyFloat_Type), owned_doubles(std::move(values)).ptr()});
}

}  // namespace

ref rows_array(const engine::Rows& rows) {
    ref array = empty_array(shape_of(rows));
    if (!rows.values.empty()) {
        std::memcpy(writable_doubles(array.ptr()).data(), rows.values.data(), rows.values.size() * sizeof(double));
    }
    return array;
}

ref values_array(const double* values, std::size_t n) {
    ref array = empty_array(steal(PyLong_FromSize_t(n)));
    if (n) std::memcpy(writable_doubles(array.ptr()).data(), values, n * sizeof(double));
    return array;
}

// No values: nothing to hand over.
ref values_array(std::vector<double>&& values) {
    if (values.empty()) return values_array(nullptr, 0);
    ref n = steal(PyLong_FromSize_t(values.size()));
    return array_over(std::move(values), n);
}

ref rows_array(engine::Rows&& rows) {
    if (rows.values.empty()) return rows_array(rows);
    ref shape = shape_of(rows);
    return array_over(std::move(rows.values), shape);
}

}  // namespace sifta::native
