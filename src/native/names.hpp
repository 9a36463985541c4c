// The names the bridge to the engine and the native classes use.
#pragma once

#include "capi/names.hpp"
#include "decomposition/names.hpp"

namespace sifta::names {

// The values of the option `engine` (the keys engine and workers are known
// to every method: they are in decomposition/names.hpp, as are numpy_module,
// asarray, require, requirements and CA).
inline Name native{"native"};
inline Name pyemd{"pyemd"};

// numpy, as the bridge reads arrays and makes them.
inline Name empty{"empty"};
inline Name ndim{"ndim"};

}  // namespace sifta::names
