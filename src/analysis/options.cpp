#include "analysis/options.hpp"

#include "analysis/names.hpp"
#include "capi/error.hpp"
#include "capi/message.hpp"
#include "capi/ops.hpp"
#include "decomposition/validation.hpp"
#include "vocabulary/names.hpp"

#include <stdexcept>
#include <string>

namespace sifta::analysis {
namespace {

constexpr unsigned every = hilbert_reader | spectrum_reader | figure_reader;
constexpr unsigned spectra = spectrum_reader | figure_reader;

const AnalysisKey rows[] = {
    {names::method, every, {"hilbert", "nht", "dq"}},
    {names::negativeFrequency, every, {"keep", "nan"}},
    {names::freqBins, spectra, {}},
    {names::freqScale, spectra, {"linear", "log"}},
    {names::freqLimits, spectra, {}},
    {names::quantity, spectra, {"amplitude", "energy"}},
    {names::timeBlock, spectra, {}},
    {names::threshold, spectra, {}},
    {names::sparse, spectrum_reader, {}},
    {names::withTrend, figure_reader, {}},
};

const AnalysisKey& row_of(const Name& key) {
    for (const AnalysisKey& row : rows) {
        if (&row.key == &key) return row;
    }
    throw std::logic_error(std::string("no row for the analysis option ") + key.text);
}

}  // namespace

ref options_mapping(PyObject* options) {
    if (is_none(options)) return steal(PyDict_New());
    check_mapping(options);
    return borrow(options);
}

namespace {

bool is_key(PyObject* key, const Name& name) {
    return key == name.object || (PyUnicode_Check(key) && PyUnicode_Compare(key, name.object) == 0);
}

std::string listed(Reader reader) {
    std::string out;
    for (const AnalysisKey& row : rows) {
        if (row.readers & reader) out += (out.empty() ? "" : ", ") + std::string(row.key.text);
    }
    return out;
}

}  // namespace

void warn_unread(const char* function, const ref& options, Reader reader) {
    ref keys = steal(PyMapping_Keys(options.ptr()));
    std::string unread;
    for (Py_ssize_t i = 0, n = length(keys); i < n; ++i) {
        ref key = item(keys, i);
        bool known = false;
        for (const AnalysisKey& row : rows) known = known || ((row.readers & reader) && is_key(key.ptr(), row.key));
        if (!known) unread += (unread.empty() ? "" : ", ") + utf8(steal(PyObject_Repr(key.ptr())));
    }
    if (unread.empty()) return;
    const std::string reads = listed(reader);
    warn_two_lines(function, "不读取选项 " + unread + "，已忽略；它读取的选项为 " + reads,
                   "does not read the option(s) " + unread + ", which are ignored; it reads " + reads);
}

ref given(const ref& options, const Name& key) {
    ref value = call(attr(options, names::get), key, none());
    return is_none(value.ptr()) ? ref() : value;
}

std::size_t choice(const char* function, const ref& options, const Name& key) {
    ref value = given(options, key);
    if (!value) return 0;
    std::string zh, en;
    std::size_t k = 0;
    for (const char* v : row_of(key).texts) {
        if (!v) break;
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
