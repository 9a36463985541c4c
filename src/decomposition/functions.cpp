/*
 * Collects the folder's nine module functions in one static array and wraps it as the list, which
 * keeps the array's order.
 */
#include "decomposition/functions.hpp"

namespace sifta {

namespace {
const Registered listed[] = {
    registered<kSifta_function>,        registered<emd_function>,     registered<eemd_function>,
    registered<ceemd_function>,         registered<ceemdan_function>, registered<iceemdan_function>,
    registered<iceemdan_func_function>, registered<ewt_function>,     registered<vmd_function>,
};
}  // namespace

const FunctionList decomposition_functions{listed};

}  // namespace sifta
