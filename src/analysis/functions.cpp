/*
 * Collects the analysis functions in a file-local array, from which the exported FunctionList is
 * built.
 */
#include "analysis/functions.hpp"

namespace sifta {

namespace {
const Registered listed[] = {registered<kHilbert_function>, registered<kHHT_function>, registered<kModeStats_function>,
                             registered<pHilbert_function>};
}  // namespace

const FunctionList analysis_functions{listed};

}  // namespace sifta
