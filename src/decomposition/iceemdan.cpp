// ICEEMDAN, computed by the module itself on top of PyEMD's EMD sifting.
#include "core/common.hpp"
#include "decomposition/methods.hpp"

namespace sifta {
namespace {

ref iceemdan_func(PyObject*, const Args&) { raise(PyExc_NotImplementedError, "iceemdan_func"); }
ref iceemdan(PyObject*, const Args&) { raise(PyExc_NotImplementedError, "iceemdan"); }

const HelpLine iceemdan_help[] = {
    {4, "使用改进的完全集合经验模态分解与自适应噪声(ICEEMDAN)方法对数据进行分解。"},
    {4, ""},
    {4, "参数:"},
    {4, "- data: 要分解的一维数据。"},
    {4, "- options: 一个包含ICEEMDAN特定选项的字典,可选键值对包括:"},
    {6, "- 'Nstd': 噪声标准差,默认为0.2。"},
    {6, "- 'NE': 实现平均的次数,默认为100。"},
    {6, "- 'MaxIter': 最大迭代次数,默认为1000。"},
    {4, ""},
    {4, "返回值:"},
    {4, "- imf: 分解后的本征模态函数(IMF)。"},
    {4, "- iter: 迭代次数。"},
};

}  // namespace

const Function iceemdan_function{
    {"iceemdan", {&names::data, &names::options}, 2, 2}, "(data, options)", help_text(iceemdan_help), iceemdan};
const Function iceemdan_func_function{
    {"iceemdan_func", {&names::x, &names::Nstd, &names::NR, &names::MaxIter, &names::SNRFlag}, 5, 4,
     Default::integer_one},
    "(x, Nstd, NR, MaxIter, SNRFlag=1)", no_help, iceemdan_func};

}  // namespace sifta
