#include "decomposition/validation.hpp"

#include "capi/buffer.hpp"
#include "capi/error.hpp"
#include "capi/message.hpp"
#include "capi/ops.hpp"
#include "engine/sums.hpp"
#include "native/arrays.hpp"
#include "vocabulary/names.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace sifta {

namespace {

[[noreturn]] void not_real_numbers(const char* function, const Name& argument, PyObject* data, const ref& array) {
    std::string got = Py_TYPE(data)->tp_name;
    if (array) got += " (dtype " + utf8(steal(PyObject_Str(attr(array, names::dtype).ptr()))) + ")";
    raise_two_lines(
        PyExc_TypeError, function,
        std::string("参数 ") + argument.text + " 应为实数组成的一维数组（列表、元组或 numpy 数组），实际为 " + got,
        std::string("argument ") + argument.text +
            " must be a 1-D array of real numbers (a list, tuple or numpy array), got " + got);
}

// The first non-finite sample, if any.
Py_ssize_t first_non_finite(const double_buffer& view) {
    if (engine::all_finite(view.data(), view.size())) return -1;
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (!std::isfinite(view.data()[i])) return static_cast<Py_ssize_t>(i);
    }
    return -1;
}

// What numpy makes of data; its refusal (a ragged list, a string that is no
// number) is reported as data that is not an array of real numbers.
template <class F>
ref converted(const char* function, const Name& argument, PyObject* data, const ref& array, F&& convert) {
    try {
        return convert();
    } catch (py_error& e) {
        if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError)) throw;
    }
    not_real_numbers(function, argument, data, array);
}

// As a 1-D array of doubles, without checking the values.
ref as_vector(const char* function, const Name& argument, PyObject* data, SignalShape shape) {
    // numpy would read None as a NaN sample.
    if (data == Py_None) not_real_numbers(function, argument, data, ref());
    if (native::doubles_ndim(data) == 1) return borrow(data);  // what the steps below would return
    ref np = numpy();
    ref array = converted(function, argument, data, ref(), [&] { return call(attr(np, names::asarray), data); });
    const std::string kind = utf8(attr(attr(array, names::dtype), names::kind));
    if (kind == "c") {
        std::string dtype = utf8(steal(PyObject_Str(attr(array, names::dtype).ptr())));
        raise_two_lines(
            PyExc_TypeError, function, std::string("参数 ") + argument.text + " 应为实数，实际为复数 (" + dtype + ")",
            std::string("argument ") + argument.text + " must hold real numbers, got complex numbers (" + dtype + ")");
    }
    if (kind != "f" && kind != "i" && kind != "u" && kind != "b" && kind != "O") {
        not_real_numbers(function, argument, data, array);
    }
    // C-contiguous and aligned doubles: an array unpickled on a Dask worker may be neither.
    ref signal = converted(function, argument, data, array, [&] { return native::require_doubles(array); });

    ref dims = attr(signal, names::shape);
    const Py_ssize_t ndim = length(dims);
    if (ndim == 1) return signal;
    if (ndim == 0) return call(attr(signal, names::reshape), integer(-1));  // a number: one sample
    auto extent = [&](Py_ssize_t i) { return PyLong_AsSsize_t(item(dims, i).ptr()); };
    const bool vector = ndim == 2 && (extent(0) == 1 || extent(1) == 1);
    if (shape == SignalShape::any || vector) return call(attr(signal, names::reshape), integer(-1));
    std::string got = utf8(steal(PyObject_Str(dims.ptr())));
    raise_two_lines(PyExc_ValueError, function,
                    std::string("参数 ") + argument.text + " 应为一维信号（行向量或列向量亦可），实际形状为 " + got,
                    std::string("argument ") + argument.text +
                        " must be a 1-D signal (a row or column vector will do), got shape " + got);
}

}  // namespace

ref checked_signal(const char* function, const Name& argument, PyObject* data, Py_ssize_t min_samples, SignalShape shape) {
    ref signal = as_vector(function, argument, data, shape);
    const double_buffer view(signal.ptr());
    const auto m = static_cast<Py_ssize_t>(view.size());
    if (m < min_samples) {
        const std::string need = std::to_string(min_samples), got = std::to_string(m);
        raise_two_lines(PyExc_ValueError, function,
                        std::string("参数 ") + argument.text + " 至少需要 " + need + " 个样本，实际为 " + got + " 个",
                        std::string("argument ") + argument.text + " needs at least " + need + " samples, got " + got);
    }
    const Py_ssize_t bad = first_non_finite(view);
    if (bad >= 0) {
        const std::string at = std::string(argument.text) + "[" + std::to_string(bad) + "]";
        const std::string value = utf8(steal(PyObject_Repr(real(view.data()[bad]).ptr())));
        raise_two_lines(PyExc_ValueError, function,
                        std::string("参数 ") + argument.text + " 的样本应为有限值，" + at + " 为 " + value,
                        std::string("argument ") + argument.text + " must hold finite samples, " + at + " is " + value);
    }
    return signal;
}

