// The module functions this folder defines, each declared beside its body
// and help text, and the folder's list of them for the module frame.
#pragma once

#include "capi/function.hpp"

namespace sifta {

extern const Function kSifta_function;
extern const Function emd_function;
extern const Function eemd_function;
extern const Function ceemd_function;
extern const Function ceemdan_function;
extern const Function iceemdan_function;
extern const Function iceemdan_func_function;
extern const Function ewt_function;
extern const Function vmd_function;

// In the order the module binds them.
extern const FunctionList decomposition_functions;

}  // namespace sifta
