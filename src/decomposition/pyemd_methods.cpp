// EMD, EEMD, CEEMD and CEEMDAN: thin adapters over PyEMD's decomposers.
#include "core/common.hpp"
#include "decomposition/ensembles.hpp"
#include "decomposition/methods.hpp"
#include "decomposition/units.hpp"
#include "decomposition/validation.hpp"

namespace sifta {
namespace {

// MaxNumIMFs counts the trend row, so the decomposer is asked for one mode
// fewer; 1 is the signal as its own trend. PyEMD stops on absolute
// thresholds, so the signal is sifted at unit standard deviation and the rows
// scaled back: the units of the signal do not change the answer.
ref emd(PyObject* module, const Args& a) {
    ref x = checked_signal(module, "emd", names::data, a[0], min_signal_samples);
    PyObject* options = a[1];
    check_mapping(options);
    warn_unknown_keys("emd", names::m_EMD, options, option_keys::emd());
    ref max_num_imfs = checked_get(module, "emd", options, names::MaxNumIMFs, none());
    ref decomposer = call(global(module, names::EMD));
    if (is_flat(x) || equal(max_num_imfs, integer(1))) {
        return single_row(module, x);
    }
    Scale scale;
    ref z = to_unit_deviation(module, x, scale);
    ref rows = is_none(max_num_imfs.ptr())
                   ? call(decomposer, z)
                   : call_kw(decomposer, {{names::max_imf, sub(max_num_imfs, integer(1))}}, z);
    return from_scale(module, rows, scale);
}

// Every trial's rows, by mode number, its trend last: what PyEMD's EEMD keeps
// of its trials when it separates their trends.
ref trials_by_order(const ref& decomposer) {
    ref all_imfs = attr(decomposer, names::all_imfs);
    const Py_ssize_t n = length(all_imfs);
    ref orders = steal(PyList_New(0));
    for (Py_ssize_t k = 0; k < n; ++k) {
        ref key = steal(PyLong_FromSsize_t(k));
        check(PyList_Append(orders.ptr(), item(all_imfs.ptr(), key.ptr()).ptr()));
    }
    return orders;
}

// The ensembles run in-process: PyEMD's process pool hands every worker the
// same random state, so most trials would repeat one noise realisation. Their
// own generators are seeded from numpy's global one, so np.random.seed
// repeats a result.
//
// EEMD: PyEMD's noise (normal, sigma = Nstd x range) on the signal at unit
// standard deviation; every trial's trend kept apart, so that the complete
// mean puts each trend in the last row and averages every row over all NE
// trials.
ref eemd(PyObject* module, const Args& a) {
    ref x = checked_signal(module, "eemd", names::data, a[0], min_signal_samples);
    PyObject* options = a[1];
    check_mapping(options);
    warn_unknown_keys("eemd", names::m_EEMD, options, option_keys::ensemble());
    ref cls = global(module, names::EEMD);
    ref NE = checked_item(module, "eemd", options, names::NE);
    ref Nstd = checked_item(module, "eemd", options, names::Nstd);
    if (is_flat(x)) return single_row(module, x);
    Scale scale;
    ref z = to_unit_deviation(module, x, scale);
    ref decomposer = call_kw(cls, {{names::trials, NE},
                                   {names::noise_width, Nstd},
                                   {names::parallel, Py_False},
                                   {names::separate_trends, Py_True}});
    call(attr(decomposer, names::noise_seed), ensemble_seed(module));
    call(decomposer, z);
    return from_scale(module, complete_mean(module, trials_by_order(decomposer), NE.ptr()), scale);
}

// `epsilon` is the keyword that carries Nstd to PyEMD's CEEMDAN, which
// silently ignores `noise_width`. CEEMDAN divides by the signal's standard
// deviation itself; an exact power-of-two scaling first keeps that from
// overflowing or vanishing at extreme amplitudes, and changes no bit elsewhere.
ref ceemdan_of(PyObject* module, const Args& a, const char* function, const Name& method) {
    ref x = checked_signal(module, function, names::data, a[0], min_signal_samples);
    PyObject* options = a[1];
    check_mapping(options);
    warn_unknown_keys(function, method, options, option_keys::ensemble());
    ref cls = global(module, names::CEEMDAN);
    ref NE = checked_item(module, function, options, names::NE);
    ref Nstd = checked_item(module, function, options, names::Nstd);
    if (is_flat(x)) return single_row(module, x);
    Scale scale;
    ref y = to_unit_range(module, x, scale);
    ref decomposer = call_kw(cls, {{names::trials, NE}, {names::epsilon, Nstd}, {names::parallel, Py_False}});
    call(attr(decomposer, names::noise_seed), ensemble_seed(module));
    return from_scale(module, call(decomposer, y), scale);
}

ref ceemd(PyObject* module, const Args& a) { return ceemdan_of(module, a, "ceemd", names::m_CEEMD); }
ref ceemdan(PyObject* module, const Args& a) { return ceemdan_of(module, a, "ceemdan", names::m_CEEMDAN); }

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

constexpr const char* data_options = "(data, options)";

}  // namespace

const Function emd_function{
    {"emd", {&names::data, &names::options}, 2, 2}, data_options, help_text(emd_help), emd};
const Function eemd_function{
    {"eemd", {&names::data, &names::options}, 2, 2}, data_options, help_text(eemd_help), eemd};
// CEEMD is served by the same CEEMDAN decomposer.
const Function ceemd_function{
    {"ceemd", {&names::data, &names::options}, 2, 2}, data_options, help_text(ceemd_help), ceemd};
const Function ceemdan_function{
    {"ceemdan", {&names::data, &names::options}, 2, 2}, data_options, help_text(ceemdan_help), ceemdan};

}  // namespace sifta
