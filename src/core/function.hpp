// What the module frame needs to know of each of its functions: the binder
// table, the parameter list that introspection shows, the help text and the
// body. Each function's record lives in the file that implements it.
#pragma once

// Addresses of the two pages that the longer help texts point to.
#define SIFTA_CODE_PAGE "https://github.com/funSifta/funSifta#quick-start"
#define SIFTA_MORE_PAGE "https://github.com/funSifta/funSifta#methods"

namespace sifta {

struct HelpLine {
    int indent;
    const char* text;
};

struct HelpText {
    const HelpLine* lines;
    std::size_t count;
};

template <std::size_t N>
constexpr HelpText help_text(const HelpLine (&lines)[N]) {
    return {lines, N};
}

constexpr HelpText no_help{nullptr, 0};

struct Function {
    Signature signature;
    const char* parameters;  // as introspection shows them, e.g. "(data, options)"
    HelpText help;
    ref (*body)(PyObject* module, const Args& args);
};

// The method table's doc string: the parameter line that the interpreter
// strips into __text_signature__, then the help text exactly as __doc__ shows
// it (a line feed, the indented lines, four trailing spaces).
std::string assemble_doc(const Function& f);

// The C entry point of a function: binding and body inside the exception boundary.
template <const Function& F>
PyObject* entry(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return boundary([&] { return F.body(module, bind(F.signature, args, nargs, kwnames)); });
}

}  // namespace sifta
