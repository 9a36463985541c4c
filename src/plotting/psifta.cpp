// pSifta: decompose, then draw the modes over time, the 3-D lane view and
// the reconstruction error.
#include "core/common.hpp"
#include "decomposition/dispatcher.hpp"
#include "plotting/figures.hpp"
#include "plotting/steps.hpp"

namespace sifta {
namespace {

// The signal on top, then every row of the matrix, the residual included, on
// a row of its own numbered like the modes.
void decomposition_figure(PyObject* module, PyObject* methodSel, PyObject* data, const ref& t, const ref& imf,
                          const ref& n) {
    auto [fig1, axs1] = unpack<2>(
        call_kw(pyplot(module, names::subplots), {{names::figsize, size(8, 10)}}, add(n, integer(1)), integer(1)));
    call_kw(attr(fig1, names::suptitle), {{names::fontsize, integer(16)}}, title(methodSel, "分解结果"));

    call(attr(item(axs1, 0), names::plot), t, data);
    call(attr(item(axs1, 0), names::set_ylabel), text("原始信号"));
    for_range(n, [&](const ref& i) {
        ref k = add(i, integer(1));
        call(attr(row(axs1, k), names::plot), t, row(imf, i));
        call(attr(row(axs1, k), names::set_ylabel), label("IMF ", k));
    });
    call(attr(item(axs1, -1), names::set_xlabel), text("时间(s)"));

    call(pyplot(module, names::tight_layout));
    call_kw(pyplot(module, names::subplots_adjust), {{names::top, real(0.95)}});
}

// [value] * len(t): the lane coordinate of every sample.
ref lane(const ref& value, const ref& t) {
    ref one = steal(PyList_New(0));
    check(PyList_Append(one.ptr(), value.ptr()));
    return steal(PySequence_Repeat(one.ptr(), length(t)));
}

// "原始信号", "IMF1" ... "IMF<n-1>", "Res": one text per lane.
ref lane_labels(const ref& n) {
    ref labels = steal(PyList_New(0));
    check(PyList_Append(labels.ptr(), text("原始信号").ptr()));
    for_range(sub(n, integer(1)), [&](const ref& i) {
        check(PyList_Append(labels.ptr(), label("IMF", add(i, integer(1))).ptr()));
    });
    check(PyList_Append(labels.ptr(), text("Res").ptr()));
    return labels;
}

// The signal on lane 0, mode k on lane k, the residual on lane n.
void lane_view(PyObject* module, PyObject* methodSel, PyObject* data, const ref& t, const ref& imf, const ref& n) {
    ref fig2 = call(pyplot(module, names::figure));
    ref ax2 = call_kw(attr(fig2, names::add_subplot), {{names::projection, names::projection_3d}});

    call_kw(attr(ax2, names::plot), {{names::label, text("原始信号")}, {names::linewidth, integer(2)}}, t,
            lane(integer(0), t), data);
    for_range(sub(n, integer(1)), [&](const ref& i) {
        ref k = add(i, integer(1));
        call_kw(attr(ax2, names::plot), {{names::label, label("IMF", k)}}, t, lane(k, t), row(imf, i));
    });
    call_kw(attr(ax2, names::plot), {{names::label, text("Res")}}, t, lane(n, t), item(imf, -1));

    call(attr(ax2, names::set_xlabel), text("时间(s)"));
    call(attr(ax2, names::set_ylabel), text("分量"));
    call(attr(ax2, names::set_yticks), call(builtin_range(), add(n, integer(1))));
    call(attr(ax2, names::set_yticklabels), lane_labels(n));
    call(attr(ax2, names::set_zlabel), text("幅值"));
    call(attr(ax2, names::legend));
    call_kw(attr(fig2, names::suptitle), {{names::fontsize, integer(16)}}, title(methodSel, "分解-三维展开图"));
}

ref pSifta(PyObject* module, const Args& a) {
    PyObject* methodSel = a[2];
    CheckedCall checked = check_call(module, "pSifta", a[0], a[1], methodSel, a[3]);
    PyObject* data = checked.signal.ptr();
    ref t = time_axis(module, data, checked.FsOrT.ptr()).t;
    auto [imf, elapsedTime, reconError] = decompose(module, checked.signal, a[1], methodSel, checked.options);
    ref n = item(attr(imf, names::shape), 0);

    decomposition_figure(module, methodSel, data, t, imf, n);
    lane_view(module, methodSel, data, t, imf, n);
    reconstruction_error_figure(module, methodSel, t, reconError);
    return finish(module, elapsedTime);
}

const HelpLine pSifta_help[] = {
    {4, "整合版\"类EMD\"分解函数,调用该函数将会分解并画图(模态分解图,无频谱),会绘制重构误差图。"},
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
    {4, "代码说明：" SIFTA_CODE_PAGE},
    {4, "更多说明：" SIFTA_MORE_PAGE},
};

}  // namespace

const Function pSifta_function{
    {"pSifta", {&names::data, &names::FsOrT, &names::methodSel, &names::options}, 4, 3},
    "(data, FsOrT, methodSel, options=None)", help_text(pSifta_help), pSifta};

}  // namespace sifta
