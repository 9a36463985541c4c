// Signals into the engine and rows out of it, as numpy arrays.
#pragma once

#include "capi/python.hpp"
#include "capi/handle.hpp"
#include "capi/numpy.hpp"
#include "engine/rows.hpp"

#include <cstddef>
#include <vector>

namespace sifta::native {

// The samples of a signal as the engine reads them: a C-contiguous 1-D
// float64 array (integers and narrower floats converted as PyEMD converts
// them). TypeError for complex or non-numeric values, ValueError for any
// other number of dimensions.
ref real_signal(PyObject* S);

// The number of dimensions of an ndarray of aligned, C-contiguous doubles in
// the machine's byte order, which np.asarray and np.require(o, float, 'CA')
// return as it is; -1 for any other object.
int doubles_ndim(PyObject* o);

// np.require(array, float, 'CA') with numpy itself, without a call into
// numpy for an array that it would return as it is.
ref require_doubles(const ref& array);

// A (rows.count(), rows.length) float64 array holding the rows: a copy of
// them, or for rows handed over, their own memory, which the array keeps.
ref rows_array(const engine::Rows& rows);
ref rows_array(engine::Rows&& rows);
// A 1-D float64 array of n values, or of the values handed over, in their
// own memory.
ref values_array(const double* values, std::size_t n);
ref values_array(std::vector<double>&& values);

// MemoryError, before anything is allocated, when `rows` rows of n doubles
// (what an ensemble of that many trials holds at the least) exceed the
// machine's memory: such a request fails at once, the same way everywhere.
void check_fits(std::size_t rows, std::size_t n);

// A writable, C-contiguous view of an array of doubles.
class writable_doubles {
public:
    explicit writable_doubles(PyObject* array);
    writable_doubles(const writable_doubles&) = delete;
    writable_doubles& operator=(const writable_doubles&) = delete;
    ~writable_doubles() { PyBuffer_Release(&view_); }

    double* data() const noexcept { return static_cast<double*>(view_.buf); }

private:
    Py_buffer view_{};
};

}  // namespace sifta::native
