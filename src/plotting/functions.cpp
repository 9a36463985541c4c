/*
 * Puts the three plotting functions into one static table and wraps it as a FunctionList.
 */
#include "plotting/functions.hpp"

namespace sifta {

namespace {
const Registered listed[] = {registered<pSifta_function>, registered<pSiftaandFFT_function>,
                             registered<pSiftaResult_function>};
}  // namespace

const FunctionList plotting_functions{listed};

}  // namespace sifta
