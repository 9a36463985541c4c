/*
 * Draws through the generator's own randint, with the bound made from unsigned long long because
 * long may have only 32 bits.
 */
#include "capi/seed.hpp"

#include "capi/names.hpp"
#include "capi/ops.hpp"

namespace sifta {

ref draw_seed(const ref& random) {
    return call(attr(random, names::randint), steal(PyLong_FromUnsignedLongLong(1ULL << 32)));
}

}  // namespace sifta
