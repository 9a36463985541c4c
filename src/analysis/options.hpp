// The options of the analysis functions: one row per key (which functions
// read it, and the texts a text-valued key takes), read from a mapping (or
// None), each value checked with a message naming the function, the option
// and the value.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "capi/names.hpp"

#include <array>
#include <cstddef>

namespace sifta::analysis {

// The functions that read the analysis options, as bits.
enum Reader : unsigned { hilbert_reader = 1, spectrum_reader = 2, figure_reader = 4 };

struct AnalysisKey {
    const Name& key;
    unsigned readers;
    // The texts the value may be, the default first; none for a key whose
    // own reader checks it.
    std::array<const char*, 3> texts;
};

// options as a mapping: a new empty dict for None.
ref options_mapping(PyObject* options);

// One UserWarning naming the keys of `options` that `reader` does not read,
// and those it reads.
void warn_unread(const char* function, const ref& options, Reader reader);

// options[key], or an empty handle when the key is absent.
ref given(const ref& options, const Name& key);

// The position among the key's texts of the text options[key] (0, the
// default, when absent); anything else is a ValueError (a TypeError for a
// value that is not text).
std::size_t choice(const char* function, const ref& options, const Name& key);

// A bool (numpy's too), `fallback` when absent.
bool flag(const char* function, const ref& options, const Name& key, bool fallback);

}  // namespace sifta::analysis
