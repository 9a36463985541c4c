// kSifta: one entry point for all seven methods.
#include "core/common.hpp"
#include "decomposition/dispatcher.hpp"
#include "decomposition/methods.hpp"
#include "decomposition/option_keys.hpp"
#include "decomposition/validation.hpp"

namespace sifta {
namespace {

ref dict_of(std::initializer_list<kw> items) {
    ref d = steal(PyDict_New());
    for (const kw& i : items) check(PyDict_SetItem(d.ptr(), i.name.object, i.value));
    return d;
}

struct Method {
    const Name& name;      // the method name a caller passes
    const Name& function;  // the module function that decomposes by it
    ref (*default_options)();
    const Keys& (*keys)();  // the option keys it reads
    SignalShape shape;
    Py_ssize_t min_samples;
};

// The methods in the order their names are tested, each with its default
// options in key order. The defaults are built anew on every call, so no call
// hands out a dictionary that another call has seen; only the selected
// method's are built, since no other entry is ever looked at.
const Method methods[] = {
    {names::m_EMD, names::emd, [] { return dict_of({{names::MaxNumIMFs, integer(10)}}); }, option_keys::emd,
     SignalShape::vector, min_signal_samples},
    {names::m_EEMD, names::eemd, [] { return dict_of({{names::NE, integer(100)}, {names::Nstd, real(0.2)}}); },
     option_keys::ensemble, SignalShape::vector, min_signal_samples},
    {names::m_CEEMD, names::ceemd, [] { return dict_of({{names::NE, integer(100)}, {names::Nstd, real(0.2)}}); },
     option_keys::ensemble, SignalShape::vector, min_signal_samples},
    {names::m_CEEMDAN, names::ceemdan, [] { return dict_of({{names::NE, integer(100)}, {names::Nstd, real(0.2)}}); },
     option_keys::ensemble, SignalShape::vector, min_signal_samples},
    {names::m_ICEEMDAN, names::iceemdan,
     [] {
         return dict_of({{names::NE, integer(100)}, {names::Nstd, real(0.2)}, {names::MaxIter, integer(1000)}});
     },
     option_keys::iceemdan, SignalShape::any, 1},
    {names::m_EWT, names::ewt, [] { return dict_of({{names::MaxNumIMFs, integer(3)}}); }, option_keys::ewt,
     SignalShape::vector, min_signal_samples},
    {names::m_VMD, names::vmd,
     [] { return dict_of({{names::alpha, integer(2000)}, {names::K, Py_None}, {names::tol, real(1e-06)}}); },
     option_keys::vmd, SignalShape::vector, min_signal_samples},
};

// Plain, case-sensitive string equality: a str subclass is compared by its
// text, and no object's own __eq__ is consulted.
const Method* find_method(PyObject* methodSel) {
    if (!PyUnicode_Check(methodSel)) return nullptr;
    for (const Method& m : methods) {
        if (methodSel == m.name.object || PyUnicode_Compare(methodSel, m.name.object) == 0) return &m;
    }
    return nullptr;
}

// PyDict_Update reports an object without `keys` by the AttributeError of
// that lookup; the caller is told instead that its options are not a mapping.
// Anything a real mapping raises while it is read passes unchanged.
[[noreturn]] void update_failed(PyObject* options) {
    py_error error = py_error::fetch();
    if (error.matches(PyExc_AttributeError) && !PyObject_HasAttr(options, names::keys.object)) {
        raise(PyExc_TypeError, "'%.200s' object is not a mapping", Py_TYPE(options)->tp_name);
    }
    throw std::move(error);
}

// The caller's options over the method's defaults, in a new dictionary; the
// table's own entry when there are none, since this call built it.
ref effective_options(const ref& defaults, PyObject* options) {
    if (is_none(options)) return defaults;
    ref merged = steal(PyDict_Copy(defaults.ptr()));
    if (PyDict_Update(merged.ptr(), options) < 0) update_failed(options);
    return merged;
}

ref clock(PyObject* module) { return call(attr(global(module, names::time), names::time)); }

const Method& selected(PyObject* methodSel) {
    const Method* method = find_method(methodSel);
    if (!method) {
        // Not through `raise`: a format string must be ASCII.
        PyErr_SetString(PyExc_ValueError, "无效的分解方法选择！");
        throw_current();
    }
    return *method;
}

// The caller's values of the keys the method reads, checked; the options
// themselves, or a copy holding only the keys the method reads or every
// method accepts when there were others (they were warned about).
ref checked_options(PyObject* module, const char* function, const Method& method, PyObject* options) {
    check_mapping(options);
    ref keys = steal(PyMapping_Keys(options));
    for (const Name* key : method.keys()) {
        if (check(PySequence_Contains(keys.ptr(), key->object)) == 0) continue;
        if (const Rule* rule = rule_for(*key)) check_value(module, function, *key, item(options, *key).ptr(), *rule);
    }
    if (!warn_unknown_keys(function, method.name, options, method.keys())) return borrow(options);
    ref read = steal(PyDict_New());
    for (Py_ssize_t i = 0, n = length(keys); i < n; ++i) {
        ref key = item(keys, i);
        if (is_known_key(key.ptr(), method.keys())) check(PyDict_SetItem(read.ptr(), key.ptr(), item(options, key.ptr()).ptr()));
    }
    return read;
}

ref kSifta(PyObject* module, const Args& a) {
    CheckedCall checked = check_call(module, "kSifta", a[0], a[1], a[2], a[3]);
    const Method& method = selected(a[2]);
    ref options = effective_options(method.default_options(), checked.options.ptr());

    ref start_time = clock(module);
    ref imf = call(global(module, method.function), checked.signal, options);
    ref elapsedTime = sub(clock(module), start_time);

    ref reconData = call_kw(attr(global(module, names::np), names::sum), {{names::axis, integer(0)}}, imf);
    ref reconError = sub(checked.signal, reconData);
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
    {4, "代码说明：" SIFTA_CODE_PAGE},
    {4, "更多说明：" SIFTA_MORE_PAGE},
    {0, ""},
};

}  // namespace

CheckedCall check_call(PyObject* module, const char* function, PyObject* data, PyObject* FsOrT, PyObject* methodSel,
                       PyObject* options) {
    const Method& method = selected(methodSel);
    if (!is_none(options)) check_mapping(options);
    ref signal = checked_signal(module, function, names::data, data, method.min_samples, method.shape);
    ref t = checked_FsOrT(module, function, FsOrT, length(signal));
    ref read = is_none(options) ? none() : checked_options(module, function, method, options);
    return {signal, t, read};
}

const Function kSifta_function{
    {"kSifta", {&names::data, &names::FsOrT, &names::methodSel, &names::options}, 4, 3},
    "(data, FsOrT, methodSel, options=None)", help_text(kSifta_help), kSifta};

}  // namespace sifta
