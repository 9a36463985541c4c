// pSifta: decompose, then draw the modes over time, the 3-D lane view and
// the reconstruction error. The three figures are drawn by pSifta_figures,
// which pSiftaResult shares.
#include "capi/function.hpp"
#include "capi/lookup.hpp"
#include "capi/ops.hpp"
#include "decomposition/dispatcher.hpp"
#include "plotting/figures.hpp"
#include "plotting/functions.hpp"
#include "plotting/help.hpp"
#include "plotting/names.hpp"
#include "plotting/steps.hpp"
#include "vocabulary/names.hpp"

namespace sifta {
namespace {

// The signal on top, then every row of the matrix, the residual included, on
// a row of its own numbered like the modes.
ref decomposition_figure(PyObject* module, PyObject* methodSel, PyObject* data, const ref& t, const ref& imf, const ref& n) {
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
    return fig1;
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
    for_range(sub(n, integer(1)),
              [&](const ref& i) { check(PyList_Append(labels.ptr(), label("IMF", add(i, integer(1))).ptr())); });
    check(PyList_Append(labels.ptr(), text("Res").ptr()));
    return labels;
}

// The signal on lane 0, mode k on lane k, the residual on lane n.
ref lane_view(PyObject* module, PyObject* methodSel, PyObject* data, const ref& t, const ref& imf, const ref& n) {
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
    return fig2;
}

}  // namespace

ref pSifta_figures(PyObject* module, PyObject* methodSel, PyObject* data, const ref& t, const ref& imf,
                   const ref& reconError) {
    ref n = item(attr(imf, names::shape), 0);
    ref figures = steal(PyList_New(0));
    append(figures, decomposition_figure(module, methodSel, data, t, imf, n));
    append(figures, lane_view(module, methodSel, data, t, imf, n));
    append(figures, reconstruction_error_figure(module, methodSel, t, reconError));
    return figures;
}

namespace {

ref pSifta(PyObject* module, const Args<4>& args) {
    auto [given, FsOrT, methodSel, options] = args;
    CheckedCall checked = check_call("pSifta", given, FsOrT, methodSel, options);
    PyObject* data = checked.signal.ptr();
    // No spectra here, but Fs is still worked out: its failures come before the decomposition.
    ref t = time_axis(module, data, checked.FsOrT.ptr()).t;
    auto [imf, elapsedTime, reconError] = decompose(module, checked.signal, FsOrT, methodSel, checked.options);
    pSifta_figures(module, methodSel, data, t, imf, reconError);
    return finish(module, elapsedTime);
}

const HelpLine pSifta_intro[] = {
    {4, "整合版\"类EMD\"分解函数,调用该函数将会分解并画图(模态分解图,无频谱),会绘制重构误差图。"},
};

}  // namespace

const Function pSifta_function{names::pSifta, front_end_parameters, pSifta,
                               help_text(pSifta_intro, figure_help, page_links)};

}  // namespace sifta