namespace {

// Sample instants come one after another: a repeated or falling instant gives
// a sampling rate of infinity or below zero.
void check_increasing(const char* function, const ref& t) {
    double_buffer view(t.ptr());
    for (std::size_t i = 1; i < view.size(); ++i) {
        if (view.data()[i] > view.data()[i - 1]) continue;
        auto at = [&](std::size_t k) {
            return "FsOrT[" + std::to_string(k) + "] = " + utf8(steal(PyObject_Repr(real(view.data()[k]).ptr())));
        };
        raise_two_lines(PyExc_ValueError, function, "参数 FsOrT 的时间应严格递增，" + at(i) + " 不大于 " + at(i - 1),
                        "argument FsOrT must be strictly increasing, " + at(i) + " is not above " + at(i - 1));
    }
}

}  // namespace

ref checked_FsOrT(const char* function, PyObject* FsOrT, Py_ssize_t samples) {
    // Texts, not strings: the common call builds none of them.
    const char* const need_zh = "应为正的有限采样频率或与 data 等长的时间向量";
    const char* const need_en = "must be a positive finite sampling frequency or a time vector as long as data";
    if (is_real_number(FsOrT)) {
        const double Fs = PyFloat_AsDouble(FsOrT);
        if (Fs == -1.0 && PyErr_Occurred()) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw_current();
            PyErr_Clear();
        } else if (std::isfinite(Fs) && Fs > 0) {
            return borrow(FsOrT);
        }
        raise_two_lines(PyExc_ValueError, function, std::string("参数 FsOrT ") + need_zh + "，实际为 " + shown(FsOrT),
                        std::string("argument FsOrT ") + need_en + ", got " + shown(FsOrT));
    }
    const bool sequence = PyObject_CheckBuffer(FsOrT) || PyList_Check(FsOrT) || PyTuple_Check(FsOrT);
    if (!sequence) {
        raise_two_lines(PyExc_TypeError, function, std::string("参数 FsOrT ") + need_zh + "，实际为 " + shown(FsOrT),
                        std::string("argument FsOrT ") + need_en + ", got " + shown(FsOrT));
    }
    ref t = checked_signal(function, names::FsOrT, FsOrT, 0);
    if (length(t) != samples) {
        const std::string got = std::to_string(length(t)), m = std::to_string(samples);
        raise_two_lines(
            PyExc_ValueError, function,
            std::string("参数 FsOrT ") + need_zh + "，实际为 " + got + " 个值的时间向量，而 data 有 " + m + " 个样本",
            std::string("argument FsOrT ") + need_en + ", got a time vector of " + got + " values for " + m + " samples");
    }
    check_increasing(function, t);
    return t;
}

namespace {

// The text of a str that UTF-8 can hold; empty for anything else.
std::string text_of(PyObject* o) {
    if (!PyUnicode_Check(o)) return {};
    const char* t = PyUnicode_AsUTF8(o);
    if (t) return t;
    PyErr_Clear();
    return {};
}

bool same_key(PyObject* key, const Name& name) {
    return key == name.object || (PyUnicode_Check(key) && PyUnicode_Compare(key, name.object) == 0);
}

// The keys as the warning lists them: "NE, Nstd".
template <class Pick>
std::string key_list(Pick&& pick) {
    std::string list;
    for (const OptionKey& row : option_keys) {
        if (pick(row)) list += (list.empty() ? "" : ", ") + std::string(row.key.text);
    }
    return list;
}

}  // namespace

namespace {

// A value the caller gave, checked and kept.
void keep_checked(const char* function, OptionValues& read, const OptionKey& row, const ref& value) {
    if (row.rule) check_value(function, row.key, value.ptr(), *row.rule);
    read.keep(row, value);
}

// The row's value in `options`, checked and kept: the row's own default, read
// for a key missing from a dict, meets its rule unchecked.
ref read_checked(const char* function, OptionValues& read, PyObject* options, const OptionKey& row) {
    bool defaulted = false;
    ref value = sifta::read(row, options, &defaulted);
    if (defaulted)
        read.keep(row, value);
    else
        keep_checked(function, read, row, value);
    return value;
}

}  // namespace

ref read_option(const char* function, OptionValues& read, PyObject* options, const Name& key) {
    return read_checked(function, read, options, read_row(read.method().name, key));
}

// An EMD option that a dict lacks is not kept: its default is the one the
// plan and PyEMD's decomposers start from, and no object is made for it.
void read_emd_options(const char* function, OptionValues& read, PyObject* options) {
    for (const OptionKey& row : option_keys) {
        if (!row.emd_option() || !row.read_by(read.method())) continue;
        if (row.read == Read::get && PyDict_CheckExact(options)) {
            PyObject* value = PyDict_GetItemWithError(options, row.key.object);
            if (value) keep_checked(function, read, row, borrow(value));
            if (!value && PyErr_Occurred()) throw_current();
        } else {
            read_checked(function, read, options, row);
        }
    }
}

