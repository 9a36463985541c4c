// kSifta: one entry point for all seven methods.
#include "decomposition/dispatcher.hpp"
#include "capi/buffer.hpp"
#include "capi/error.hpp"
#include "capi/function.hpp"
#include "capi/lookup.hpp"
#include "capi/message.hpp"
#include "capi/ops.hpp"
#include "decomposition/functions.hpp"
#include "decomposition/options_help.hpp"
#include "decomposition/units.hpp"
#include "decomposition/validation.hpp"
#include "engine/sums.hpp"
#include "native/arrays.hpp"
#include "native/choice.hpp"
#include "vocabulary/methods.hpp"
#include "vocabulary/names.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace sifta {
namespace {

// PyDict_Update reports an object without `keys` by the AttributeError of
// that lookup; the caller is told instead that its options are not a mapping.
// Anything a real mapping raises while it is read passes unchanged.
[[noreturn]] void update_failed(const char* function, PyObject* options) {
    py_error error = py_error::fetch();
    if (error.matches(PyExc_AttributeError) && !PyObject_HasAttr(options, names::keys.object)) {
        not_a_mapping(function, options);
    }
    throw std::move(error);
}

void update_options(const char* function, const ref& into, PyObject* options) {
    if (PyDict_Update(into.ptr(), options) < 0) update_failed(function, options);
}

// The caller's options over the method's defaults, in a new dictionary; the
// table's own entry when there are none, since this call built it.
ref effective_options(const ref& defaults, PyObject* options) {
    if (is_none(options)) return defaults;
    ref merged = steal(PyDict_Copy(defaults.ptr()));
    update_options("kSifta", merged, options);
    return merged;
}

ref clock(PyObject* module) { return call(attr(global(module, names::time), names::time)); }

const Method& selected(const char* function, PyObject* methodSel) {
    const Method* method = find_method(methodSel);
    if (!method) invalid_method(function, methodSel);
    return *method;
}

// ICEEMDAN flattens an input of any shape and takes a single sample; every
// other method wants a vector.
bool is_iceemdan(const Method& method) { return &method.name == &names::m_ICEEMDAN; }

// The option that decides how much of the signal a method's result keeps: the
// mode count for VMD and EWT (bands outside the modes are lost), the trial
// count for the ensembles (their mean keeps the mean of the added noise).
const Name& energy_option(const Method& method) {
    if (&method.name == &names::m_VMD) return names::K;
    if (&method.name == &names::m_EMD || &method.name == &names::m_EWT) return names::MaxNumIMFs;
    return names::NE;
}

// The sum of squares of values times 2^-exponent: at the signal's own
// exponent no square overflows or vanishes, whatever its amplitude.
ref as_doubles(const ref& values) {
    if (native::doubles_ndim(values.ptr()) >= 0) return values;
    return call_kw(attr(numpy(), names::ascontiguousarray),
                   {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}}, values);
}

double energy(const ref& values, int exponent) {
    ref doubles = as_doubles(values);
    double_buffer view(doubles.ptr());
    const engine::PowerOfTwo down(-exponent);
    double sum = 0.0;
    for (std::size_t i = 0; i < view.size(); ++i) {
        const double v = down(view.data()[i]);
        sum += v * v;
    }
    return sum;
}

std::string percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
    return text;
}

// The option's value as kSifta hands it on, read before the method function,
// which may change its dictionary.
ref energy_setting(const Method& method, const ref& options) {
    PyObject* value = PyDict_GetItemWithError(options.ptr(), energy_option(method).object);
    if (!value && PyErr_Occurred()) throw_current();
    return value ? borrow(value) : none();
}

// False when the largest values alone show that the error holds at most
// `lost_energy_warning` of the energy, without the two sums: the signal's
// sum of squares is at least its largest square, and the error's n squares,
// each at most the largest, add up to less than twice n times it (rounding
// grows a sum of n terms by less than (1 + 2^-53)^n).
bool may_be_lossy(double largest, std::size_t n, double error_largest, int exponent) {
    const engine::PowerOfTwo down(-exponent);
    const double peak = down(largest);
    const double error_peak = down(error_largest);
    const double bound = 2.0 * static_cast<double>(n) * (error_peak * error_peak);
    return !(bound <= lost_energy_warning * (peak * peak));
}

// The error's size and largest magnitude: known where the pipeline formed it.
struct ErrorPeak {
    std::size_t n;
    double largest;
};

ErrorPeak peak_of(const ref& reconError) {
    ref doubles = as_doubles(reconError);
    double_buffer view(doubles.ptr());
    return {view.size(), engine::largest_magnitude(view.data(), view.size())};
}

