// How the analysis functions read their options: each key is a row of the
// option table (vocabulary/options.hpp) naming the functions that read it,
// read from a mapping (or None) by get, each value checked by its row's rule
// with a message naming the function, the option and the value.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "capi/names.hpp"
#include "decomposition/options_help.hpp"

#include <cstddef>
#include <string>

namespace sifta::analysis {

// options as a mapping (a new empty dict for None), with one warning for the
// keys `function` does not read.
ref options_of(const Name& function, PyObject* options);

// options.get(key) as `function` reads it (its row), checked by the row's
// rule; the row's default when absent or None.
ref option(const Name& function, const ref& options, const Name& key);

// The position of that text among its rule's choices (0: the default).
std::size_t choice(const Name& function, const ref& options, const Name& key);

// That bool (numpy's too).
bool flag(const Name& function, const ref& options, const Name& key);

// The lines of the keys described in `function`'s help, a run of that help.
template <const Name& function>
std::string described_keys() {
    return keys_described_by(function, 6);
}

}  // namespace sifta::analysis