ref emd_keywords(const OptionValues& read) {
    ref keywords = steal(PyDict_New());
    for (const OptionValues::Entry& e : read.entries()) {
        if (e.row->emd_option() && !equal(e.value, e.row->fallback.make()))
            check(PyDict_SetItem(keywords.ptr(), e.row->key.object, e.value.ptr()));
    }
    return keywords;
}

bool is_general_key(PyObject* key) {
    for (const OptionKey& row : option_keys) {
        if (row.general() && same_key(key, row.key)) return true;
    }
    return false;
}

bool is_mapping(PyObject* options) { return PyDict_Check(options) || PyObject_HasAttr(options, names::keys.object); }

void check_mapping(PyObject* options) {
    if (!is_mapping(options)) raise(PyExc_TypeError, "'%.200s' object is not a mapping", Py_TYPE(options)->tp_name);
}

void not_a_mapping(const char* function, PyObject* options) {
    raise_two_lines(PyExc_TypeError, function, "参数 options 应为映射（如 dict）或 None，实际为 " + shown(options),
                    "argument options must be a mapping (a dict, say) or None, got " + shown(options));
}

bool is_known_key(PyObject* key, const Method& method) {
    for (const OptionKey& row : option_keys) {
        if ((row.general() || row.read_by(method)) && same_key(key, row.key)) return true;
    }
    return false;
}

void check_function_options(const char* function, const Method& method, PyObject* options) {
    // A method read by `get` alone takes any object with `get` (and one
    // without it fails at its first read); only keys it can list are warned of.
    if (method.read == Read::get) {
        if (!PyDict_Check(options) && !PyObject_HasAttr(options, names::keys.object)) return;
    } else {
        check_mapping(options);
    }
    warn_unknown_keys(function, method, steal(PyMapping_Keys(options)));
}

namespace {

// The keys of the list `keys` that `known` does not accept.
template <class Known>
std::vector<ref> unknown_keys(const ref& keys, Known&& known) {
    std::vector<ref> unknown;
    for (Py_ssize_t i = 0, n = length(keys); i < n; ++i) {
        ref key = item(keys, i);
        if (!known(key.ptr())) unknown.push_back(key);
    }
    return unknown;
}

std::string repr_of(const ref& key) { return utf8(steal(PyObject_Repr(key.ptr()))); }

// "'a', 'b'".
std::string reprs(const std::vector<ref>& keys) {
    std::string listed;
    for (const ref& key : keys) listed += (listed.empty() ? "" : ", ") + repr_of(key);
    return listed;
}

// A part of a message in both languages.
struct Said {
    std::string zh, en;
};

// The one wording of the warning: what reads (method M, or the function
// itself), the keys it does not read, those it reads, and what follows.
void warn_not_read(const char* function, const Said& reader, const std::vector<ref>& unknown, const std::string& reads,
                   const Said& tail) {
    const std::string listed = reprs(unknown);
    warn_two_lines(
        function, reader.zh + "不读取选项 " + listed + "，已忽略；它读取的选项为 " + reads + tail.zh,
        reader.en + "does not read the option(s) " + listed + ", which are ignored; it reads " + reads + tail.en);
}

}  // namespace

bool warn_unknown_keys(const char* function, const Method& method, const ref& keys) {
    const std::vector<ref> unknown = unknown_keys(keys, [&](PyObject* key) { return is_known_key(key, method); });
    if (unknown.empty()) return false;
    std::vector<std::string> known;
    for (const OptionKey& row : option_keys) {
        if (row.general() || row.read_by(method)) known.emplace_back(row.key.text);
    }
    Said guesses;
    for (const ref& key : unknown) {
        const std::string guess = closest(text_of(key.ptr()), known);
        if (guess.empty()) continue;
        const std::string r = repr_of(key);
        guesses.zh += (guesses.zh.empty() ? "；" : "") + r + " 是否想写 '" + guess + "'？";
        guesses.en += (guesses.en.empty() ? "; " : " ") + r + ": did you mean '" + guess + "'?";
    }
    const std::string reads = key_list([&](const OptionKey& row) { return row.filled && row.read_by(method); });
    const std::string emd = key_list([&](const OptionKey& row) { return !row.filled && row.read_by(method); });
    const std::string general = key_list([](const OptionKey& row) { return row.general(); });
    const std::string name = method.name.text;
    warn_not_read(function, {"方法 " + name + " ", "method " + name + " "}, unknown, reads,
                  {(emd.empty() ? "" : "，以及 PyEMD 的 EMD 选项 " + emd) + "（另接受 " + general + "）" + guesses.zh,
                   (emd.empty() ? "" : " and PyEMD's EMD options " + emd) + " (and accepts " + general + ")" + guesses.en});
    return true;
}

void warn_unknown_keys(const Name& function, const ref& keys) {
    auto read = [&](const OptionKey& row) { return row.read_by(function); };
    const std::vector<ref> unknown = unknown_keys(keys, [&](PyObject* key) {
        for (const OptionKey& row : option_keys) {
            if (read(row) && same_key(key, row.key)) return true;
        }
        return false;
    });
    if (!unknown.empty()) warn_not_read(function.text, {}, unknown, key_list(read), {});
}

}  // namespace sifta
