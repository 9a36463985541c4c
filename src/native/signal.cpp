/*
 * Converts a decomposer's Python arguments to C++ values, raising Python exceptions for those it
 * refuses. Signal turns S into samples and keeps them beside the view that reads them; of T it
 * uses only the length. The values of T matter in normalised_times alone, and max_imf_value reads
 * the mode limit independently of both.
 */
#include "native/signal.hpp"

#include "capi/error.hpp"
#include "capi/numbers.hpp"
#include "capi/ops.hpp"
#include "native/arrays.hpp"
#include "vocabulary/names.hpp"

#include <algorithm>
#include <cmath>

namespace sifta::native {
namespace {

// PyEMD's own errors: numbering no samples, and the range of one sample's
// (empty) differences.
ref checked(ref samples) {
    const Py_ssize_t n = length(samples);
    if (n == 0) raise(PyExc_IndexError, "index -1 is out of bounds for axis 0 with size 0");
    if (n == 1) raise(PyExc_ValueError, "zero-size array to reduction operation minimum which has no identity");
    return samples;
}

}  // namespace

// samples is declared before view, so the length checks pass before the buffer is opened.
Signal::Signal(PyObject* S, PyObject* T) : samples(checked(real_signal(S))), view(samples.ptr()) {
    if (!is_none(T) && length(T) != static_cast<Py_ssize_t>(view.size())) {
        raise(PyExc_ValueError, "Time series have different sizes: len(S) -> %zd != %zd <- len(T)",
              static_cast<Py_ssize_t>(view.size()), length(T));
    }
}

std::vector<double> normalised_times(PyObject* T) {
    if (is_none(T)) return {};
    ref array = real_signal(T);
    const double_buffer view(array.ptr());
    const double* t = view.data();
    double step = INFINITY;
    // The smallest step becomes the unit: T = 0, 0.5, 2 gives step 0.5 and times 0, 1, 4.
    for (std::size_t i = 1; i < view.size(); ++i) {
        if (t[i] == t[i - 1]) raise(PyExc_AssertionError, "All time domain values needs to be unique");
        step = std::min(step, t[i] - t[i - 1]);
    }
    std::vector<double> times(view.size());
    for (std::size_t i = 0; i < view.size(); ++i) times[i] = (t[i] - t[0]) / step;
    return times;
}

long max_imf_value(PyObject* max_imf) {
    if (PyLong_Check(max_imf)) {
        int overflow = 0;
        const long v = PyLong_AsLongAndOverflow(max_imf, &overflow);
        if (v == -1 && PyErr_Occurred()) throw_current();
        return overflow ? -1 : v;
    }
    if (PyFloat_Check(max_imf)) {
        const double v = PyFloat_AS_DOUBLE(max_imf);
        // Only whole floats count: 3.0 gives 3, 2.5 gives -1; the magnitude test keeps huge values
        // from the cast.
        return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15 ? static_cast<long>(v) : -1;
    }
    if (is_none(max_imf)) return -1;
    return as_long(steal(PyNumber_Long(max_imf)));
}

}  // namespace sifta::native
