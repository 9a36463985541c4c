/*
 * Renders a function's record as its doc string, signature line first and help runs after it, and
 * lets a record be called with a tuple and a dict.
 */
#include "capi/function.hpp"

namespace sifta {

namespace {

// "(x, Nstd, NR, MaxIter, SNRFlag=1)": the parameters as introspection shows them.
std::string parameter_line(const Signature& sig, DocOf of) {
    std::string line = of == DocOf::method ? "($self, /, " : "(";
    for (int i = 0; i < sig.count; ++i) {
        const Parameter& p = sig.params[i];
        if (i) line += ", ";
        line += p.name->text;
        // A required or unset parameter has no default text and appears by its name alone.
        if (const char* text = default_text(p.value)) line = line + "=" + text;
    }
    return line + ")";
}

}  // namespace

std::string assemble_doc(const Function& f, DocOf of) {
    std::string doc = std::string(f.signature.name->text) + parameter_line(f.signature, of) + "\n--\n\n";
    if (!f.help.count) return doc;
    doc += '\n';
    for (std::size_t r = 0; r < f.help.count; ++r) {
        const HelpText::Run& run = f.help.runs[r];
        // A run built from MadeLines has a count of zero, so the loop below adds nothing to it.
        if (run.made) doc += run.made();
        for (std::size_t i = 0; i < run.count; ++i) {
            doc.append(static_cast<std::size_t>(run.lines[i].indent), ' ');
            doc += run.lines[i].text;
            doc += '\n';
        }
    }
    doc += "    ";
    return doc;
}

ref call_with_tuple(const Function& f, PyObject* self, PyObject* args, PyObject* kwargs) {
    // v owns the stack and keyword names that binding reads, so it has to outlive the call.
    const VectorArgs v(args, kwargs);
    return f(self, v.stack.data(), v.nargs, v.kwnames.ptr());
}

}  // namespace sifta
