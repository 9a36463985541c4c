/*
 * Matches a call's positional and keyword arguments to a signature and fills an array of borrowed
 * pointers, or throws a TypeError. Positional values are copied first; each remaining parameter
 * then looks for a keyword or takes its default, and a last pass runs only when a keyword is left
 * over, to say why. A tuple and a dict are first laid out as a vectorcall and then take the same
 * path, so both call styles fail alike.
 */
#include "capi/binder.hpp"

#include "capi/error.hpp"
#include "capi/handle.hpp"

namespace sifta {

namespace {

// With 2 required of 4 parameters, 5 arguments give "at most 4" and 1 gives "at least 2"; a
// signature without defaults says "exactly" either way.
[[noreturn]] void arity_error(const Signature& sig, Py_ssize_t given, bool too_many) {
    const char* name = sig.name->text;
    const bool fixed = sig.required == sig.count;
    const char* bound = fixed ? "exactly" : too_many ? "at most" : "at least";
    Py_ssize_t expected = (fixed || too_many) ? sig.count : sig.required;
    raise(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", name, bound, expected,
          expected == 1 ? "" : "s", given);
}

// Index of the keyword named `name`, or -1. Interned names match by identity,
// the rest by string equality.
Py_ssize_t find_keyword(PyObject* kwnames, PyObject* name) {
    Py_ssize_t n = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < n; ++k) {
        if (PyTuple_GET_ITEM(kwnames, k) == name) return k;
    }
    for (Py_ssize_t k = 0; k < n; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        // PyUnicode_Compare sets an error for a key that is not a string, so such a key is passed
        // over here and reported by bind.
        if (PyUnicode_Check(key) && PyUnicode_Compare(key, name) == 0) return k;
    }
    return -1;
}

}  // namespace

// Adding a default is one case in each of these two.
PyObject* default_value(Default d) {
    // Cached small ints.
    static PyObject* const one = PyLong_FromLong(1);
    static PyObject* const minus_one = PyLong_FromLong(-1);
    switch (d) {
        case Default::none_object:
            return Py_None;
        case Default::integer_one:
            return one;
        case Default::minus_one:
            return minus_one;
        case Default::false_object:
            return Py_False;
        case Default::required:
        case Default::unset:
            break;
    }
    // bind stores this null for an unset parameter, whose body has to test for it; for a required
    // one bind raises before asking.
    return nullptr;
}

const char* default_text(Default d) noexcept {
    switch (d) {
        case Default::none_object:
            return "None";
        case Default::integer_one:
            return "1";
        case Default::minus_one:
            return "-1";
        case Default::false_object:
            return "False";
        case Default::required:
        case Default::unset:
            break;
    }
    return nullptr;
}

// args holds the positional values, then the keyword values in the order of kwnames; bound needs
// room for sig.count pointers.
void bind(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** bound) {
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    if (nargs > sig.count) arity_error(sig, nargs, true);
    if (nkw == 0 && nargs < sig.required) arity_error(sig, nargs, false);

    for (Py_ssize_t i = 0; i < nargs; ++i) bound[i] = args[i];

    // Keyword indices taken by parameters, at most one per parameter.
    std::array<Py_ssize_t, max_params> taken{};
    std::size_t ntaken = 0;
    auto is_taken = [&](Py_ssize_t k) {
        for (std::size_t j = 0; j < ntaken; ++j) {
            if (taken[j] == k) return true;
        }
        return false;
    };
    // Starting at nargs leaves a keyword that names an already filled parameter untaken, which the
    // last pass reports as multiple values.
    for (int i = static_cast<int>(nargs); i < sig.count; ++i) {
        Py_ssize_t k = nkw ? find_keyword(kwnames, sig.params[i].name->object) : -1;
        if (k >= 0) {
            bound[i] = args[nargs + k];
            taken[ntaken++] = k;
        } else if (sig.params[i].value == Default::required) {
            arity_error(sig, i, false);
        } else {
            bound[i] = default_value(sig.params[i].value);
        }
    }
    // As parameter names differ, each match took another keyword, so equal counts mean that none
    // is left over.
    if (static_cast<Py_ssize_t>(ntaken) == nkw) return;

    for (Py_ssize_t k = 0; k < nkw; ++k) {
        if (is_taken(k)) continue;
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        if (!PyUnicode_Check(key)) raise(PyExc_TypeError, "%.200s() keywords must be strings", sig.name->text);
        for (Py_ssize_t i = 0; i < nargs; ++i) {
            if (PyUnicode_Compare(key, sig.params[i].name->object) == 0) {
                raise(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", sig.name->text, key);
            }
        }
        raise(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", sig.name->text, key);
    }
}

VectorArgs::VectorArgs(PyObject* args, PyObject* kwargs) : nargs(PyTuple_GET_SIZE(args)) {
    const Py_ssize_t nkw = kwargs ? PyDict_GET_SIZE(kwargs) : 0;
    stack.resize(static_cast<std::size_t>(nargs + nkw));
    for (Py_ssize_t i = 0; i < nargs; ++i) stack[i] = PyTuple_GET_ITEM(args, i);
    if (!nkw) return;
    kwnames = steal(PyTuple_New(nkw));
    PyObject *key, *value;
    // pos is the dict's own cursor and may skip numbers, so k counts the keywords separately.
    for (Py_ssize_t pos = 0, k = 0; PyDict_Next(kwargs, &pos, &key, &value); ++k) {
        stack[nargs + k] = value;
        // The tuple takes over a reference to each name, hence the new one; the values in stack
        // stay borrowed.
        PyTuple_SET_ITEM(kwnames.ptr(), k, Py_NewRef(key));
    }
}

void bind(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** bound) {
    // bound receives pointers to objects that args and kwargs hold, so they remain valid after v
    // is gone.
    const VectorArgs v(args, kwargs);
    bind(sig, v.stack.data(), v.nargs, v.kwnames.ptr(), bound);
}

}  // namespace sifta
