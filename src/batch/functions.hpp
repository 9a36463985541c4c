// The module functions of the batch, and the folder's list of them for the
// module frame.
#pragma once

#include "capi/function.hpp"

namespace sifta {

extern const Function kSiftaMany_function;
extern const Function kSiftaChunk_function;

// In the order the module binds them.
extern const FunctionList batch_functions;

}  // namespace sifta
