#include "capi/message.hpp"

#include "capi/error.hpp"
#include "capi/handle.hpp"
#include "capi/ops.hpp"

namespace sifta {

namespace {
constexpr std::size_t longest_repr = 60;
}  // namespace

std::string shown(PyObject* value) {
    ref r = steal(PyObject_Repr(value));
    // Cut by characters, not bytes, so that no UTF-8 sequence is split.
    if (length(r) > static_cast<Py_ssize_t>(longest_repr)) {
        r = add(steal(PyUnicode_Substring(r.ptr(), 0, longest_repr - 3)), text("..."));
    }
    return utf8(r) + " (" + Py_TYPE(value)->tp_name + ")";
}

std::string two_lines(const char* function, const std::string& zh, const std::string& en) {
    return std::string(function) + ": " + zh + "\n" + function + ": " + en;
}

void raise_two_lines(PyObject* type, const char* function, const std::string& zh, const std::string& en) {
    PyErr_SetObject(type, text(two_lines(function, zh, en)).ptr());
    throw_current();
}

void warn_two_lines(const char* function, const std::string& zh, const std::string& en) {
    check(PyErr_WarnEx(PyExc_UserWarning, two_lines(function, zh, en).c_str(), 1));
}

}  // namespace sifta
