#include "classes/emd_options.hpp"

#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "classes/instance.hpp"
#include "classes/names.hpp"
#include "native/arrays.hpp"
#include "vocabulary/names.hpp"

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

[[noreturn]] void unsupported(const Name& option, PyObject* value, const char* supported) {
    raise(PyExc_ValueError, "the native engine supports %s=%s only, got %R", option.text, supported, value);
}

void check_supported(PyObject* self) {
    ref spline_kind = get(self, names::spline_kind);
    if (!equal(spline_kind, names::cubic.object)) unsupported(names::spline_kind, spline_kind.ptr(), "'cubic'");
    ref detection = get(self, names::extrema_detection);
    if (!equal(detection, names::simple.object)) unsupported(names::extrema_detection, detection.ptr(), "'simple'");
}

// float64 in any spelling numpy accepts (np.float64, 'float64', float, 'd').
void check_dtype(PyObject* value) {
    ref np = native::numpy();
    ref wanted = attr(np, names::float64);
    ref given = call(attr(np, names::dtype), value);
    if (!equal(given, call(attr(np, names::dtype), wanted))) unsupported(names::DTYPE, value, "float64");
}

}  // namespace

void init_emd_options(PyObject* self, PyObject* spline_kind, PyObject* nbsym, PyObject* kwargs) {
    for (const Threshold& t : thresholds) set(self, t.name, as_float(keyword(kwargs, t.name, real(t.fallback))));
    set(self, names::nbsym, as_int(keyword(kwargs, names::nbsym, borrow(nbsym))));
    set(self, names::scale_factor, as_float(keyword(kwargs, names::scale_factor, real(1.0))));
    set(self, names::spline_kind, spline_kind);
    set(self, names::extrema_detection, keyword(kwargs, names::extrema_detection, borrow(names::simple.object)));
    ref dtype = keyword(kwargs, names::DTYPE, attr(native::numpy(), names::float64));
    check_dtype(dtype.ptr());
    set(self, names::DTYPE, dtype);
    for (const Count& c : counts) set(self, c.name, as_int(keyword(kwargs, c.name, integer(c.fallback))));
    check_supported(self);
}

engine::EmdOptions read_emd_options(PyObject* self) {
    check_supported(self);
    engine::EmdOptions o;
    o.energy_ratio_thr = to_double(get(self, names::energy_ratio_thr));
    o.std_thr = to_double(get(self, names::std_thr));
    o.svar_thr = to_double(get(self, names::svar_thr));
    o.total_power_thr = to_double(get(self, names::total_power_thr));
    o.range_thr = to_double(get(self, names::range_thr));
    o.nbsym = static_cast<int>(to_long(get(self, names::nbsym)));
    o.FIXE = to_long(get(self, names::FIXE));
    o.FIXE_H = to_long(get(self, names::FIXE_H));
    o.MAX_ITERATION = to_long(get(self, names::MAX_ITERATION));
    return o;
}

}  // namespace sifta::classes
