// The methods behind kSifta: the name a caller selects, the module function
// that decomposes by it, how that function reads its options, and the
// engine's sifting that can serve it. The option keys each function reads are
// the rows of the option table (options.hpp) that name the method.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "capi/names.hpp"
#include "capi/table.hpp"
#include "vocabulary/sifting.hpp"

#include <cstddef>

namespace sifta {

// How a method function reads a key of its options: `options[key]` (KeyError
// when absent) or `options.get(key, fallback)`. The keys engine and workers
// are read the same way as the method's own.
enum class Read { item, get };

struct Method {
    const Name& name;      // the method name a caller passes
    const Name& function;  // the module function that decomposes by it
    Read read;             // how that function reads engine and workers
    Sifting sifting;       // Sifting::none: the packages only
    const Name* also;      // a further collaborator whose rebinding leaves the engine

    // A new dictionary of kSifta's defaults for the method, in key order.
    ref default_options() const;
};

// The table, in the order method names are tested.
extern const Table<Method> methods;

// The method of that name; plain, case-sensitive string equality, so a str
// subclass is compared by its text and no object's own __eq__ is consulted.
// Null for anything else.
const Method* find_method(PyObject* methodSel);

// The table's entry for a method name of names.hpp.
const Method& method(const Name& name);

}  // namespace sifta
