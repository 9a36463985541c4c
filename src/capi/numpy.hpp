// numpy itself, for the module's own work (the checks, the arrays the engine
// reads and makes): not the module attribute `np`, which a caller may rebind
// and which the decompositions look up at every use.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

namespace sifta {

// The imported numpy module; imported on first use.
ref numpy();

}  // namespace sifta
