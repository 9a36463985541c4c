/*
 * Brings a signal to a working amplitude before it is decomposed and the modes back afterwards, so
 * that extreme amplitudes neither overflow nor vanish on the way. The scaling functions record
 * what they did in a WorkingScale, and from_scale undoes it in reverse, so it must get the same
 * object. Powers of two are used because they leave a double's digits alone within the normal
 * range. Beside these stand the tests for flat and non-finite data and two ways to the
 * reconstruction error.
 */
#include "decomposition/units.hpp"

#include "capi/buffer.hpp"
#include "capi/numbers.hpp"
#include "capi/ops.hpp"
#include "decomposition/validation.hpp"
#include "engine/sums.hpp"
#include "native/arrays.hpp"
#include "native/pipeline.hpp"
#include "vocabulary/names.hpp"

#include <cmath>
#include <utility>
#include <vector>

namespace sifta {

namespace {

ref np(const Name& name) { return attr(numpy(), name); }

ref ldexp(const ref& a, long exponent) { return call(np(names::ldexp), a, integer(exponent)); }

// The e for which magnitude = f * 2^e with f in [0.5, 1): 12 is 0.75 * 16 and gives 4. Zero gives
// 0, so a zero signal is scaled by 1.
long binary_exponent(double magnitude) {
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    return exponent;
}

}  // namespace

// Exact comparison with the first sample; empty and one-sample signals count as flat. Callers test
// this before to_unit_deviation, which would divide by a zero deviation.
bool is_flat(const ref& signal) {
    double_buffer view(signal.ptr());
    for (std::size_t i = 1; i < view.size(); ++i) {
        if (view.data()[i] != view.data()[0]) return false;
    }
    return true;
}

double largest_magnitude(const ref& signal) {
    double_buffer view(signal.ptr());
    return engine::largest_magnitude(view.data(), view.size());
}

// A peak of 12 gives exponent 4 and becomes 0.75.
ref to_unit_range(const ref& signal, WorkingScale& scale) {
    scale.exponent = binary_exponent(largest_magnitude(signal));
    return ldexp(signal, -scale.exponent);
}

ref into_safe_range(const ref& signal, WorkingScale& scale) {
    const double largest = largest_magnitude(signal);
    if (largest == 0.0 || native::within_safe_band(largest)) return signal;
    return to_unit_range(signal, scale);
}

// np.std's own bits as a numpy.float64, without the cost of its Python-level
// reduction, which a cold cache makes a sizeable part of a short call.
ref to_unit_deviation(const ref& signal, WorkingScale& scale) {
    // The range comes first: the deviation squares its samples, and 1e200 squared is past the
    // largest double. The deviation is then that of `y`, not of `signal`.
    ref y = into_safe_range(signal, scale);
    double_buffer view(y.ptr());
    scale.deviation = call(np(names::float64), real(engine::numpy_std(view.data(), view.size())));
    return div(y, scale.deviation);
}

ref from_scale(const char* function, const ref& rows, const WorkingScale& scale) {
    // The deviation was divided out last, so it is multiplied back first; it is unset after
    // to_unit_range alone.
    ref unscaled = scale.deviation ? mul(rows, scale.deviation) : rows;
    if (scale.exponent == 0) return unscaled;
    ref back = ldexp(unscaled, scale.exponent);
    // Scaling back can reach infinity only near the top of the range, so other calls are spared
    // the scan.
    if (scale.exponent >= near_the_top) check_fits(function, back);
    return back;
}

void check_fits(const char* function, const ref& modes) {
    ref values =
        call_kw(np(names::ascontiguousarray), {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}}, modes);
    double_buffer view(values.ptr());
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (!std::isfinite(view.data()[i])) {
            PyErr_SetObject(PyExc_OverflowError, text(native::modes_overflow(function)).ptr());
            throw_current();
        }
    }
}

// Scales first so that the squares stay in range, then scales the result back, since a deviation
// grows in proportion to its signal.
ref robust_std(const ref& signal) {
    const long exponent = binary_exponent(largest_magnitude(signal));
    ref y = ldexp(signal, -exponent);
    return ldexp(call(np(names::std_), y), exponent);
}

// An empty ref means that this route does not apply, with no Python error set by the shape and
// finiteness tests; the caller needs another way to the error.
ref error_as_numpy(PyObject* signal, const ref& rows) {
    if (native::doubles_ndim(signal) != 1 || native::doubles_ndim(rows.ptr()) != 2) return {};
    const Py_ssize_t count = length(rows);
    double_buffer x(signal), modes(rows.ptr());
    const std::size_t n = x.size();
    if (count < 1 || n < 2 || modes.size() != static_cast<std::size_t>(count) * n) return {};
    std::vector<double> error(n);
    engine::minus_rows_in_order(x.data(), modes.data(), static_cast<std::size_t>(count), n, error.data());
    if (!engine::all_finite(error.data(), n)) return {};
    return native::values_array(std::move(error));
}

ref single_row(const ref& signal) {
    ref row = call(attr(signal, names::reshape), integer(1), integer(-1));
    // The reshaped row may share the signal's memory; np.array copies it, so changing the result
    // leaves the signal alone.
    return call(np(names::array), row);
}

bool all_finite(PyObject* values) {
    Py_buffer view;
    if (PyObject_GetBuffer(values, &view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
        // Values that offer no contiguous buffer, or hold no native doubles, are not examined and
        // count as finite.
        PyErr_Clear();
        return true;
    }
    bool finite = true;
    if (view.itemsize == sizeof(double) && view.format && double_buffer::native_double(view.format)) {
        finite =
            engine::all_finite(static_cast<const double*>(view.buf), static_cast<std::size_t>(view.len) / sizeof(double));
    }
    PyBuffer_Release(&view);
    return finite;
}

ref error_at_scale(const ref& signal, const ref& rows) {
    ref modes = call(np(names::asarray), rows);
    const double largest_mode = as_double(call(np(names::max), call(np(names::abs), modes)));
    // One exponent for signal and modes keeps each scaled value below 1, so partial sums stay
    // below the row count. Two modes of 1e308 would sum to infinity; scaled by 2^-1024 they are
    // about 0.556 each and sum to 1.11.
    const long exponent = binary_exponent(std::fmax(largest_magnitude(signal), largest_mode));
    ref sum = call_kw(np(names::sum), {{names::axis, integer(0)}}, ldexp(modes, -exponent));
    return ldexp(sub(ldexp(signal, -exponent), sum), exponent);
}

}  // namespace sifta
