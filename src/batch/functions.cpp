/*
 * Puts the two batch functions, kSiftaMany first, into one constant list.
 */
#include "batch/functions.hpp"

namespace sifta {

namespace {
const Registered listed[] = {registered<kSiftaMany_function>, registered<kSiftaChunk_function>};
}  // namespace

const FunctionList batch_functions{listed};

}  // namespace sifta
