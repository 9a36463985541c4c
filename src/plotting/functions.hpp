// The module functions this folder defines, each declared beside its body
// and help text, and the folder's list of them for the module frame.
#pragma once

#include "capi/function.hpp"

namespace sifta {

extern const Function pSifta_function;
extern const Function pSiftaandFFT_function;
extern const Function pSiftaResult_function;

// In the order the module binds them.
extern const FunctionList plotting_functions;

}  // namespace sifta
