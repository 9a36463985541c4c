// The module functions this folder defines, each defined beside its body and
// help text, and the folder's list of them for the module frame: a new
// function is its declaration here and its entry in the list.
#pragma once

#include "capi/function.hpp"

namespace sifta {

extern const Function pSifta_function;
extern const Function pSiftaandFFT_function;
extern const Function pSiftaResult_function;

// In the order the module binds them.
inline constexpr Registered plotting_list[] = {registered<pSifta_function>, registered<pSiftaandFFT_function>,
                                               registered<pSiftaResult_function>};
inline constexpr FunctionList plotting_functions{plotting_list};

}  // namespace sifta
