// pSiftaandFFT: decompose, then draw every row beside its magnitude spectrum
// and the reconstruction error.
#include "core/common.hpp"
#include "decomposition/dispatcher.hpp"
#include "plotting/figures.hpp"
#include "plotting/steps.hpp"

namespace sifta {
namespace {

// axs1[row, column], fetched afresh for every call made on it.
ref cell(const ref& axs1, const ref& r, long column) {
    ref key = steal(PyTuple_Pack(2, r.ptr(), integer(column).ptr()));
    return item(axs1.ptr(), key.ptr());
}

// One row of the grid: the curve over time on the left, its spectrum on the right.
void curve_and_spectrum(const ref& axs1, const ref& r, const ref& t, const ref& curve, const ref& Fs,
                        const ref& curve_label, const ref& spectrum_label) {
    call(attr(cell(axs1, r, 0), names::plot), t, curve);
    call(attr(cell(axs1, r, 0), names::set_ylabel), curve_label);
    call_kw(attr(cell(axs1, r, 1), names::magnitude_spectrum), {{names::Fs, Fs}}, curve);
    call(attr(cell(axs1, r, 1), names::set_ylabel), spectrum_label);
}

// The signal, then the modes, then the residual, each beside its magnitude
// spectrum; only the bottom row carries x-labels.
void spectrum_figure(PyObject* module, PyObject* methodSel, PyObject* data, const ref& t, const ref& Fs,
                     const ref& imf, const ref& n) {
    auto [fig1, axs1] = unpack<2>(
        call_kw(pyplot(module, names::subplots), {{names::figsize, size(12, 12)}}, add(n, integer(1)), integer(2)));
    call_kw(attr(fig1, names::suptitle), {{names::fontsize, integer(16)}}, title(methodSel, "分解结果与频谱对照图"));

    ref top = integer(0);
    curve_and_spectrum(axs1, top, t, borrow(data), Fs, text("原始信号"), text("原始信号频谱"));
    call(attr(cell(axs1, top, 1), names::set_xlabel), text(""));

    for_range(sub(n, integer(1)), [&](const ref& i) {
        ref k = add(i, integer(1));
        curve_and_spectrum(axs1, k, t, row(imf, i), Fs, label("IMF ", k), label("IMF ", k, " 频谱"));
        call(attr(cell(axs1, k, 1), names::set_xlabel), text(""));
    });

    ref bottom = integer(-1);
    ref residual = item(imf, -1);
    call(attr(cell(axs1, bottom, 0), names::plot), t, residual);
    call(attr(cell(axs1, bottom, 0), names::set_ylabel), text("Res"));
    call(attr(cell(axs1, bottom, 0), names::set_xlabel), text("时间(s)"));
    call_kw(attr(cell(axs1, bottom, 1), names::magnitude_spectrum), {{names::Fs, Fs}}, residual);
    call(attr(cell(axs1, bottom, 1), names::set_ylabel), text("Res 频谱"));
    call(attr(cell(axs1, bottom, 1), names::set_xlabel), text("频率(Hz)"));

    call(pyplot(module, names::tight_layout));
    call_kw(pyplot(module, names::subplots_adjust), {{names::top, real(0.95)}});
}

ref pSiftaandFFT(PyObject* module, const Args& a) {
    PyObject* methodSel = a[2];
    CheckedCall checked = check_call(module, "pSiftaandFFT", a[0], a[1], methodSel, a[3]);
    PyObject* data = checked.signal.ptr();
    auto [t, Fs] = time_axis(module, data, checked.FsOrT.ptr());
    auto [imf, elapsedTime, reconError] = decompose(module, checked.signal, a[1], methodSel, checked.options);
    ref n = item(attr(imf, names::shape), 0);

    spectrum_figure(module, methodSel, data, t, Fs, imf, n);
    reconstruction_error_figure(module, methodSel, t, reconError);
    return finish(module, elapsedTime);
}

const HelpLine pSiftaandFFT_help[] = {
    {4, "整合版\"类EMD\"分解函数,调用该函数将会分解并画图(模态分解图与各IMF分量频谱对照图),会绘制重构误差图。"},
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
    {0, ""},
    {4, "代码说明：" SIFTA_CODE_PAGE},
    {4, "更多说明：" SIFTA_MORE_PAGE},
};

}  // namespace

const Function pSiftaandFFT_function{
    {"pSiftaandFFT", {&names::data, &names::FsOrT, &names::methodSel, &names::options}, 4, 3},
    "(data, FsOrT, methodSel, options=None)", help_text(pSiftaandFFT_help), pSiftaandFFT};

}  // namespace sifta
