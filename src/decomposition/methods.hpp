// The seven methods behind kSifta: the name a caller selects, the module
// function that decomposes by it, and every option key that function reads,
// with the default kSifta merges the caller's options over. The dispatcher
// and ICEEMDAN both read their defaults here.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "capi/names.hpp"

#include <array>
#include <cstddef>

namespace sifta {

// An option's default, made anew for every call so that no call hands out an
// object another call has seen.
class OptionValue {
public:
    static constexpr OptionValue none() { return {Kind::none, 0, 0.0}; }
    static constexpr OptionValue integer(long v) { return {Kind::integer, v, 0.0}; }
    static constexpr OptionValue real(double v) { return {Kind::real, 0, v}; }

    ref make() const;

private:
    enum class Kind { none, integer, real };
    constexpr OptionValue(Kind kind, long i, double r) : kind_(kind), integer_(i), real_(r) {}
    Kind kind_;
    long integer_;
    double real_;
};

struct Option {
    const Name& key;
    OptionValue value;
};

struct Method {
    const Name& name;       // the method name a caller passes
    const Name& function;   // the module function that decomposes by it
    const Option* options;  // the keys the function reads, in the order of the defaults
    std::size_t option_count;

    // A new dictionary of the defaults, in key order.
    ref default_options() const;
    // The default of one of the keys above.
    const OptionValue& default_of(const Name& key) const;
};

// The methods in the order their names are tested.
extern const std::array<Method, 7> methods;

// The method of that name; plain, case-sensitive string equality, so a str
// subclass is compared by its text and no object's own __eq__ is consulted.
// Null for anything else.
const Method* find_method(PyObject* methodSel);

// The table's entry for a method name of names.hpp.
const Method& method(const Name& name);

}  // namespace sifta
