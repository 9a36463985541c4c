// The checks of a value against its rule, shared by the functions' checks
// and the native classes.
#include "vocabulary/options.hpp"

#include "capi/error.hpp"
#include "capi/message.hpp"
#include "capi/numpy.hpp"
#include "capi/ops.hpp"
#include "vocabulary/names.hpp"

#include <cmath>
#include <string>

namespace sifta {

namespace {

// The words for an option key or a parameter in the messages.
struct Label {
    std::string zh, en;
};
// Chooses between the wording for an option key and that for a parameter, in both languages at
// once so that the two lines of a message agree.
Label label_of(const Name& name, bool option) {
    return option ? Label{std::string("选项 ") + name.text, std::string("option ") + name.text}
                  : Label{std::string("参数 ") + name.text, std::string("argument ") + name.text};
}

bool is_numpy(PyObject* value, const Name& abstract) {
    return check(PyObject_IsInstance(value, attr(numpy(), abstract).ptr())) == 1;
}

// A bool, numpy's too.
bool is_flag(PyObject* value) {
    // numpy's bool is not a subclass of Python's, so it is recognised by its type name; both
    // spellings are accepted, as numpy versions differ in it.
    const std::string type = Py_TYPE(value)->tp_name;
    return PyBool_Check(value) || type == "numpy.bool" || type == "numpy.bool_";
}

}  // namespace

bool is_real_number(PyObject* value) {
    // Must come first, because bool is a subclass of int and would pass PyLong_Check.
    if (PyBool_Check(value)) return false;
    return PyFloat_Check(value) || PyLong_Check(value) || is_numpy(value, names::integer) ||
           is_numpy(value, names::floating);
}

bool is_integer(PyObject* value) {
    return !PyBool_Check(value) && (PyLong_Check(value) || is_numpy(value, names::integer));
}

// Returns quietly when the value meets the rule. Each kind has its own branch, and the code after
// a call of wrong relies on that call throwing.
void check_value(const char* function, const Name& name, PyObject* value, const Rule& rule, bool option) {
    auto wrong = [&](PyObject* type) {
        const Label l = label_of(name, option);
        raise_two_lines(type, function, l.zh + " 应为" + rule.need_zh + "，实际为 " + shown(value),
                        l.en + " must be " + rule.need_en + ", got " + shown(value));
    };
    if (rule.kind == Rule::Kind::count_or_none && value == Py_None) return;
    if (rule.kind == Rule::Kind::flag) {
        if (!is_flag(value)) wrong(PyExc_TypeError);
        return;
    }
    if (rule.kind == Rule::Kind::choice) {
        if (!PyUnicode_Check(value)) wrong(PyExc_TypeError);
        ref text = rule.any_case ? call(attr(value, names::lower)) : borrow(value);
        for (const Name* choice : rule.choices)
            if (choice && PyUnicode_Compare(text.ptr(), choice->object) == 0) return;
        wrong(PyExc_ValueError);
    }
    if (rule.kind != Rule::Kind::real) {
        if (!is_integer(value)) wrong(PyExc_TypeError);
        ref whole = steal(PyNumber_Index(value));
        ref low = integer(static_cast<long>(rule.low));
        // Compared as Python integers, so a huge value such as 10**30 cannot overflow a C long.
        if (check(PyObject_RichCompareBool(whole.ptr(), low.ptr(), Py_GE)) == 0) wrong(PyExc_ValueError);
        return;
    }
    if (!is_real_number(value)) wrong(PyExc_TypeError);
    const double v = PyFloat_AsDouble(value);
    // -1.0 is also a legitimate result, so only a pending error marks a failure. An int too large
    // for a double, such as 10**400, is reported as out of range instead of as OverflowError.
    if (v == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw_current();
        PyErr_Clear();
        wrong(PyExc_ValueError);
    }
    const bool above = rule.low_open ? v > rule.low : v >= rule.low;
    const bool below = rule.high_open ? v < rule.high : v <= rule.high;
    if (!std::isfinite(v) || !above || !below) wrong(PyExc_ValueError);
}

}  // namespace sifta
