// Argument binding shared by every module function: a declarative table of
// parameters (interned names), one binder, and the interpreter's wording for
// every way a call can fail to bind.
#pragma once

namespace sifta {

constexpr std::size_t max_params = 6;

// The default of a function's optional last parameter, if it has one.
enum class Default { none_object, integer_one };

struct Signature {
    const char* name;
    std::array<const Name*, max_params> params;
    int count;     // all parameters
    int required;  // parameters without a default; the rest is the last one
    Default optional = Default::none_object;
};

// The bound values, borrowed from the caller for the duration of the call.
using Args = std::array<PyObject*, max_params>;

Args bind(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace sifta
