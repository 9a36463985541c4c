#include "analysis/options.hpp"

#include "capi/error.hpp"
#include "capi/message.hpp"
#include "capi/ops.hpp"
#include "decomposition/validation.hpp"
#include "vocabulary/names.hpp"

#include <string>

namespace sifta::analysis {

ref options_mapping(PyObject* options) {
    if (is_none(options)) return steal(PyDict_New());
    check_mapping(options);
    return borrow(options);
}

namespace {

bool is_key(PyObject* key, const Name& name) {
    return key == name.object || (PyUnicode_Check(key) && PyUnicode_Compare(key, name.object) == 0);
}

std::string listed(const std::vector<const Name*>& names) {
    std::string out;
    for (const Name* n : names) out += (out.empty() ? "" : ", ") + std::string(n->text);
    return out;
}

}  // namespace

void warn_unread(const char* function, const ref& options, const std::vector<const Name*>& reads) {
    ref keys = steal(PyMapping_Keys(options.ptr()));
    std::string unread;
    for (Py_ssize_t i = 0, n = length(keys); i < n; ++i) {
        ref key = item(keys, i);
        bool known = false;
        for (const Name* r : reads) known = known || is_key(key.ptr(), *r);
        if (!known) unread += (unread.empty() ? "" : ", ") + utf8(steal(PyObject_Repr(key.ptr())));
    }
    if (unread.empty()) return;
    const std::string f = function, reads_text = listed(reads);
    const std::string message = f + ": 不读取选项 " + unread + "，已忽略；它读取的选项为 " + reads_text + "\n" + f +
                                ": does not read the option(s) " + unread + ", which are ignored; it reads " + reads_text;
    check(PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1));
}

ref given(const ref& options, const Name& key) {
    ref value = call(attr(options, names::get), key, none());
    return is_none(value.ptr()) ? ref() : value;
}

std::size_t choice(const char* function, const ref& options, const Name& key, std::initializer_list<const char*> values) {
    ref value = given(options, key);
    if (!value) return 0;
    std::string zh, en;
    std::size_t k = 0;
    for (const char* v : values) {
        if (PyUnicode_Check(value.ptr()) && utf8(value) == v) return k;
        const std::string quoted = std::string("'") + v + "'";
        zh += (k ? "、" : "") + quoted;
        en += (k ? ", " : "") + quoted;
        ++k;
    }
    raise_two_lines(PyUnicode_Check(value.ptr()) ? PyExc_ValueError : PyExc_TypeError, function,
                    std::string("选项 ") + key.text + " 应为 " + zh + " 之一，实际为 " + shown(value.ptr()),
                    std::string("option ") + key.text + " must be one of " + en + ", got " + shown(value.ptr()));
}

bool flag(const char* function, const ref& options, const Name& key, bool fallback) {
    ref value = given(options, key);
    if (!value) return fallback;
    const std::string type = Py_TYPE(value.ptr())->tp_name;
    if (!PyBool_Check(value.ptr()) && type != "numpy.bool" && type != "numpy.bool_") {
        raise_two_lines(PyExc_TypeError, function,
                        std::string("选项 ") + key.text + " 应为 True 或 False，实际为 " + shown(value.ptr()),
                        std::string("option ") + key.text + " must be True or False, got " + shown(value.ptr()));
    }
    return truth(value);
}

}  // namespace sifta::analysis
