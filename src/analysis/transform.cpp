/*
 * Turns the caller's imf and FsOrT into a float64 mode matrix and a sample spacing, then computes
 * amplitude, phase and frequency for blocks of rows. The checks must come first, since the later
 * loops index raw buffers as row * samples and divide by the sample count. Transformer::run does
 * one block: each method yields a pair of arrays whose angle is the phase, and the frequency is
 * taken from that phase. Calls into numpy and scipy hold the GIL, while the per-row loops go
 * through each_row, which releases it. Results either pass through scratch space reused for each
 * block or land directly in full-size arrays.
 */
#include "analysis/transform.hpp"

#include "analysis/names.hpp"
#include "analysis/options.hpp"
#include "capi/buffer.hpp"
#include "capi/error.hpp"
#include "capi/message.hpp"
#include "capi/ops.hpp"
#include "decomposition/validation.hpp"
#include "engine/hilbert.hpp"
#include "native/arrays.hpp"
#include "native/run_released.hpp"
#include "vocabulary/names.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace sifta::analysis {
namespace {

const char need_zh[] = "应为实数组成的模态矩阵（每行一个模态）或一维模态";
const char need_en[] = "must be a mode matrix of real numbers (one mode a row) or a single 1-D mode";

// A null array means there is no converted array to describe, so the message gives the Python type
// without a dtype.
[[noreturn]] void not_real(const char* function, PyObject* imf, const ref& array) {
    std::string got = Py_TYPE(imf)->tp_name;
    if (array) got += " (dtype " + utf8(steal(PyObject_Str(attr(array, names::dtype).ptr()))) + ")";
    raise_two_lines(PyExc_TypeError, function, std::string("参数 imf ") + need_zh + "，实际为 " + got,
                    std::string("argument imf ") + need_en + ", got " + got);
}

ref as_array(const char* function, PyObject* imf) {
    // numpy would wrap None in an object array; refusing it here keeps that dtype out of the
    // message.
    if (is_none(imf)) not_real(function, imf, ref());
    ref np = numpy();
    ref array;
    try {
        array = call(attr(np, names::asarray), imf);
    } catch (py_error& e) {
        // These two types mean that the value cannot become an array, as with ragged lists;
        // others, such as KeyboardInterrupt, pass through unchanged.
        if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError)) throw;
        not_real(function, imf, ref());
    }
    const std::string kind = utf8(attr(attr(array, names::dtype), names::kind));
    // The kind is tested before the conversion to float64, which could otherwise drop the
    // imaginary part of complex samples or parse strings as numbers.
    if (kind != "f" && kind != "i" && kind != "u" && kind != "b") not_real(function, imf, array);
    // An array that already meets the requirements comes back uncopied, so the modes can share the
    // caller's memory and must be treated as read-only.
    return call_kw(attr(np, names::require),
                   {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}, {names::requirements, names::CA}}, array);
}

Py_ssize_t extent(const ref& array, Py_ssize_t axis) {
    return PyLong_AsSsize_t(item(attr(array, names::shape), axis).ptr());
}

void check_finite(const char* function, const ref& modes) {
    double_buffer values(modes.ptr());
    const std::size_t n = static_cast<std::size_t>(extent(modes, 1));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (std::isfinite(values.data()[i])) continue;
        // The flat index is split back into row and column: with n = 5, i = 7 is reported as
        // imf[1, 2].
        const std::string at = "imf[" + std::to_string(i / n) + ", " + std::to_string(i % n) + "]";
        const std::string value = utf8(steal(PyObject_Repr(real(values.data()[i]).ptr())));
        raise_two_lines(PyExc_ValueError, function, "参数 imf 的样本应为有限值，" + at + " 为 " + value,
                        "argument imf must hold finite samples, " + at + " is " + value);
    }
}

}  // namespace

