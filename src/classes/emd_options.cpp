#include "classes/emd_options.hpp"

#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "classes/instance.hpp"
#include "classes/names.hpp"
#include "native/arrays.hpp"
#include "vocabulary/names.hpp"

#include <algorithm>
#include <climits>
#include <string>

namespace sifta::classes {
namespace {

struct Threshold {
    const Name& name;
    double fallback;
};

const Threshold thresholds[] = {
    {names::energy_ratio_thr, 0.2},  {names::std_thr, 0.2},     {names::svar_thr, 0.001},
    {names::total_power_thr, 0.005}, {names::range_thr, 0.001},
};

struct Count {
    const Name& name;
    long fallback;
};

const Count counts[] = {{names::FIXE, 0}, {names::FIXE_H, 0}, {names::MAX_ITERATION, 1000}};

// PyEMD's spline kinds, named as its spline_kind (compared lower-cased).
struct Kind {
    const Name& name;
    engine::SplineKind kind;
};

const Kind spline_kinds[] = {
    {names::cubic, engine::SplineKind::cubic},
    {names::akima, engine::SplineKind::akima},
    {names::cubic_hermite, engine::SplineKind::cubic_hermite},
    {names::pchip, engine::SplineKind::pchip},
    {names::slinear, engine::SplineKind::slinear},
    {names::quadratic, engine::SplineKind::quadratic},
    {names::linear, engine::SplineKind::linear},
};

engine::SplineKind spline_kind_of(PyObject* self) {
    ref kind = get(self, names::spline_kind);
    if (PyUnicode_Check(kind.ptr())) {
        ref lower = call(attr(kind, names::lower));
        for (const Kind& k : spline_kinds)
            if (equal(lower, k.name.object)) return k.kind;
    }
    raise(PyExc_ValueError, "No such interpolation method!");
}

engine::ExtremaDetection detection_of(PyObject* self) {
    ref detection = get(self, names::extrema_detection);
    if (equal(detection, names::simple.object)) return engine::ExtremaDetection::simple;
    if (equal(detection, names::parabol.object)) return engine::ExtremaDetection::parabol;
    raise(PyExc_ValueError, "Incorrect extrema detection type. Please try: 'simple' or 'parabol'.");
}

}  // namespace

void init_emd_options(PyObject* self, PyObject* spline_kind, PyObject* nbsym, PyObject* kwargs) {
    for (const Threshold& t : thresholds) set(self, t.name, as_float(keyword(kwargs, t.name, real(t.fallback))));
    set(self, names::nbsym, as_int(keyword(kwargs, names::nbsym, borrow(nbsym))));
    set(self, names::scale_factor, as_float(keyword(kwargs, names::scale_factor, real(1.0))));
    set(self, names::spline_kind, spline_kind);
    set(self, names::extrema_detection, keyword(kwargs, names::extrema_detection, borrow(names::simple.object)));
    set(self, names::DTYPE, keyword(kwargs, names::DTYPE, attr(native::numpy(), names::float64)));
    for (const Count& c : counts) set(self, c.name, as_int(keyword(kwargs, c.name, integer(c.fallback))));
    detection_of(self);
}

engine::EmdOptions read_emd_options(PyObject* self) {
    engine::EmdOptions o;
    o.spline_kind = spline_kind_of(self);
    o.extrema_detection = detection_of(self);
    o.energy_ratio_thr = to_double(get(self, names::energy_ratio_thr));
    o.std_thr = to_double(get(self, names::std_thr));
    o.svar_thr = to_double(get(self, names::svar_thr));
    o.total_power_thr = to_double(get(self, names::total_power_thr));
    o.range_thr = to_double(get(self, names::range_thr));
    // Beyond the count of extrema every nbsym mirrors the same knots, so a
    // huge one is clamped rather than wrapped.
    o.nbsym = static_cast<int>(std::clamp(to_long(get(self, names::nbsym)), 0L, static_cast<long>(INT_MAX)));
    o.FIXE = to_long(get(self, names::FIXE));
    o.FIXE_H = to_long(get(self, names::FIXE_H));
    o.MAX_ITERATION = to_long(get(self, names::MAX_ITERATION));
    return o;
}

}  // namespace sifta::classes
