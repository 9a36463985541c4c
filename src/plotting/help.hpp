// The lines that the help texts of pSifta and pSiftaandFFT share: the
// parameters and what the front-ends return.
#pragma once

#include "capi/function.hpp"

namespace sifta {

inline constexpr HelpLine figure_help[] = {
    {4, ""},
    {4, "参数:"},
    {4, "- data: 待分解的一维数据。"},
    {4, "- FsOrT: 采样频率或采样时间向量。如果为采样频率,该变量输入单个值;如果为时间向量,该变量为与data相同长度的一维向量。如果未知采样频率,可设置为1。"},
    {4, "- methodSel: 选择分解方法,可选值为'EMD','EEMD','CEEMD','CEEMDAN','ICEEMDAN','EWT','VMD'。"},
    {4, "- options: 一个包含其他可设置参数的字典。对于不同分解方法,需要设置的参数有所不同。"},
    {6, "- 'Nstd': 附加噪声标准差与数据标准差之比,默认为0.2。"},
    {6, "- 'NE': 对信号的平均次数,默认为100。"},
    {6, "- 'MaxIter': 最大迭代次数,默认为1000。"},
    {6, "- 'MaxNumIMFs': 最大的IMF数量,在EMD和EWT中可选设置,默认为None。"},
    {6, "- 'alpha': 惩罚因子,在VMD中设置,默认值为2000。"},
    {6, "- 'K': 指定分解模态数,仅在VMD中可设置。"},
    {6, "- 'tol': 收敛容差,在VMD中设置,是优化的停止准则之一,可以取1e-6~5e-6。"},
    {4, ""},
    {4, "返回值:"},
    {4, "- imf: 内涵模态分量,统一为n*m格式,其中n为模态数,m为数据点数。例如imf[0,:]即IMF1,imf[-1,:]即为残差。注意,调用该函数得到的imf,其排列均是从高频向低频排列,这也是为了方便大家研究使用而保持了统一。"},
    {4, "- elapsedTime: 程序运行时间,单位为秒。"},
    {4, "- reconError: 重构误差。"},
};

}  // namespace sifta