ref checked_modes(const char* function, PyObject* imf, bool* vector) {
    ref modes = as_array(function, imf);
    const Py_ssize_t ndim = length(attr(modes, names::shape));
    if (vector) *vector = ndim == 1;
    // A 1-D imf of m samples becomes shape (1, m); ndim keeps its old value of 1, which the test
    // below accepts.
    if (ndim == 1) modes = call(attr(modes, names::reshape), integer(1), integer(-1));
    // The ndim tests stand first so that extent is not asked for an axis the array lacks.
    if (ndim > 2 || ndim == 0 || extent(modes, 0) < 1 || extent(modes, 1) < 2) {
        const std::string got = utf8(steal(PyObject_Str(attr(modes, names::shape).ptr())));
        raise_two_lines(PyExc_ValueError, function,
                        "参数 imf 应为 n×m 的模态矩阵（n ≥ 1 行，每行 m ≥ 2 个样本）或一维模态，实际形状为 " + got,
                        "argument imf must be an n x m mode matrix (n >= 1 rows of m >= 2 samples) or a single 1-D mode, got "
                        "shape " +
                            got);
    }
    check_finite(function, modes);
    return modes;
}

void check_columns(const char* function, const ref& modes, Py_ssize_t samples) {
    const Py_ssize_t columns = extent(modes, 1);
    if (columns == samples) return;
    const std::string m = std::to_string(samples), got = std::to_string(columns);
    raise_two_lines(PyExc_ValueError, function, "参数 imf 的列数应等于 len(data) = " + m + "，实际为 " + got,
                    "argument imf must have len(data) = " + m + " columns, got " + got);
}

Sampling checked_sampling(const char* function, PyObject* FsOrT, Py_ssize_t samples) {
    ref checked = checked_FsOrT(function, FsOrT, samples);
    // A plain float has no ndim and a numpy scalar has ndim 0, so both are taken as a sampling
    // frequency; 1000 gives a dt of 0.001.
    const bool vector =
        PyObject_HasAttr(checked.ptr(), names::ndim.object) && PyLong_AsLong(attr(checked, names::ndim).ptr()) == 1;
    if (!vector) return {1 / PyFloat_AsDouble(checked.ptr()), 0};
    double_buffer t(checked.ptr());
    const std::size_t n = t.size();
    const double* v = t.data();
    // n samples span n - 1 intervals: times 0, 1, 2.1, 3 give a mean spacing of 3 / 3 = 1. At
    // least two times are needed here.
    const double dt = (v[n - 1] - v[0]) / static_cast<double>(n - 1);
    double variation = 0;
    // Keeps the largest departure from the mean spacing. For 0, 1, 2.1, 3 the spacings are 1, 1.1
    // and 0.9, so it is about 0.1; divided by dt it no longer depends on the time unit, and it is
    // refused.
    for (std::size_t i = 1; i < n; ++i) variation = std::max(variation, std::fabs(v[i] - v[i - 1] - dt));
    // The common check has made the times strictly increasing: dt > 0.
    variation /= dt;
    if (variation <= spacing_tolerance) return {dt, v[0]};
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.3g", variation);
    const std::string got = shown;
    raise_two_lines(PyExc_ValueError, function,
                    "参数 FsOrT 的时间向量应等间隔（各间隔与平均间隔之差不超过其 1e-4），实际相对偏差为 " + got,
                    "argument FsOrT must be a uniformly spaced time vector (each spacing within 1e-4 of the mean "
                    "spacing), got a relative deviation of " +
                        got);
}

TransformChoice transform_choice(const Name& function, const ref& options) {
    TransformChoice c;
    // The number from choice becomes the enumerator directly (0 hilbert, 1 nht, 2 dq), so
    // reordering the enum would change which method an option selects.
    c.method = static_cast<Transform>(choice(function, options, names::method));
    c.mask_negative = choice(function, options, names::negativeFrequency) == 1;
    return c;
}

Transformer::Transformer(const ref& modes, Sampling sampling, TransformChoice choice)
    : modes_(modes),
      rows_(static_cast<std::size_t>(extent(modes, 0))),
      n_(static_cast<std::size_t>(extent(modes, 1))),
      sampling_(sampling),
      choice_(choice) {}

