// pSiftaandFFT: decompose, then draw every row beside its magnitude spectrum
// and the reconstruction error. The two figures are drawn by
// pSiftaandFFT_figures, which pSiftaResult shares.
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

// The bottom row's name: "Res", the trend, or a mode like the others.
ref last_row_label(const Style& style, const ref& n) {
    if (style.last == LastRow::trend) return text(trend_label);
    return style.last == LastRow::mode ? label("IMF ", n) : text("Res");
}

// The signal, then the modes, then the residual, each beside its magnitude
// spectrum; only the bottom row carries x-labels.
ref spectrum_figure(PyObject* module, PyObject* methodSel, PyObject* data, const ref& t, const ref& Fs, const ref& imf,
                    const ref& n, const Style& style) {
    auto [fig1, axs1, rows, grown] = row_grid(module, style, methodSel, "分解结果与频谱对照图", n, 2, 12, 12);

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
    ref name = last_row_label(style, n);
    call(attr(cell(axs1, bottom, 0), names::plot), t, residual);
    call(attr(cell(axs1, bottom, 0), names::set_ylabel), name);
    call(attr(cell(axs1, bottom, 0), names::set_xlabel), text("时间(s)"));
    call_kw(attr(cell(axs1, bottom, 1), names::magnitude_spectrum), {{names::Fs, Fs}}, residual);
    call(attr(cell(axs1, bottom, 1), names::set_ylabel), add(name, text(" 频谱")));
    call(attr(cell(axs1, bottom, 1), names::set_xlabel), text("频率(Hz)"));

    fit_rows(fig1, rows);
    call(pyplot(module, names::tight_layout));
    call_kw(pyplot(module, names::subplots_adjust), {{names::top, grid_top(style, grown)}});
    return fig1;
}

}  // namespace

ref pSiftaandFFT_figures(PyObject* module, PyObject* methodSel, PyObject* data, const TimeAxis& axis, const ref& imf,
                         const ref& reconError, const Style& style) {
    ref n = item(attr(imf, names::shape), 0);
    ref figures = steal(PyList_New(0));
    append(figures, spectrum_figure(module, methodSel, data, axis.t, axis.Fs, imf, n, style));
    append(figures, reconstruction_error_figure(module, methodSel, axis.t, reconError));
    return figures;
}

namespace {

ref pSiftaandFFT(PyObject* module, const Args<4>& args) {
    auto [given, FsOrT, methodSel, options] = args;
    CheckedCall checked = check_call("pSiftaandFFT", given, FsOrT, methodSel, options);
    PyObject* data = checked.signal.ptr();
    TimeAxis axis = time_axis(module, data, checked.FsOrT.ptr());
    auto [imf, elapsedTime, reconError] = decompose(module, checked.signal, FsOrT, methodSel, checked.options);
    pSiftaandFFT_figures(module, methodSel, data, axis, imf, reconError, front_end_style);
    return finish(module, elapsedTime);
}

const HelpLine pSiftaandFFT_intro[] = {
    {4, "整合版\"类EMD\"分解函数,调用该函数将会分解并画图(模态分解图与各IMF分量频谱对照图),会绘制重构误差图。"},
};

const HelpLine blank_line[] = {{0, ""}};

}  // namespace

const Function pSiftaandFFT_function{names::pSiftaandFFT, front_end_parameters, pSiftaandFFT,
                                     help_text(pSiftaandFFT_intro, figure_help, blank_line, page_links)};

}  // namespace sifta
