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
extern const Function kSiftaMany_function;
extern const Function kSiftaChunk_function;

// kSifta's own checks, for callers that pass its arguments on: the method
// name (ValueError when it is none of the seven), and the options as a new
// dictionary (TypeError when they are not a mapping).
void check_method(PyObject* methodSel);
ref copy_options(PyObject* options);

}  // namespace sifta
