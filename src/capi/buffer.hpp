// A read-only view of a buffer of doubles.
#pragma once

#include "capi/python.hpp"
#include "capi/error.hpp"
#include "capi/handle.hpp"

#include <cstddef>
#include <string>

namespace sifta {

// A read-only, C-contiguous view of an object's buffer of doubles, released
// with the view.
class double_buffer {
public:
    explicit double_buffer(PyObject* o) {
        check(PyObject_GetBuffer(o, &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT));
        if (view_.itemsize != sizeof(double) || !view_.format || !native_double(view_.format)) {
            PyBuffer_Release(&view_);
            raise(PyExc_TypeError, "expected a buffer of doubles");
        }
    }
    double_buffer(const double_buffer&) = delete;
    double_buffer& operator=(const double_buffer&) = delete;
    ~double_buffer() { PyBuffer_Release(&view_); }

    // "d", or "d" with a byte-order mark that names this machine's order: numpy
    // exports "=d" for arrays that came through pickling (a Dask worker's).
    static bool native_double(const std::string& format) {
        const bool little = PY_LITTLE_ENDIAN;
        return format == "d" || format == "@d" || format == "=d" || format == (little ? "<d" : ">d");
    }

    const double* data() const noexcept { return static_cast<const double*>(view_.buf); }
    std::size_t size() const noexcept { return static_cast<std::size_t>(view_.len) / sizeof(double); }

private:
    Py_buffer view_{};
};

}  // namespace sifta
