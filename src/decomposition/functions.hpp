// The module functions this folder defines, each defined beside its body and
// help text, and the folder's list of them for the module frame: a new
// function is its declaration here and its entry in the list.
#pragma once

#include "capi/function.hpp"
#include "native/pipeline.hpp"

namespace sifta {

extern const Function kSifta_function;
extern const Function emd_function;
extern const Function eemd_function;
extern const Function ceemd_function;
extern const Function ceemdan_function;
extern const Function iceemdan_function;
extern const Function iceemdan_func_function;
extern const Function ewt_function;
extern const Function vmd_function;

// In the order the module binds them.
inline constexpr Registered decomposition_list[] = {
    registered<kSifta_function>,        registered<emd_function>,     registered<eemd_function>,
    registered<ceemd_function>,         registered<ceemdan_function>, registered<iceemdan_function>,
    registered<iceemdan_func_function>, registered<ewt_function>,     registered<vmd_function>};
inline constexpr FunctionList decomposition_functions{decomposition_list};

// True while the module global `name` is still the module's own function of
// that name, so that running its body in place of the call is the same call.
bool own_function(PyObject* module, const Name& name);

// emd(signal, options) by the module's own body, with the reconstruction
// error where the native pipeline forms it with the rows. `signal` is one that
// kSifta checked, which emd's own check returns as it is and never refuses.
ref emd_with_error(PyObject* module, const ref& signal, PyObject* options, native::ReconstructionError& error);

}  // namespace sifta
