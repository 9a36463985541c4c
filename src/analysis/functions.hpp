// The module functions this folder defines, each defined beside its body and
// help text, and the folder's list of them for the module frame: a new
// function is its declaration here and its entry in the list.
#pragma once

#include "capi/function.hpp"

namespace sifta {

extern const Function kHilbert_function;
extern const Function kHHT_function;
extern const Function kModeStats_function;
extern const Function pHilbert_function;

// In the order the module binds them.
inline constexpr Registered analysis_list[] = {registered<kHilbert_function>, registered<kHHT_function>,
                                               registered<kModeStats_function>, registered<pHilbert_function>};
inline constexpr FunctionList analysis_functions{analysis_list};

}  // namespace sifta
