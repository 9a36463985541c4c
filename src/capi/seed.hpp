// The one way a seed is drawn: randint(2**32) of a numpy generator (the
// global np.random or a RandomState), so that seeding the generator repeats
// every draw.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

namespace sifta {

// random.randint(2**32): an int in [0, 2^32).
ref draw_seed(const ref& random);

}  // namespace sifta
