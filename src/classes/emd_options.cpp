/*
 * Moves the decomposition options between Python attributes and the engine's struct. The
 * constructor's keywords are converted and stored as attributes, and each read builds a fresh
 * struct from their current values. The two tables of names and defaults drive the storing, the
 * list of plain attributes and the reading alike, so a row added to one reaches all three.
 */
#include "classes/emd_options.hpp"

#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "classes/instance.hpp"
#include "classes/names.hpp"
#include "native/arrays.hpp"
#include "native/emd_values.hpp"
#include "vocabulary/names.hpp"

#include <string>
#include <vector>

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

}  // namespace

void init_emd_options(PyObject* self, PyObject* spline_kind, PyObject* nbsym, PyObject* kwargs) {
    // The conversion comes before the store, so a value that float() refuses raises here and is
    // never kept.
    for (const Threshold& t : thresholds) set(self, t.name, as_float(keyword(kwargs, t.name, real(t.fallback))));
    set(self, names::nbsym, as_int(keyword(kwargs, names::nbsym, borrow(nbsym))));
    set(self, names::scale_factor, as_float(keyword(kwargs, names::scale_factor, real(1.0))));
    set(self, names::spline_kind, spline_kind);
    set(self, names::extrema_detection, keyword(kwargs, names::extrema_detection, borrow(names::simple.object)));
    set(self, names::DTYPE, keyword(kwargs, names::DTYPE, borrow(numpy_float(false))));
    for (const Count& c : counts) set(self, c.name, as_int(keyword(kwargs, c.name, integer(c.fallback))));
    // Runs after all the attributes are set, so an exception from it leaves them on the instance.
    native::detection_value(get(self, names::extrema_detection).ptr());
}

PyObject* numpy_float(bool single) {
    static process_ref float32, float64;
    // A reference, so that set fills the static itself and the next call for this width skips the
    // lookup.
    process_ref& type = single ? float32 : float64;
    if (!type) type.set(attr(sifta::numpy(), single ? names::float32 : names::float64));
    return type.get();
}

PlainAttributes& emd_attributes() {
    // The list is built once, at the first call. It holds addresses of the Name objects
    // themselves, not of the table rows that refer to them.
    static PlainAttributes kept([] {
        std::vector<const Name*> names{
            &names::nbsym, &names::scale_factor, &names::spline_kind, &names::extrema_detection,
            &names::DTYPE, &names::imfs,         &names::residue};
        for (const Threshold& t : thresholds) names.push_back(&t.name);
        for (const Count& c : counts) names.push_back(&c.name);
        return names;
    }());
    return kept;
}

engine::EmdOptions read_emd_options(PyObject* self) {
    PlainAttributes& kept = emd_attributes();
    engine::EmdOptions o;
    // The handle returned by get lives until the end of the full expression, which keeps the raw
    // pointer valid during the call. A deleted attribute raises AttributeError here.
    for (const Name* key : {&names::spline_kind, &names::extrema_detection, &names::nbsym})
        native::set_emd_option(o, *key, kept.get(self, *key).ptr());
    for (const Threshold& t : thresholds) native::set_emd_option(o, t.name, kept.get(self, t.name).ptr());
    for (const Count& c : counts) native::set_emd_option(o, c.name, kept.get(self, c.name).ptr());
    return o;
}

}  // namespace sifta::classes
