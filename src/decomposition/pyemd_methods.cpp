// EMD, EEMD, CEEMD and CEEMDAN: thin adapters over PyEMD's decomposers.
#include "capi/function.hpp"
#include "capi/lookup.hpp"
#include "capi/ops.hpp"
#include "decomposition/functions.hpp"
#include "decomposition/names.hpp"
#include "native/choice.hpp"
#include "native/native_call.hpp"

namespace sifta {
namespace {

// MaxNumIMFs counts the trend row, so the decomposer is asked for one mode fewer.
ref emd(PyObject* module, const Args<2>& args) {
    auto [data, options] = args;
    const native::Choice choice = native::choose(module, "emd", options, native::Read::get);
    if (choice.engine == native::Engine::native) {
        return native::decompose_natively(module, native::Method::EMD, data, options, choice);
    }
    ref decomposer = call(global(module, names::EMD));
    ref max_num_imfs = call(attr(options, names::get), names::MaxNumIMFs, Py_None);
    if (is_none(max_num_imfs.ptr())) return call(decomposer, data);
    return call_kw(decomposer, {{names::max_imf, sub(max_num_imfs, integer(1))}}, data);
}

// The ensembles run in-process: PyEMD's process pool hands every worker the
// same random state, so most trials would repeat one noise realisation.
// `noise_scale` is the keyword that carries Nstd to this class: PyEMD's CEEMDAN
// calls it `epsilon` and silently ignores `noise_width`.
ref ensemble(PyObject* module, const Args<2>& args, const char* function, native::Method method,
             const Name& decomposer_class, const Name& noise_scale) {
    auto [data, options] = args;
    const native::Choice choice = native::choose(module, function, options, native::Read::item);
    if (choice.engine == native::Engine::native)
        return native::decompose_natively(module, method, data, options, choice);
    ref cls = global(module, decomposer_class);
    ref NE = item(options, names::NE);
    ref Nstd = item(options, names::Nstd);
    ref decomposer = call_kw(cls, {{names::trials, NE}, {noise_scale, Nstd}, {names::parallel, Py_False}});
    return call(decomposer, data);
}

ref eemd(PyObject* module, const Args<2>& args) {
    return ensemble(module, args, "eemd", native::Method::EEMD, names::EEMD, names::noise_width);
}
ref ceemd(PyObject* module, const Args<2>& args) {
    return ensemble(module, args, "ceemd", native::Method::CEEMDAN, names::CEEMDAN, names::epsilon);
}
ref ceemdan(PyObject* module, const Args<2>& args) {
    return ensemble(module, args, "ceemdan", native::Method::CEEMDAN, names::CEEMDAN, names::epsilon);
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

const Function emd_function{names::emd, {names::data, names::options}, emd, help_text(emd_help)};
const Function eemd_function{names::eemd, {names::data, names::options}, eemd, help_text(eemd_help)};
// CEEMD is served by the same CEEMDAN decomposer.
const Function ceemd_function{names::ceemd, {names::data, names::options}, ceemd, help_text(ceemd_help)};
const Function ceemdan_function{names::ceemdan, {names::data, names::options}, ceemdan, help_text(ceemdan_help)};

}  // namespace sifta
