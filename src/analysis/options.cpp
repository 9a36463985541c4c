/*
 * Reads the options of the analysis functions against the option table. options_of settles the
 * mapping first, and unknown keys only warn; option then fetches one key at a time, and choice and
 * flag build on it.
 */
#include "analysis/options.hpp"

#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "decomposition/validation.hpp"
#include "vocabulary/options.hpp"

namespace sifta::analysis {

ref options_of(const Name& function, PyObject* options) {
    if (is_none(options)) return steal(PyDict_New());
    check_mapping(options);
    warn_unknown_keys(function, steal(PyMapping_Keys(options)));
    return borrow(options);
}

ref option(const Name& function, const ref& options, const Name& key) {
    const OptionKey& row = read_row(function, key);
    ref value = read(row, options.ptr());
    // An explicit None counts as absent. The default is returned without passing through the rule.
    if (is_none(value.ptr())) return row.fallback.make();
    if (row.rule) check_value(function.text, key, value.ptr(), *row.rule);
    return value;
}

std::size_t choice(const Name& function, const ref& options, const Name& key) {
    ref value = option(function, options, key);
    const Rule& rule = *read_row(function, key).rule;
    std::size_t k = 0;
    for (const Name* text : rule.choices) {
        // Null slots are skipped but still counted, so k stays the position in rule.choices.
        if (text && PyUnicode_Compare(value.ptr(), text->object) == 0) return k;
        ++k;
    }
    raise(PyExc_SystemError, "the default of %s is none of its choices", key.text);
}

bool flag(const Name& function, const ref& options, const Name& key) { return truth(option(function, options, key)); }

}  // namespace sifta::analysis
