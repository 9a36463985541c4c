// kSifta: one entry point for all seven methods.
#include "core/common.hpp"
#include "decomposition/methods.hpp"

namespace sifta {
namespace {

ref kSifta(PyObject*, const Args&) { raise(PyExc_NotImplementedError, "kSifta"); }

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

const Function kSifta_function{
    {"kSifta", {&names::data, &names::FsOrT, &names::methodSel, &names::options}, 4, 3},
    "(data, FsOrT, methodSel, options=None)", help_text(kSifta_help), kSifta};

}  // namespace sifta
