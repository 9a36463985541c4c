// The names the bridge to the engine and the native classes use.
#pragma once

#include "capi/names.hpp"

namespace sifta::names {

// Option keys that choose the engine, and their values.
inline Name engine{"engine"};
inline Name workers{"workers"};
inline Name native{"native"};
inline Name pyemd{"pyemd"};

// numpy, as the bridge reads arrays and makes them.
inline Name numpy_module{"numpy"};
inline Name asarray{"asarray"};
inline Name empty{"empty"};
inline Name ndim{"ndim"};
inline Name require{"require"};
inline Name requirements{"requirements"};
inline Name CA{"CA"};

}  // namespace sifta::names
