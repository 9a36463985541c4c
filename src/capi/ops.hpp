// The object protocol in throwing form: each call returns an owned handle or
// throws the Python exception it raised.
#pragma once

#include "capi/python.hpp"

#include "capi/error.hpp"
#include "capi/handle.hpp"
#include "capi/names.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>

namespace sifta {

inline PyObject* raw(const ref& r) noexcept { return r.ptr(); }
inline PyObject* raw(PyObject* p) noexcept { return p; }
inline PyObject* raw(const Name& n) noexcept { return n.object; }

inline ref attr(PyObject* o, const Name& name) { return steal(PyObject_GetAttr(o, name.object)); }
inline ref attr(const ref& o, const Name& name) { return attr(o.ptr(), name); }

inline ref item(PyObject* o, PyObject* key) { return steal(PyObject_GetItem(o, key)); }
inline ref item(const ref& o, const Name& key) { return item(o.ptr(), key.object); }
inline ref item(PyObject* o, const Name& key) { return item(o, key.object); }
// o[i], with Python's meaning of a negative index.
ref item(const ref& o, Py_ssize_t i);

inline void set_item(PyObject* o, PyObject* key, PyObject* value) { check(PyObject_SetItem(o, key, value)); }

inline Py_ssize_t length(PyObject* o) {
    Py_ssize_t n = PyObject_Length(o);
    if (n < 0) throw_current();
    return n;
}
inline Py_ssize_t length(const ref& o) { return length(o.ptr()); }

inline ref integer(long v) { return steal(PyLong_FromLong(v)); }
inline ref real(double v) { return steal(PyFloat_FromDouble(v)); }
inline ref text(const std::string& s) {
    return steal(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}
inline ref none() { return borrow(Py_None); }
// The text of a str object, as UTF-8.
std::string utf8(const ref& s);

template <class A, class B> ref add(const A& a, const B& b) { return steal(PyNumber_Add(raw(a), raw(b))); }
template <class A, class B> ref sub(const A& a, const B& b) { return steal(PyNumber_Subtract(raw(a), raw(b))); }
template <class A, class B> ref mul(const A& a, const B& b) { return steal(PyNumber_Multiply(raw(a), raw(b))); }
template <class A, class B> ref div(const A& a, const B& b) { return steal(PyNumber_TrueDivide(raw(a), raw(b))); }
template <class A, class B> ref power(const A& a, const B& b) { return steal(PyNumber_Power(raw(a), raw(b), Py_None)); }

// A keyword argument of a call: its interned name and its value.
struct kw {
    const Name& name;
    PyObject* value;
    template <class V> kw(const Name& n, const V& v) : name(n), value(raw(v)) {}
};

// f(*positional, **keywords) through vectorcall; keywords in the order given.
ref call(PyObject* f, std::initializer_list<PyObject*> positional, std::initializer_list<kw> keywords = {});

template <class F, class... A>
ref call(const F& f, const A&... positional) {
    return call(raw(f), {raw(positional)...});
}

template <class F, class... A>
ref call_kw(const F& f, std::initializer_list<kw> keywords, const A&... positional) {
    return call(raw(f), {raw(positional)...}, keywords);
}

// Runs the handlers of signals that arrived since the last check, so that
// Ctrl-C raises KeyboardInterrupt here. A loop whose passes may call nothing
// but C code (which never reaches the interpreter's own check) makes one per pass.
inline void check_signals() { check(PyErr_CheckSignals()); }

// Interpreter truth, equality and identity.
inline bool truth(const ref& o) { return check(PyObject_IsTrue(o.ptr())) != 0; }
template <class A, class B> bool equal(const A& a, const B& b) {
    return check(PyObject_RichCompareBool(raw(a), raw(b), Py_EQ)) != 0;
}
inline bool is_none(PyObject* o) noexcept { return o == Py_None; }

// Unpacks `seq` into exactly N values, with the interpreter's own messages
// for too many and too few.
void unpack_into(const ref& seq, ref* out, Py_ssize_t n);

template <std::size_t N>
std::array<ref, N> unpack(const ref& seq) {
    std::array<ref, N> out;
    unpack_into(seq, out.data(), static_cast<Py_ssize_t>(N));
    return out;
}

// o[::-1]: the first axis reversed.
ref reversed(const ref& o);

}  // namespace sifta
