/*
 * Holds the longer operations of the object protocol: calls by vectorcall, unpacking and indexing.
 * Each takes C API results into owning handles at once, so an exception thrown midway releases
 * what was already acquired.
 */
#include "capi/ops.hpp"

namespace sifta {

std::string utf8(const ref& s) {
    Py_ssize_t size = 0;
    const char* p = PyUnicode_AsUTF8AndSize(s.ptr(), &size);
    if (!p) throw_current();
    return std::string(p, static_cast<std::size_t>(size));
}

ref item(const ref& o, Py_ssize_t i) {
    ref index = steal(PyLong_FromSsize_t(i));
    return item(o.ptr(), index.ptr());
}

ref call(PyObject* f, std::initializer_list<PyObject*> positional, std::initializer_list<kw> keywords) {
    constexpr std::size_t max_args = 8;
    // Slot 0 stays free so that the callee may use PY_VECTORCALL_ARGUMENTS_OFFSET.
    std::array<PyObject*, max_args + 1> stack{};
    // Tested before the loops below, which write into the fixed array without a bound of their
    // own.
    if (positional.size() + keywords.size() > max_args) {
        raise(PyExc_SystemError, "too many arguments for an internal call");
    }
    std::size_t n = 0;
    for (PyObject* a : positional) stack[1 + n++] = a;
    ref kwnames;
    if (keywords.size()) {
        kwnames = steal(PyTuple_New(static_cast<Py_ssize_t>(keywords.size())));
        Py_ssize_t k = 0;
        for (const kw& a : keywords) {
            // PyTuple_SET_ITEM takes over a reference, so the name gets an extra one and keeps its
            // own.
            PyTuple_SET_ITEM(kwnames.ptr(), k++, borrow(a.name.object).release().ptr());
            // Keyword values follow the positional ones in the order of kwnames. The count passed
            // below covers the positional ones only: f(a, k=b) fills slots 1 and 2 but passes 1.
            stack[1 + n++] = a.value;
        }
    }
    return steal(
        PyObject_Vectorcall(f, stack.data() + 1, positional.size() | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames.ptr()));
}

void unpack_into(const ref& seq, ref* out, Py_ssize_t n) {
    PyObject* s = seq.ptr();
    // Exact types only, since a subclass may define its own iteration, which reading the items
    // directly would bypass.
    if (PyTuple_CheckExact(s) || PyList_CheckExact(s)) {
        Py_ssize_t size = PySequence_Fast_GET_SIZE(s);
        if (size > n) raise(PyExc_ValueError, "too many values to unpack (expected %zd)", n);
        if (size < n) raise(PyExc_ValueError, "need more than %zd value%.1s to unpack", size, size == 1 ? "" : "s");
        PyObject** items = PySequence_Fast_ITEMS(s);
        for (Py_ssize_t i = 0; i < n; ++i) out[i] = borrow(items[i]);
        return;
    }
    ref it = steal(PyObject_GetIter(s));
    // On a failure at item i, the earlier slots of out have already been replaced.
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* next = PyIter_Next(it.ptr());
        if (!next) {
            if (PyErr_Occurred()) throw_current();
            raise(PyExc_ValueError, "need more than %zd value%.1s to unpack", i, i == 1 ? "" : "s");
        }
        out[i] = steal(next);
    }
    // One step past the last value tells an exact fit from a longer iterable; NULL without a
    // pending error means it ended.
    PyObject* extra = PyIter_Next(it.ptr());
    if (extra) {
        // The temporary handle drops the surplus item before the error is raised.
        steal(extra);
        raise(PyExc_ValueError, "too many values to unpack (expected %zd)", n);
    }
    if (PyErr_Occurred()) throw_current();
}

ref reversed(const ref& o) {
    ref step = integer(-1);
    ref slice = steal(PySlice_New(nullptr, nullptr, step.ptr()));
    return item(o.ptr(), slice.ptr());
}

}  // namespace sifta
