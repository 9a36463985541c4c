// EMD, EEMD, CEEMD and CEEMDAN: thin adapters over PyEMD's decomposers.
#include "capi/function.hpp"
#include "capi/lookup.hpp"
#include "capi/ops.hpp"
#include "decomposition/ensembles.hpp"
#include "decomposition/functions.hpp"
#include "decomposition/units.hpp"
#include "decomposition/validation.hpp"
#include "engine/emd.hpp"
#include "native/choice.hpp"
#include "native/native_call.hpp"
#include "vocabulary/methods.hpp"
#include "vocabulary/names.hpp"

namespace sifta {
namespace {

// cls(**keywords, **emd_options): a PyEMD decomposer with the caller's EMD
// options; an ensemble hands them on to its EMD.
ref construct(const ref& cls, std::initializer_list<std::pair<const Name*, PyObject*>> keywords, const ref& emd_options) {
    ref all = steal(PyDict_Copy(emd_options.ptr()));
    for (const auto& [name, value] : keywords) check(PyDict_SetItem(all.ptr(), name->object, value));
    ref noargs = steal(PyTuple_New(0));
    return steal(PyObject_Call(cls.ptr(), noargs.ptr(), all.ptr()));
}

// PyEMD's own EMD is held to the engine's bound on the modes of one EMD:
// without it rounding noise on a large offset is split off for ever. A
// rebound EMD is called exactly as before.
ref within_imf_cap(const ref& max_imf, const ref& signal) {
    ref cap = integer(engine::imf_cap(static_cast<std::size_t>(length(signal))));
    if (is_none(max_imf.ptr()) || check(PyObject_RichCompareBool(max_imf.ptr(), cap.ptr(), Py_GT)) == 1) return cap;
    return max_imf;
}

// MaxNumIMFs counts the trend row, so the decomposer is asked for one mode
// fewer; 1 is the signal as its own trend. PyEMD stops on absolute
// thresholds, so the signal is sifted at unit standard deviation and the rows
// scaled back: the units of the signal do not change the answer.
ref emd_of(PyObject* module, const ref& x, PyObject* options, native::ReconstructionError* error) {
    const Method& chosen = method(names::m_EMD);
    OptionValues read(chosen);
    ref max_num_imfs = read_option("emd", read, options, names::MaxNumIMFs);
    read_emd_options("emd", read, options);
    const native::Choice choice = native::choose(module, "emd", options, chosen);
    // The engine keeps the same rules (flat signal, scale) in its own pipeline, which a batch shares.
    if (choice.engine == native::Engine::native)
        return native::decompose_natively(module, x.ptr(), read, choice, error);
    if (is_flat(x) || equal(max_num_imfs, integer(1))) return single_row(x);
    WorkingScale scale;
    ref z = to_unit_deviation(x, scale);
    ref decomposer = construct(global(module, names::EMD), {}, emd_keywords(read));
    ref max_imf = is_none(max_num_imfs.ptr()) ? none() : sub(max_num_imfs, integer(1));
    if (choice.originals) max_imf = within_imf_cap(max_imf, z);
    ref rows = is_none(max_imf.ptr()) ? call(decomposer, z) : call_kw(decomposer, {{names::max_imf, max_imf}}, z);
    return from_scale("emd", rows, scale);
}

ref emd(PyObject* module, const Args<2>& args) {
    auto [data, options] = args;
    ref x = checked_signal("emd", names::data, data, min_signal_samples);
    check_function_options("emd", method(names::m_EMD), options);
    return emd_of(module, x, options, nullptr);
}

// Every trial's rows by mode number, its trend last: what PyEMD's EEMD keeps
// of its trials when it keeps their trends apart.
ref trials_by_order(const ref& decomposer) {
    ref all_imfs = attr(decomposer, names::all_imfs);
    ref orders = steal(PyList_New(0));
    for (Py_ssize_t k = 0, n = length(all_imfs); k < n; ++k) {
        ref key = steal(PyLong_FromSsize_t(k));
        check(PyList_Append(orders.ptr(), item(all_imfs.ptr(), key.ptr()).ptr()));
    }
    return orders;
}

// The ensembles run in-process: PyEMD's process pool hands every worker the
// same random state, so most trials would repeat one noise realisation. Their
// own generators are seeded from numpy's global one, so that np.random.seed
// repeats a result.
//
// EEMD: PyEMD's normal noise on the signal at unit standard deviation, its
// sigma Nstd x std (PyEMD's noise_width is relative to the range, so it gets
// Nstd x std / range), every trial's trend kept apart, so that the complete
// mean puts each trend in the last row and averages every row over all NE
// trials.
ref eemd(PyObject* module, const Args<2>& args) {
    auto [data, options] = args;
    ref x = checked_signal("eemd", names::data, data, min_signal_samples);
    const Method& chosen = method(names::m_EEMD);
    check_function_options("eemd", chosen, options);
    const native::Choice choice = native::choose(module, "eemd", options, chosen);
    ref cls = choice.engine == native::Engine::native ? none() : global(module, names::EEMD);
    OptionValues read(chosen);
    ref NE = read_option("eemd", read, options, names::NE);
    ref Nstd = read_option("eemd", read, options, names::Nstd);
    read_emd_options("eemd", read, options);
    if (choice.engine == native::Engine::native) return native::decompose_natively(module, x.ptr(), read, choice);
    if (is_flat(x)) return single_row(x);
    WorkingScale scale;
    ref z = to_unit_deviation(x, scale);
    ref np = numpy();
    ref width = div(mul(Nstd, call(attr(np, names::std_), z)), call(attr(np, names::ptp), z));
    ref decomposer = construct(cls,
                               {{&names::trials, NE.ptr()},
                                {&names::noise_width, width.ptr()},
                                {&names::parallel, Py_False},
                                {&names::separate_trends, Py_True}},
                               emd_keywords(read));
    seed_ensemble(decomposer);
    if (choice.originals)
        call_kw(decomposer, {{names::max_imf, within_imf_cap(none(), z)}}, z);
    else
        call(decomposer, z);
    return from_scale("eemd", complete_mean(trials_by_order(decomposer), NE.ptr()), scale);
}

// `epsilon` is the keyword that carries Nstd to PyEMD's CEEMDAN, which
// silently ignores `noise_width`. CEEMDAN divides by the signal's standard
// deviation itself; an exact power-of-two scaling first keeps that from
// overflowing or vanishing at extreme amplitudes and changes no bit elsewhere.
ref ceemdan_of(PyObject* module, const Args<2>& args, const char* function, const Method& method) {
    auto [data, options] = args;
    ref x = checked_signal(function, names::data, data, min_signal_samples);
    check_function_options(function, method, options);
    const native::Choice choice = native::choose(module, function, options, method);
    ref cls = choice.engine == native::Engine::native ? none() : global(module, names::CEEMDAN);
    OptionValues read(method);
    ref NE = read_option(function, read, options, names::NE);
    ref Nstd = read_option(function, read, options, names::Nstd);
    read_emd_options(function, read, options);
    if (choice.engine == native::Engine::native) return native::decompose_natively(module, x.ptr(), read, choice);
    if (is_flat(x)) return single_row(x);
    WorkingScale scale;
    ref y = to_unit_range(x, scale);
    ref decomposer =
        construct(cls, {{&names::trials, NE.ptr()}, {&names::epsilon, Nstd.ptr()}, {&names::parallel, Py_False}},
                  emd_keywords(read));
    seed_ensemble(decomposer);
    return from_scale(function, call(decomposer, y), scale);
}

ref ceemd(PyObject* module, const Args<2>& args) { return ceemdan_of(module, args, "ceemd", method(names::m_CEEMD)); }
ref ceemdan(PyObject* module, const Args<2>& args) {
    return ceemdan_of(module, args, "ceemdan", method(names::m_CEEMDAN));
}

const HelpLine emd_help[] = {
    {4, "使用经验模态分解(EMD)方法对数据进行分解。"},
    {4, ""},
    {4, "参数:"},
    {4, "- data: 要分解的一维数据。"},
    {4, "- options: 一个包含EMD特定选项的字典(可选项包括'MaxNumIMFs'，MaxNumIMFs中包含趋势项)。"},
    {4, ""},
    {4, "返回值:"},
    {4, "- imf: 分解后的本征模态函数(IMF)。"},
};

const HelpLine eemd_help[] = {
    {4, "使用集合经验模态分解(EEMD)方法对数据进行分解。"},
    {4, ""},
    {4, "参数:"},
    {4, "- data: 要分解的一维数据。"},
    {4, "- options: 一个包含EEMD特定选项的字典,可选键值对包括:"},
    {6, "- 'NE': 集合平均次数,默认为100。"},
    {6, "- 'Nstd': 添加噪声的标准差,默认为0.2。"},
    {4, ""},
    {4, "返回值:"},
    {4, "- imf: 分解后的本征模态函数(IMF)。"},
};

const HelpLine ceemd_help[] = {
    {4, "使用完全集合经验模态分解(CEEMD)方法对数据进行分解。"},
    {4, ""},
    {4, "参数:"},
    {4, "- data: 要分解的一维数据。"},
    {4, "- options: 一个包含CEEMD特定选项的字典,可选键值对包括:"},
    {6, "- 'NE': 集合平均次数,默认为100。"},
    {6, "- 'Nstd': 添加噪声的标准差,默认为0.2。"},
    {4, ""},
    {4, "返回值:"},
    {4, "- imf: 分解后的本征模态函数(IMF)。"},
};

const HelpLine ceemdan_help[] = {
    {4, "使用完全集合经验模态分解与自适应噪声(CEEMDAN)方法对数据进行分解。"},
    {4, ""},
    {4, "参数:"},
    {4, "- data: 要分解的一维数据。"},
    {4, "- options: 一个包含CEEMDAN特定选项的字典,可选键值对包括:"},
    {6, "- 'NE': 集合平均次数,默认为100。"},
    {6, "- 'Nstd': 添加噪声的标准差,默认为0.2。"},
    {4, ""},
    {4, "返回值:"},
    {4, "- imf: 分解后的本征模态函数(IMF)。"},
};

}  // namespace

// kSifta's merged options hold only keys that EMD reads, the others warned of
// already: none is left to warn of.
ref emd_with_error(PyObject* module, const ref& signal, PyObject* options, native::ReconstructionError& error) {
    return emd_of(module, signal, options, &error);
}

const Function emd_function{names::emd, {names::data, names::options}, emd, help_text(emd_help)};
const Function eemd_function{names::eemd, {names::data, names::options}, eemd, help_text(eemd_help)};
// CEEMD is served by the same CEEMDAN decomposer.
const Function ceemd_function{names::ceemd, {names::data, names::options}, ceemd, help_text(ceemd_help)};
const Function ceemdan_function{names::ceemdan, {names::data, names::options}, ceemdan, help_text(ceemdan_help)};

}  // namespace sifta
