/*
 * Takes ensemble noise seeds from numpy's global generator and averages the stacked trials one
 * mode at a time with numpy's own sum.
 */
#include "decomposition/ensembles.hpp"

#include "capi/ops.hpp"
#include "capi/seed.hpp"
#include "decomposition/validation.hpp"
#include "vocabulary/names.hpp"

namespace sifta {

ref ensemble_seed() { return draw_seed(attr(numpy(), names::random)); }

void seed_ensemble(const ref& decomposer) {
    if (!PyObject_HasAttr(decomposer.ptr(), names::noise_seed.object)) return;
    call(attr(decomposer, names::noise_seed), ensemble_seed());
}

ref complete_mean(const ref& orders, PyObject* NE) {
    ref np = numpy();
    ref sum = attr(np, names::sum);
    const Py_ssize_t n = length(orders);
    ref rows = steal(PyList_New(0));
    for (Py_ssize_t k = 0; k < n; ++k) {
        // Axis 0 runs over the trials: if 40 of NE = 100 trials have mode k, their 40 rows are
        // summed and still divided by 100.
        ref total = call_kw(sum, {{names::axis, integer(0)}}, item(orders, k));
        check(PyList_Append(rows.ptr(), div(total, NE).ptr()));
    }
    return call(attr(np, names::array), rows);
}

}  // namespace sifta