Transformer transformer(const Name& function, const ref& modes, PyObject* FsOrT, const ref& options) {
    // The sampling is checked before the options are read, so a bad FsOrT is reported ahead of a
    // bad option.
    const Sampling sampling = checked_sampling(function.text, FsOrT, extent(modes, 1));
    return Transformer(modes, sampling, transform_choice(function, options));
}

// 2^20 samples divided by the row length: 1000 samples a row give 1048 rows. Rows longer than 2^20
// would give 0, hence the floor of one row.
std::size_t Transformer::block_rows() const { return std::max<std::size_t>(1, (std::size_t{1} << 20) / n_); }

void each_row(std::size_t count, const std::function<void(std::size_t)>& body) {
    native::run_released([&](const engine::StopFlag& stop) {
        for (std::size_t r = 0; r < count; ++r) {
            // The flag is tested before a row starts, so a stop leaves the remaining rows
            // unwritten. The body must not touch Python objects, as the GIL is not held.
            engine::throw_if_stopped(stop);
            body(r);
        }
    });
}

ref row_block(const ref& modes, std::size_t first, std::size_t count) {
    ref bounds =
        steal(PySlice_New(steal(PyLong_FromSize_t(first)).ptr(), steal(PyLong_FromSize_t(first + count)).ptr(), nullptr));
    // Basic slicing shares memory with the source, which is how a phase written through a block
    // reaches the array it was cut from.
    return item(modes.ptr(), bounds.ptr());
}

// The Hilbert transform of each row, through scipy's real FFTs: the
// imaginary part of the analytic signal, whose real part is the row itself.
ref Transformer::quadrature(const ref& rows) const {
    ref fft = steal(PyImport_Import(names::scipy_fft.object));
    ref spectrum = call_kw(attr(fft, names::rfft), {{names::axis, integer(-1)}}, rows);
    {
        // Each complex bin is seen as two doubles, real then imaginary, so a row takes 2 * bins of
        // them: n = 5 has 3 bins, and row r starts at 6 * r. The turn is made in place.
        native::writable_doubles values(call(attr(spectrum, names::view), attr(numpy(), names::float64)).ptr());
        const std::size_t n = n_, bins = n / 2 + 1;
        each_row(static_cast<std::size_t>(extent(spectrum, 0)),
                 [&](std::size_t r) { engine::quarter_turn(values.data() + 2 * bins * r, n); });
    }
    // The length must be given because the bin count does not settle it: n = 8 and n = 9 both have
    // 5 bins, and irfft would assume 8. The spectrum is not used again, so it may be overwritten.
    return call_kw(attr(fft, names::irfft),
                   {{names::n, steal(PyLong_FromSize_t(n_))}, {names::axis, integer(-1)}, {names::overwrite_x, Py_True}},
                   spectrum);
}

