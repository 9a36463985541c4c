/*
 * Flattens a chunk's decompositions into one float64 array and two Python lists, and rebuilds the
 * list of tuples from them. Packing checks every result before it creates the array, so a single
 * result of another form sends the whole list back untouched; unpacking tells the two forms apart
 * by whether it receives a list. Both sides walk the values in the same order, an imf and then its
 * error, with two layout entries per result, so the two functions have to change together.
 */
#include "batch/transfer.hpp"

#include "batch/names.hpp"
#include "capi/buffer.hpp"
#include "capi/error.hpp"
#include "capi/numbers.hpp"
#include "capi/ops.hpp"
#include "native/arrays.hpp"
#include "vocabulary/names.hpp"

#include <cstring>
#include <vector>

namespace sifta::batch {

namespace {

// A float64, C-contiguous, aligned array of `dims` dimensions, as packing needs.
bool packable(PyObject* o, long dims) {
    ref np = sifta::numpy();
    if (!check(PyObject_IsInstance(o, attr(np, names::ndarray).ptr()))) return false;
    if (as_long(attr(o, names::ndim)) != dims) return false;
    if (!equal(attr(attr(o, names::dtype), names::kind), text("f")) ||
        !equal(attr(attr(o, names::dtype), names::itemsize), integer(8))) {
        return false;
    }
    ref flags = attr(o, names::flags);
    return truth(attr(flags, names::c_contiguous)) && truth(attr(flags, names::aligned));
}

Py_ssize_t size_of(const ref& array) { return PyNumber_AsSsize_t(attr(array, names::size).ptr(), nullptr); }

}  // namespace

ref pack_results(const ref& results) {
    const Py_ssize_t n = length(results);
    std::vector<std::array<ref, 3>> parts;
    parts.reserve(static_cast<std::size_t>(n));
    Py_ssize_t total = 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        ref r = item(results, i);
        if (!PyTuple_Check(r.ptr()) || PyTuple_GET_SIZE(r.ptr()) != 3) return results;
        parts.push_back({item(r, 0), item(r, 1), item(r, 2)});
        const auto& [imf, elapsed, error] = parts.back();
        // An empty error is refused because the row count is found below by dividing by its size.
        if (!packable(imf.ptr(), 2) || !packable(error.ptr(), 1) || size_of(error) == 0) return results;
        // An imf of 3 rows and 100 columns adds 300 + 100 = 400 values.
        total += size_of(imf) + size_of(error);
    }
    ref values = call_kw(attr(sifta::numpy(), names::empty),
                         {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}}, steal(PyLong_FromSsize_t(total)));
    ref layout = steal(PyList_New(0));
    ref elapsed_times = steal(PyList_New(0));
    {
        native::writable_doubles out(values.ptr());
        double* next = out.data();
        for (const auto& [imf, elapsed, error] : parts) {
            for (const ref* a : {&imf, &error}) {
                double_buffer in(a->ptr());
                // An imf without rows has nothing to copy, and memcpy needs valid pointers even
                // for a length of zero.
                if (in.size()) std::memcpy(next, in.data(), in.size() * sizeof(double));
                next += in.size();
            }
            // The error has one value per column of the imf.
            check(PyList_Append(layout.ptr(), steal(PyLong_FromSsize_t(size_of(imf) / size_of(error))).ptr()));
            check(PyList_Append(layout.ptr(), steal(PyLong_FromSsize_t(size_of(error))).ptr()));
            check(PyList_Append(elapsed_times.ptr(), elapsed.ptr()));
        }
    }
    return steal(PyTuple_Pack(3, values.ptr(), layout.ptr(), elapsed_times.ptr()));
}

void unpack_results(const ref& part, const ref& results) {
    // A list was not packed; assigning it to the empty slice at the end appends all its items in
    // one step.
    if (PyList_Check(part.ptr())) {
        const Py_ssize_t end = length(results);
        check(PyList_SetSlice(results.ptr(), end, end, part.ptr()));
        return;
    }
    auto [values, layout, elapsed_times] = unpack<3>(part);
    Py_ssize_t offset = 0;
    for (Py_ssize_t i = 0; i < length(elapsed_times); ++i) {
        const Py_ssize_t rows = PyLong_AsSsize_t(item(layout, 2 * i).ptr());
        const Py_ssize_t columns = PyLong_AsSsize_t(item(layout, 2 * i + 1).ptr());
        if (PyErr_Occurred()) throw_current();
        // Slices of a numpy array are views that keep it alive, so holding one imf holds the whole
        // chunk's values. With rows 3 and columns 100 the first imf is values[0:300], its error
        // values[300:400], and the next result starts at 400.
        ref imf = call(attr(steal(PySequence_GetSlice(values.ptr(), offset, offset + rows * columns)), names::reshape),
                       steal(PyLong_FromSsize_t(rows)), steal(PyLong_FromSsize_t(columns)));
        offset += rows * columns;
        ref error = steal(PySequence_GetSlice(values.ptr(), offset, offset + columns));
        offset += columns;
        ref result = steal(PyTuple_Pack(3, imf.ptr(), item(elapsed_times, i).ptr(), error.ptr()));
        check(PyList_Append(results.ptr(), result.ptr()));
    }
}

}  // namespace sifta::batch
