// The module functions this folder defines, each declared beside its body
// and help text, and the folder's list of them for the module frame.
#pragma once

#include "capi/function.hpp"

namespace sifta {

extern const Function kHilbert_function;
extern const Function kHHT_function;
extern const Function kModeStats_function;
extern const Function pHilbert_function;

// In the order the module binds them.
extern const FunctionList analysis_functions;

}  // namespace sifta