void Transformer::run(std::size_t first, std::size_t count, double* amplitude, double* frequency, const ref& phase) const {
    const std::size_t n = n_;
    ref np = numpy();
    // numpy's arctan2 gives each angle to an ulp or two, several times faster than the C library's.
    auto angles_to_phase = [&](const ref& y, const ref& x) {
        call_kw(attr(np, names::arctan2), {{names::out, phase}}, y, x);
        native::writable_doubles p(phase.ptr());
        const double dt = sampling_.dt;
        const bool mask = choice_.mask_negative;
        each_row(count, [&](std::size_t r) {
            // The frequency is computed from the phase as arctan2 left it, within [-pi, pi],
            // before unwrap rewrites that phase in place. Masking touches the frequency alone, so
            // the phase keeps its values there.
            engine::frequency_of(p.data() + r * n, n, dt, frequency + r * n);
            if (mask) engine::mask_negative(frequency + r * n, n);
            engine::unwrap(p.data() + r * n, n);
        });
    };
    ref rows = row_block(modes_, first, count);
    // This method works on the rows themselves; the other two first split each row into an
    // amplitude and a carrier, and take the angle from the carrier.
    if (choice_.method == Transform::hilbert) {
        ref h = quadrature(rows);
        {
            double_buffer x(rows.ptr()), y(h.ptr());
            each_row(count,
                     [&](std::size_t r) { engine::modulus(x.data() + r * n, y.data() + r * n, n, amplitude + r * n); });
        }
        angles_to_phase(h, rows);
        return;
    }
    ref carrier = call(attr(np, names::empty_like), rows);
    {
        double_buffer mode(rows.ptr());
        native::writable_doubles out(carrier.ptr());
        // One normaliser serves the whole block, which holds because each_row takes the rows one
        // after another.
        engine::Normaliser normaliser;
        each_row(count, [&](std::size_t r) {
            normaliser.normalise(mode.data() + r * n, n, out.data() + r * n, amplitude + r * n);
        });
    }
    if (choice_.method == Transform::nht) {
        // The same FFT quadrature as above, but of the carrier, with the amplitude already set by
        // the normaliser.
        angles_to_phase(quadrature(carrier), carrier);
        return;
    }
    // The remaining method, dq, computes the quadrature from each carrier row without an FFT.
    ref direct = call(attr(np, names::empty_like), carrier);
    {
        double_buffer c(carrier.ptr());
        native::writable_doubles q(direct.ptr());
        each_row(count, [&](std::size_t r) { engine::direct_quadrature(c.data() + r * n, n, q.data() + r * n); });
    }
    angles_to_phase(direct, carrier);
}

namespace {

// A scratch float64 array of rows x samples.
ref scratch_rows(std::size_t rows, std::size_t samples) {
    // The "n" format reads a Py_ssize_t from the variable arguments, hence the casts. The values
    // start unset and must be written before they are read.
    return call(attr(numpy(), names::empty),
                steal(Py_BuildValue("(nn)", static_cast<Py_ssize_t>(rows), static_cast<Py_ssize_t>(samples))));
}

}  // namespace

void each_transformed_row(const Transformer& transform,
                          const std::function<void(std::size_t, const double*, const double*)>& body) {
    // Capping the step at the row count keeps the scratch small: 10 rows allocate 10 rows, not a
    // full block.
    const std::size_t n = transform.samples(), step = std::min(transform.block_rows(), transform.rows());
    std::vector<double> amplitude(step * n), frequency(step * n);
    ref phase = scratch_rows(step, n);
    for (std::size_t first = 0; first < transform.rows(); first += step) {
        // The last block may be short: 2500 rows of 1000 samples run as 1048, 1048 and 404. The
        // phase is cut to the same count because arctan2 needs an output of matching shape.
        const std::size_t count = std::min(step, transform.rows() - first);
        transform.run(first, count, amplitude.data(), frequency.data(), row_block(phase, 0, count));
        // r counts within the block and first + r within the whole matrix. The pointers hold this
        // row's values only during the call, since the next block overwrites them.
        each_row(count, [&](std::size_t r) { body(first + r, amplitude.data() + r * n, frequency.data() + r * n); });
    }
}

std::array<ref, 3> instantaneous(const Transformer& transform) {
    ref np = numpy();
    std::array<ref, 3> out;
    for (ref& r : out) r = call(attr(np, names::empty_like), transform.modes());
    native::writable_doubles a(out[0].ptr()), f(out[1].ptr());
    const std::size_t n = transform.samples(), step = transform.block_rows();
    for (std::size_t first = 0; first < transform.rows(); first += step) {
        const std::size_t count = std::min(step, transform.rows() - first), at = first * n;
        // Each block is written at its final place, first * n values in, so no copy follows; the
        // phase gets there through the view.
        transform.run(first, count, a.data() + at, f.data() + at, row_block(out[2], first, count));
    }
    return out;
}

}  // namespace sifta::analysis
