/*
 * Turns Python option values into the engine's enums and numeric fields. The three *_value
 * functions map strings to enums and raise ValueError for anything else; set_emd_option uses two
 * of them, and two tables of member pointers, to store one option in an EmdOptions. Noise kinds
 * are converted on their own, since they are not part of those options.
 */
#include "native/emd_values.hpp"

#include "capi/error.hpp"
#include "capi/numbers.hpp"
#include "capi/ops.hpp"
#include "vocabulary/names.hpp"

#include <algorithm>
#include <climits>

namespace sifta::native {
namespace {

struct Kind {
    const Name& name;
    engine::SplineKind kind;
};

// Searched twice by spline_kind_value, first by identity and then by equality, so a new kind needs
// only a row here.
const Kind spline_kinds[] = {
    {names::cubic, engine::SplineKind::cubic},
    {names::akima, engine::SplineKind::akima},
    {names::cubic_hermite, engine::SplineKind::cubic_hermite},
    {names::pchip, engine::SplineKind::pchip},
    {names::slinear, engine::SplineKind::slinear},
    {names::quadratic, engine::SplineKind::quadratic},
    {names::linear, engine::SplineKind::linear},
};

bool is(PyObject* value, const Name& name) { return equal(value, name.object); }

// The member pointer lets one loop in set_emd_option serve every threshold; a new one needs a row,
// not a branch.
struct Threshold {
    const Name& name;
    double engine::EmdOptions::* field;
};

const Threshold thresholds[] = {
    {names::std_thr, &engine::EmdOptions::std_thr},
    {names::svar_thr, &engine::EmdOptions::svar_thr},
    {names::energy_ratio_thr, &engine::EmdOptions::energy_ratio_thr},
    {names::total_power_thr, &engine::EmdOptions::total_power_thr},
    {names::range_thr, &engine::EmdOptions::range_thr},
};

struct Count {
    const Name& name;
    long engine::EmdOptions::* field;
};

const Count counts[] = {
    {names::FIXE, &engine::EmdOptions::FIXE},
    {names::FIXE_H, &engine::EmdOptions::FIXE_H},
    {names::MAX_ITERATION, &engine::EmdOptions::MAX_ITERATION},
};

}  // namespace

// 'Cubic' misses the identity pass, is lowered to 'cubic' and matches in the second. A value that
// is not a string skips that pass and gets the same ValueError as an unknown name.
engine::SplineKind spline_kind_value(PyObject* value) {
    for (const Kind& k : spline_kinds)
        if (value == k.name.object) return k.kind;  // its own lower case, without the call
    if (PyUnicode_Check(value)) {
        ref lower = call(attr(value, names::lower));
        for (const Kind& k : spline_kinds)
            if (equal(lower, k.name.object)) return k.kind;
    }
    raise(PyExc_ValueError, "No such interpolation method!");
}

// Unlike the spline kind, this is not lower-cased first: 'Simple' is refused.
engine::ExtremaDetection detection_value(PyObject* value) {
    if (is(value, names::simple)) return engine::ExtremaDetection::simple;
    if (is(value, names::parabol)) return engine::ExtremaDetection::parabol;
    raise(PyExc_ValueError, "Incorrect extrema detection type. Please try: 'simple' or 'parabol'.");
}

engine::NoiseKind noise_kind_value(PyObject* value) {
    if (is(value, names::normal)) return engine::NoiseKind::normal;
    if (is(value, names::uniform)) return engine::NoiseKind::uniform;
    raise(PyExc_ValueError,
          "Unsupported noise kind. Please assigned `noise_kind` to be one of these: ['normal', 'uniform']");
}

// Keys are compared by address, so `key` must be the names:: object itself; another Name with the
// same text matches nothing and leaves the options untouched without an error.
void set_emd_option(engine::EmdOptions& options, const Name& key, PyObject* value) {
    if (&key == &names::spline_kind) options.spline_kind = spline_kind_value(value);
    if (&key == &names::extrema_detection) options.extrema_detection = detection_value(value);
    // Beyond the count of extrema every nbsym mirrors the same knots, so a
    // huge one is clamped rather than wrapped.
    if (&key == &names::nbsym)
        options.nbsym = static_cast<int>(std::clamp(as_long(steal(PyNumber_Long(value))), 0L, static_cast<long>(INT_MAX)));
    // Float conversion follows Python's float(), so an integer or a numeric string such as '0.2'
    // is accepted.
    for (const Threshold& t : thresholds)
        if (&key == &t.name) options.*t.field = as_double(steal(PyNumber_Float(value)));
    // Conversion follows int(), so 10.7 is stored as 10. Unlike nbsym, where -3 becomes 0, a
    // negative count is stored as it is.
    for (const Count& c : counts)
        if (&key == &c.name) options.*c.field = as_long(steal(PyNumber_Long(value)));
}

}  // namespace sifta::native
