/*
 * Converts Python arguments into the native values a decomposition needs: the samples with a view
 * on them, a mode limit and a worker count. Fewer than two samples are refused before the view is
 * formed. T is only compared by length here.
 */
#include "classes/signal.hpp"

#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "classes/instance.hpp"
#include "decomposition/names.hpp"
#include "native/arrays.hpp"
#include "native/choice.hpp"
#include "native/names.hpp"

#include <cmath>

namespace sifta::classes {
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

Signal::Signal(PyObject* S, PyObject* T) : samples(checked(native::real_signal(S))), view(samples.ptr()) {
    if (!is_none(T) && length(T) != static_cast<Py_ssize_t>(view.size())) {
        raise(PyExc_ValueError, "Time series have different sizes: len(S) -> %zd != %zd <- len(T)",
              static_cast<Py_ssize_t>(view.size()), length(T));
    }
}

long max_imf_value(PyObject* max_imf) {
    if (PyLong_Check(max_imf)) {
        int overflow = 0;
        const long v = PyLong_AsLongAndOverflow(max_imf, &overflow);
        // -1 is also a valid integer, so only a pending exception marks a failure.
        if (v == -1 && PyErr_Occurred()) throw_current();
        // An integer too large for long sets overflow without raising, and ends as -1, just as
        // None does.
        return overflow ? -1 : v;
    }
    if (PyFloat_Check(max_imf)) {
        const double v = PyFloat_AS_DOUBLE(max_imf);
        // 3.0 gives 3, while 2.5, NaN, an infinity or 1e15 gives -1.
        return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15 ? static_cast<long>(v) : -1;
    }
    if (is_none(max_imf)) return -1;
    return classes::to_long(borrow(max_imf));
}

unsigned decomposer_workers(PyObject* self, const char* function) {
    ref workers = get(self, names::workers);
    if (!is_none(workers.ptr())) return native::workers_value(function, native::workers_argument, workers.ptr());
    // An explicit workers value wins; parallel counts only when workers is None.
    return truth(get(self, names::parallel)) ? 0 : 1;
}

}  // namespace sifta::classes
