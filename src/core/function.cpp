/*
 * Builds a doc string whose first line and "--" marker follow the form CPython parses as a
 * signature; without help lines, nothing follows.
 */
#include "core/common.hpp"

namespace sifta {

std::string assemble_doc(const Function& f) {
    std::string doc = std::string(f.signature.name) + f.parameters + "\n--\n\n";
    if (!f.help.lines) return doc;
    doc += '\n';
    for (std::size_t i = 0; i < f.help.count; ++i) {
        doc.append(static_cast<std::size_t>(f.help.lines[i].indent), ' ');
        doc += f.help.lines[i].text;
        doc += '\n';
    }
    doc += "    ";
    return doc;
}

}  // namespace sifta
