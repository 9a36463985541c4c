// What the module frame needs to know of each of its functions: the
// signature, the help text and the body. Each function's record lives in the
// file that implements it, declared once:
//
//     const Function emd_function{names::emd, {names::data, names::options}, emd, help_text(emd_help)};
//
// where `emd` takes `const Args<2>&`, so the body and the parameter list
// cannot disagree on the count.
#pragma once

#include "capi/python.hpp"

#include "capi/binder.hpp"
#include "capi/error.hpp"
#include "capi/handle.hpp"
#include "capi/names.hpp"
#include "capi/table.hpp"

#include <array>
#include <cstddef>
#include <string>

// The project's page, which the help texts and the module's doc point to.
#define SIFTA_HOME_PAGE "https://github.com/funSifta/funSifta"

namespace sifta {

struct HelpLine {
    int indent;
    const char* text;
};

// A help text as a few runs of lines, so that texts can share runs; a run
// may be lines made when the module is set up (from a table).
struct HelpText {
    struct Run {
        const HelpLine* lines;
        std::size_t count;
        std::string (*made)() = nullptr;  // whole lines, each ending in a line feed
    };
    std::array<Run, 4> runs;
    std::size_t count;
};

// The two pages that the longer help texts point to.
inline constexpr HelpLine page_links[] = {
    {4, "代码说明：" SIFTA_HOME_PAGE "#quick-start"},
    {4, "更多说明：" SIFTA_HOME_PAGE "#methods"},
};

// A run of lines that `lines` makes.
struct MadeLines {
    std::string (*lines)();
};

template <std::size_t N>
constexpr HelpText::Run help_run(const HelpLine (&lines)[N]) {
    return {lines, N};
}
constexpr HelpText::Run help_run(MadeLines made) { return {nullptr, 0, made.lines}; }

template <class... Runs>
constexpr HelpText help_text(const Runs&... runs) {
    static_assert(sizeof...(Runs) <= 4, "a help text of at most four runs");
    return {{help_run(runs)...}, sizeof...(Runs)};
}

constexpr HelpText no_help{{}, 0};

// The bound arguments of a function of N parameters, borrowed from the caller
// for the duration of the call; bodies bind them to named locals.
template <std::size_t N>
using Args = std::array<PyObject*, N>;

template <std::size_t N>
using Body = ref (*)(PyObject* module, const Args<N>& args);

class Function {
public:
    template <std::size_t N>
    Function(const Name& name, const Parameter (&params)[N], Body<N> body, HelpText help)
        : signature(make_signature(name, params)),
          help(help),
          invoke_(&invoke<N>),
          body_(reinterpret_cast<void (*)()>(body)) {}

    const Signature signature;
    const HelpText help;

    // Binds the call's arguments and runs the body.
    ref operator()(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) const {
        return invoke_(*this, module, args, nargs, kwnames);
    }

private:
    using Invoke = ref (*)(const Function&, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

    template <std::size_t N>
    static ref invoke(const Function& f, PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        Args<N> bound;
        bind(f.signature, args, nargs, kwnames, bound.data());
        return reinterpret_cast<Body<N>>(f.body_)(module, bound);
    }

    const Invoke invoke_;
    void (*const body_)();  // a Body<N>, for the N of invoke_
};

// The method table's doc string: the parameter line that the interpreter
// strips into __text_signature__, e.g. "emd(data, options)\n--\n\n", then the
// help text exactly as __doc__ shows it (a line feed, the indented lines,
// four trailing spaces).
// A method's doc names `self` first: "emd($self, /, S, T=None, max_imf=-1)".
enum class DocOf { function, method };
std::string assemble_doc(const Function& f, DocOf of = DocOf::function);

// A record called from a tuple and a dict, as tp_call receives its arguments;
// `self` is what the body takes as its first argument.
ref call_with_tuple(const Function& f, PyObject* self, PyObject* args, PyObject* kwargs);

using CEntry = PyObject* (*)(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// The C entry point of a function: binding and body inside the exception boundary.
template <const Function& F>
PyObject* entry(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return boundary([&] { return F(module, args, nargs, kwnames); });
}

// A function as its folder lists it for the module: the record and its entry point.
struct Registered {
    const Function& function;
    CEntry entry;
};

template <const Function& F>
constexpr Registered registered{F, &entry<F>};

// A folder's functions, in the order the module binds them.
using FunctionList = Table<Registered>;

}  // namespace sifta
