// The module functions of the batch, each defined beside its body and help
// text, and the folder's list of them for the module frame: a new function is
// its declaration here and its entry in the list.
#pragma once

#include "capi/function.hpp"

namespace sifta {

extern const Function kSiftaMany_function;
extern const Function kSiftaChunk_function;

// In the order the module binds them.
inline constexpr Registered batch_list[] = {registered<kSiftaMany_function>, registered<kSiftaChunk_function>};
inline constexpr FunctionList batch_functions{batch_list};

}  // namespace sifta
