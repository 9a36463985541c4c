// The decomposition functions of the module, each defined beside its help text.
#pragma once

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

}  // namespace sifta
