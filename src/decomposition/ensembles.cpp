#include "decomposition/ensembles.hpp"

#include "capi/ops.hpp"
#include "decomposition/names.hpp"
#include "decomposition/validation.hpp"

namespace sifta {

ref ensemble_seed() {
    ref random = attr(numpy_itself(), names::random);
    return call(attr(random, names::randint), steal(PyLong_FromUnsignedLongLong(1ULL << 32)));
}

ref complete_mean(const ref& orders, PyObject* NE) {
    ref np = numpy_itself();
    ref sum = attr(np, names::sum);
    const Py_ssize_t n = length(orders);
    ref rows = steal(PyList_New(0));
    for (Py_ssize_t k = 0; k < n; ++k) {
        ref total = call_kw(sum, {{names::axis, integer(0)}}, item(orders, k));
        check(PyList_Append(rows.ptr(), div(total, NE).ptr()));
    }
    return call(attr(np, names::array_), rows);
}

}  // namespace sifta