// One UserWarning when the reconstruction error holds more than
// `lost_energy_warning` of the signal's energy.
void warn_if_lossy(const Method& method, const ref& signal, double largest, const ref& reconError, ErrorPeak error,
                   const ref& setting) {
    int exponent = 0;
    std::frexp(largest, &exponent);
    if (!may_be_lossy(largest, error.n, error.largest, exponent)) return;
    const double total = energy(signal, exponent);
    const double lost = energy(reconError, exponent);
    if (!(lost > lost_energy_warning * total)) return;
    const Name& key = energy_option(method);
    const std::string share = percent(lost / total), limit = percent(lost_energy_warning);
    const std::string value = utf8(steal(PyObject_Repr(setting.ptr())));
    const std::string name = method.name.text;
    warn_two_lines("kSifta",
                   name + " 的重构误差能量为信号能量的 " + share + "（超过 " + limit + "）；请调整选项 '" + key.text +
                       "'（当前为 " + value + "）",
                   "the reconstruction error of " + name + " holds " + share + " of the signal's energy (more than " +
                       limit + "); change the option '" + key.text + "' (now " + value + ")");
}

// The method function's result; for EMD, while the module's emd is its own,
// its body run here, which also hands over the reconstruction error where the
// native pipeline forms it with the rows.
ref method_result(PyObject* module, const Method& method, const ref& signal, const ref& options,
                  native::ReconstructionError& error) {
    if (&method.name == &names::m_EMD && own_function(module, names::emd))
        return emd_with_error(module, signal, options.ptr(), error);
    return call(global(module, method.function), signal, options);
}

// The error the pipeline formed, where reconstruction_error would give those
// very bits by error_as_numpy: numpy's own np.sum, a signal below the top of
// the float range, a finite error of two samples or more (numpy sums a single
// column pairwise). Null elsewhere.
ref formed_error(PyObject* module, native::ReconstructionError& formed) {
    if (!formed.finite || formed.values.size() < 2 || formed.signal_largest >= std::ldexp(1.0, near_the_top)) return {};
    ref np = global(module, names::np);
    if (!native::is_numpy_sum(np.ptr(), attr(np, names::sum).ptr())) return {};
    return native::values_array(std::move(formed.values));
}

ref kSifta(PyObject* module, const Args<4>& args) {
    auto [data, FsOrT, methodSel, options] = args;
    CheckedCall checked = check_call("kSifta", data, FsOrT, methodSel, options);
    const Method& method = selected("kSifta", methodSel);
    ref effective = effective_options(method.default_options(), checked.options.ptr());
    native::check_choice_keys("kSifta", effective.ptr());

    ref setting = energy_setting(method, effective);
    ref start_time = clock(module);
    native::ReconstructionError formed;
    ref imf = method_result(module, method, checked.signal, effective, formed);
    ref elapsedTime = sub(clock(module), start_time);

    if (ref reconError = formed_error(module, formed)) {
        warn_if_lossy(method, checked.signal, formed.signal_largest, reconError,
                      {static_cast<std::size_t>(length(reconError)), formed.largest}, setting);
        return steal(PyTuple_Pack(3, imf.ptr(), elapsedTime.ptr(), reconError.ptr()));
    }
    const double largest = largest_magnitude(checked.signal);
    ref reconError = reconstruction_error(module, checked.signal.ptr(), imf, largest);
    warn_if_lossy(method, checked.signal, largest, reconError, peak_of(reconError), setting);
    return steal(PyTuple_Pack(3, imf.ptr(), elapsedTime.ptr(), reconError.ptr()));
}

const HelpLine kSifta_help[] = {
    {4, "使用选定的信号分解方法对数据进行分解。"},
    {4, ""},
    {4, "参数:"},
    {4, "- data: 要分解的一维数据。"},
    {4, "- FsOrT: 采样频率或采样时间向量，如果为采样频率，该变量输入单个值；如果为时间向量，该变量为与y相同长度的一维向量。如果未知采样频率，可设置为1"},
    {4, "- methodSel: 选择的分解方法,可选值为'EMD','EEMD','CEEMD','CEEMDAN','ICEEMDAN','EWT','VMD'。"},
    {4, "- options: 一个包含分解方法特定选项的字典。"},
    {16, "- 'MaxNumIMFs'：最大的IMF数量，在EMD和EWT中可选设置，这个数量中包含趋势项"},
    {16, "- 'Nstd': 附加噪声标准差与数据标准差之比,默认为0.2。"},
    {16, "- 'NE': 对信号的平均次数,默认为100。"},
    {16, "- 'MaxIter': 最大迭代次数,默认为1000。"},
    {16, "- 'MaxNumIMFs': 最大的IMF数量,在EMD和EWT中可选设置,默认为None。"},
    {16, "- 'alpha': 惩罚因子,在VMD中设置,默认值为2000。"},
    {16, "- 'K': 指定分解模态数,仅在VMD中可设置。"},
    {16, "- 'tol': 收敛容差,在VMD中设置,是优化的停止准则之一,可以取1e-6~5e-6。"},
    {4, "返回值:"},
    {4, "- imf: 分解后的本征模态函数(IMF)，统一为n*m格式，其中n为模态数，m为数据点数。例如 imf(1,:)即IMF1，imf(end,:)即为残差。"},
    {6, "注意，调用该函数得到的imf，其排列均是从高频向低频排列，这也是为了方便大家研究使用而保持了统一"},
    {4, "- elapsedTime: 分解过程的运行时间。"},
    {4, "- reconError: 重构误差。"},
};

