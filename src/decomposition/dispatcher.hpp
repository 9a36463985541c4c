// What kSifta checks of its arguments, for callers that pass them on to it.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

namespace sifta {

// kSifta's error for a method name that is none of the seven.
[[noreturn]] void invalid_method();

// The caller's options in a new dictionary, with kSifta's error for options
// that are not a mapping.
ref copy_options(PyObject* options);

}  // namespace sifta
