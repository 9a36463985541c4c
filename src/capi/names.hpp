// Python names, interned once at set-up so that attribute, item and keyword
// lookups compare by identity. Each layer declares the names it uses in a
// names.hpp of its own, one line per name; every Name enrols itself, so the
// set-up interns them all without a list to keep.
#pragma once

#include "capi/python.hpp"

namespace sifta {

class Name {
public:
    explicit Name(const char* text) noexcept : text(text), next_(first_) { first_ = this; }
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;

    const char* const text;
    PyObject* object = nullptr;  // interned string, held for the life of the process

    // Interns every name not yet interned; runs once per process, at the first set-up.
    static void intern_all();

private:
    Name* const next_;
    // Constant-initialised, so it is ready before any Name's constructor runs.
    static inline Name* first_ = nullptr;
};

namespace names {
// The names the object layer itself looks up.
inline Name builtins{"builtins"};
inline Name range{"range"};
// numpy itself, and its generators' draw.
inline Name numpy_module{"numpy"};
inline Name randint{"randint"};
}  // namespace names

}  // namespace sifta
