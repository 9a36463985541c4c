// Argument binding shared by every module function: a declarative list of
// parameters (interned names), one binder, and the interpreter's wording for
// every way a call can fail to bind.
#pragma once

#include "capi/python.hpp"

#include "capi/names.hpp"

#include <pybind11/pytypes.h>

#include <array>
#include <cstddef>
#include <vector>

namespace sifta {

constexpr std::size_t max_params = 6;

// What a parameter takes when the caller leaves it out; only trailing
// parameters have a default. `unset` binds null, for a body that makes the
// default itself.
enum class Default { required, none_object, integer_one, minus_one, false_object, unset };

// The object a default binds, borrowed and held for the life of the process,
// and its text in the signature ("None"); null for Default::required.
PyObject* default_value(Default d);
const char* default_text(Default d) noexcept;

struct Parameter {
    // Implicit, so that a parameter without a default is written as its name.
    constexpr Parameter(const Name& name, Default value = Default::required) noexcept : name(&name), value(value) {}
    constexpr Parameter() noexcept = default;

    const Name* name = nullptr;
    Default value = Default::required;
};

struct Signature {
    const Name* name = nullptr;
    std::array<Parameter, max_params> params{};
    int count = 0;     // all parameters
    int required = 0;  // the leading parameters without a default
};

template <std::size_t N>
Signature make_signature(const Name& name, const Parameter (&params)[N]) {
    static_assert(N <= max_params, "raise max_params");
    Signature sig;
    sig.name = &name;
    for (std::size_t i = 0; i < N; ++i) sig.params[i] = params[i];
    sig.count = static_cast<int>(N);
    while (sig.required < sig.count && params[sig.required].value == Default::required) ++sig.required;
    return sig;
}

// Binds a call's arguments to the signature's parameters, in order, into
// bound[0 .. count). The values are borrowed from the caller for the duration
// of the call.
void bind(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** bound);

// A tuple of positional arguments and a dict of keywords (or null), as
// tp_call and tp_init receive them, laid out as a vectorcall: the values are
// borrowed from the two.
struct VectorArgs {
    VectorArgs(PyObject* args, PyObject* kwargs);
    std::vector<PyObject*> stack;
    Py_ssize_t nargs;
    pybind11::object kwnames;  // null without keywords
};

// bind() for a tuple and a dict.
void bind(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** bound);

}  // namespace sifta
