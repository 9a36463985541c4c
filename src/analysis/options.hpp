// The options of the analysis functions: read from a mapping (or None),
// each value checked with a message naming the function, the option and the
// value.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "capi/names.hpp"

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace sifta::analysis {

// options as a mapping: a new empty dict for None.
ref options_mapping(PyObject* options);

// One UserWarning naming the keys of `options` that are not in `reads`.
void warn_unread(const char* function, const ref& options, const std::vector<const Name*>& reads);

// options[key], or an empty handle when the key is absent.
ref given(const ref& options, const Name& key);

// The position in `values` of the text options[key] (0 when absent);
// anything else is a ValueError (a TypeError for a value that is not text).
std::size_t choice(const char* function, const ref& options, const Name& key, std::initializer_list<const char*> values);

// A bool (numpy's too), `fallback` when absent.
bool flag(const char* function, const ref& options, const Name& key, bool fallback);

}  // namespace sifta::analysis