const HelpLine blank_line[] = {{0, ""}};

}  // namespace

void invalid_method(const char* function, PyObject* methodSel) {
    std::vector<std::string> known;
    std::string listed;
    for (const Method& m : methods) {
        known.emplace_back(m.name.text);
        listed += (listed.empty() ? "'" : ", '") + known.back() + "'";
    }
    std::string given, guess;
    try {
        given = shown(methodSel);
        if (PyUnicode_Check(methodSel)) guess = closest(utf8(borrow(methodSel)), known);
    } catch (py_error&) {
        // A value that cannot show itself (its repr raises, a lone surrogate) is named by its type.
        guess.clear();
        given = std::string("(") + Py_TYPE(methodSel)->tp_name + ")";
    }
    std::string zh = "参数 methodSel 为 " + given + "，应为 " + listed + " 之一";
    std::string en = "argument methodSel is " + given + ", must be one of " + listed;
    if (!guess.empty()) {
        zh += "；是否想用 '" + guess + "'？";
        en += "; did you mean '" + guess + "'?";
    }
    // The first line is the sentence every caller has matched on.
    PyErr_SetObject(PyExc_ValueError, text("无效的分解方法选择！\n" + two_lines(function, zh, en)).ptr());
    throw_current();
}

bool own_function(PyObject* module, const Name& name) {
    ref bound = global(module, name);
    if (!PyCFunction_Check(bound.ptr()) || PyCFunction_GET_SELF(bound.ptr()) != module) return false;
    const auto c_function = reinterpret_cast<void (*)()>(PyCFunction_GET_FUNCTION(bound.ptr()));
    for (const Registered& r : decomposition_functions) {
        if (r.function.signature.name == &name) return reinterpret_cast<void (*)()>(r.entry) == c_function;
    }
    return false;
}

ref copy_options(const char* function, PyObject* options) {
    ref copy = steal(PyDict_New());
    update_options(function, copy, options);
    return copy;
}

// Rows near the top of the float range can overflow on the way to a sum that
// fits: for a signal there, and wherever the plain error is not finite, it is
// taken at a safe scale (the same numbers where nothing overflows).
ref reconstruction_error(PyObject* module, PyObject* data, const ref& imf, double largest) {
    if (largest >= std::ldexp(1.0, near_the_top)) return error_at_scale(borrow(data), imf);
    ref np = global(module, names::np);
    ref sum = attr(np, names::sum);
    if (native::is_numpy_sum(np.ptr(), sum.ptr())) {
        if (ref error = error_as_numpy(data, imf)) return error;
    }
    ref reconData = call_kw(sum, {{names::axis, integer(0)}}, imf);
    ref error = sub(data, reconData);
    return all_finite(error.ptr()) ? error : error_at_scale(borrow(data), imf);
}

ref options_for_method(const char* function, const Method& method, PyObject* options) {
    ref keys = steal(PyMapping_Keys(options));
    for (const OptionKey& row : option_keys) {
        if (!row.read_by(method) || !row.rule || check(PySequence_Contains(keys.ptr(), row.key.object)) == 0) continue;
        check_value(function, row.key, item(options, row.key).ptr(), *row.rule);
    }
    if (!warn_unknown_keys(function, method, keys)) return borrow(options);
    ref read = steal(PyDict_New());
    for (Py_ssize_t i = 0, n = length(keys); i < n; ++i) {
        ref key = item(keys, i);
        if (!is_known_key(key.ptr(), method)) continue;
        check(PyDict_SetItem(read.ptr(), key.ptr(), item(options, key.ptr()).ptr()));
    }
    return read;
}

CheckedCall check_call(const char* function, PyObject* data, PyObject* FsOrT, PyObject* methodSel, PyObject* options) {
    const Method& method = selected(function, methodSel);
    if (!is_none(options) && !is_mapping(options)) not_a_mapping(function, options);
    ref signal = is_iceemdan(method) ? checked_signal(function, names::data, data, 1, SignalShape::any)
                                     : checked_signal(function, names::data, data, min_signal_samples);
    ref t = checked_FsOrT(function, FsOrT, length(signal));
    ref read = is_none(options) ? none() : options_for_method(function, method, options);
    return {signal, t, read};
}

const Function kSifta_function{names::kSifta,
                               {names::data, names::FsOrT, names::methodSel, {names::options, Default::none_object}},
                               kSifta,
                               help_text(kSifta_help, page_links, blank_line, MadeLines{kSifta_options_help})};

}  // namespace sifta
