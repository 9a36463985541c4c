// Owning handles for Python objects. Ownership is named at every call site:
// `steal` adopts a new reference a C API call returned, `borrow` takes a
// reference of its own to an object someone else owns. Both throw the pending
// Python exception when handed NULL, so a failed call never goes unnoticed.
#pragma once

namespace sifta {

using ref = pybind11::object;

inline ref steal(PyObject* p) {
    if (!p) throw_current();
    return pybind11::reinterpret_steal<ref>(p);
}

inline ref borrow(PyObject* p) {
    if (!p) throw_current();
    return pybind11::reinterpret_borrow<ref>(p);
}

// For C API calls that report failure with a negative status.
inline int check(int status) {
    if (status < 0) throw_current();
    return status;
}

// A reference held for the life of the process. It is never released at exit:
// the interpreter may already be gone when static destructors run.
class process_ref {
public:
    PyObject* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void set(const ref& object) noexcept {
        clear();
        p_ = object.inc_ref().ptr();
    }
    void clear() noexcept { Py_CLEAR(p_); }

private:
    PyObject* p_ = nullptr;
};

}  // namespace sifta

namespace sifta {

// A read-only, C-contiguous view of an object's buffer of doubles, released
// with the view.
class double_buffer {
public:
    explicit double_buffer(PyObject* o) {
        check(PyObject_GetBuffer(o, &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT));
        if (view_.itemsize != sizeof(double) || !view_.format || std::string(view_.format) != "d") {
            PyBuffer_Release(&view_);
            raise(PyExc_TypeError, "expected a buffer of doubles");
        }
    }
    double_buffer(const double_buffer&) = delete;
    double_buffer& operator=(const double_buffer&) = delete;
    ~double_buffer() { PyBuffer_Release(&view_); }

    const double* data() const noexcept { return static_cast<const double*>(view_.buf); }
    std::size_t size() const noexcept { return static_cast<std::size_t>(view_.len) / sizeof(double); }

private:
    Py_buffer view_{};
};

}  // namespace sifta
