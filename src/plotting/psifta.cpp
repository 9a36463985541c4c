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

#include <algorithm>

namespace sifta {
namespace {

// The signal on top, then every row of the matrix, the residual included, on
// a row of its own numbered like the modes (pSiftaResult names a trend).
ref decomposition_figure(PyObject* module, PyObject* methodSel, PyObject* data, const ref& t, const ref& imf,
                         const ref& n, const Style& style) {
    auto [fig1, axs1, rows, grown] = row_grid(module, style, methodSel, "分解结果", n, 1, 8, 10);

    call(attr(item(axs1, 0), names::plot), t, data);
    call(attr(item(axs1, 0), names::set_ylabel), text("原始信号"));
    for_range(n, [&](const ref& i) {
        ref k = add(i, integer(1));
        const bool trend = style.last == LastRow::trend && equal(k, n);
        call(attr(row(axs1, k), names::plot), t, row(imf, i));
        call(attr(row(axs1, k), names::set_ylabel), trend ? text(trend_label) : label("IMF ", k));
    });
    call(attr(item(axs1, -1), names::set_xlabel), text("时间(s)"));

    fit_rows(fig1, rows);
    call(pyplot(module, names::tight_layout));
    call_kw(pyplot(module, names::subplots_adjust), {{names::top, grid_top(style, grown)}});
    return fig1;
}

// [value] * len(t): the lane coordinate of every sample.
ref lane(const ref& value, const ref& t) {
    ref one = steal(PyList_New(0));
    check(PyList_Append(one.ptr(), value.ptr()));
    return steal(PySequence_Repeat(one.ptr(), length(t)));
}

// The name of the last lane: "Res", the trend, or a mode like the others.
ref last_lane_label(const Style& style, const ref& n) {
    if (style.last == LastRow::trend) return text(trend_label);
    return style.last == LastRow::mode ? label("IMF", n) : text("Res");
}

// "原始信号", "IMF1" ... "IMF<n-1>", "Res": one text per lane.
ref lane_labels(const ref& n, const Style& style) {
    ref labels = steal(PyList_New(0));
    check(PyList_Append(labels.ptr(), text("原始信号").ptr()));
    for_range(sub(n, integer(1)),
              [&](const ref& i) { check(PyList_Append(labels.ptr(), label("IMF", add(i, integer(1))).ptr())); });
    check(PyList_Append(labels.ptr(), last_lane_label(style, n).ptr()));
    return labels;
}

// pSiftaResult's lanes: matplotlib's ten colours while they suffice, then
// tab20's twenty, then as many as there are lanes spread over turbo.
void colour_lanes(PyObject* module, const ref& ax2, long rows) {
    if (rows <= 10) return;
    ref maps = attr(steal(PyImport_Import(names::matplotlib.object)), names::colormaps);
    ref lanes = call(attr(global(module, names::np), names::arange), integer(rows));
    ref colours = rows <= 20 ? call(item(maps, names::tab20), lanes)
                             : call(item(maps, names::turbo), div(lanes, integer(rows - 1)));
    ref lines = call(attr(ax2, names::get_lines));
    for (Py_ssize_t k = 0, count = length(lines); k < count && k < rows; ++k) {
        call(attr(item(lines, k), names::set_color), item(colours, k));
    }
}

// The legend: pSifta's where matplotlib puts it; pSiftaResult's to the right
// of the axes, where it covers no lane.
void lane_legend(const ref& fig2, const ref& ax2, const Style& style, long rows) {
    if (!style.own) {
        // Placed where matplotlib's search for the best place puts it beside
        // these lanes; the search itself, over every sample of every lane,
        // takes seconds at many rows and warns that it is slow.
        ref legend = call(attr(ax2, names::legend));
        call(attr(legend, names::set_loc), names::upper_left);
        return;
    }
    ref beside = steal(Py_BuildValue("(dd)", 1.12, 0.5));
    call_kw(attr(ax2, names::legend), {{names::loc, names::center_left},
                                       {names::bbox_to_anchor, beside},
                                       {names::fontsize, integer(rows > upright_label_rows ? 8 : 10)}});
    call_kw(attr(fig2, names::subplots_adjust), {{names::left, real(0.0)}, {names::right, real(0.75)}});
}

// The signal on lane 0, mode k on lane k, the residual on lane n.
ref lane_view(PyObject* module, PyObject* methodSel, PyObject* data, const ref& t, const ref& imf, const ref& n,
              const Style& style) {
    const long rows = rows_with_signal(n);
    ref fig2 = style.own
                   ? call_kw(pyplot(module, names::figure),
                             {{names::figsize, figure_size(style, 10, 6, std::max(6.0, grown_height(rows, 0.2, 3.0)))}})
                   : call(pyplot(module, names::figure));
    ref ax2 = call_kw(attr(fig2, names::add_subplot), {{names::projection, names::projection_3d}});

    call_kw(attr(ax2, names::plot), {{names::label, text("原始信号")}, {names::linewidth, integer(2)}}, t,
            lane(integer(0), t), data);
    for_range(sub(n, integer(1)), [&](const ref& i) {
        ref k = add(i, integer(1));
        call_kw(attr(ax2, names::plot), {{names::label, label("IMF", k)}}, t, lane(k, t), row(imf, i));
    });
    call_kw(attr(ax2, names::plot), {{names::label, last_lane_label(style, n)}}, t, lane(n, t), item(imf, -1));
    if (style.own) colour_lanes(module, ax2, rows);

    call(attr(ax2, names::set_xlabel), text("时间(s)"));
    // pSiftaResult's lane label clear of the lane names.
    if (style.own) {
        call_kw(attr(ax2, names::set_ylabel), {{names::labelpad, integer(18)}}, text("分量"));
    } else {
        call(attr(ax2, names::set_ylabel), text("分量"));
    }
    call(attr(ax2, names::set_yticks), call(builtin_range(), add(n, integer(1))));
    call(attr(ax2, names::set_yticklabels), lane_labels(n, style));
    call(attr(ax2, names::set_zlabel), text("幅值"));
    if (rows > upright_label_rows) {
        call_kw(attr(ax2, names::tick_params), {{names::axis, names::y}, {names::labelsize, integer(7)}});
    }
    lane_legend(fig2, ax2, style, rows);
    call_kw(attr(fig2, names::suptitle), {{names::fontsize, integer(16)}}, title(methodSel, "分解-三维展开图"));
    return fig2;
}

}  // namespace

ref pSifta_figures(PyObject* module, PyObject* methodSel, PyObject* data, const ref& t, const ref& imf,
                   const ref& reconError, const Style& style) {
    ref n = item(attr(imf, names::shape), 0);
    ref figures = steal(PyList_New(0));
    append(figures, decomposition_figure(module, methodSel, data, t, imf, n, style));
    append(figures, lane_view(module, methodSel, data, t, imf, n, style));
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
    pSifta_figures(module, methodSel, data, t, imf, reconError, front_end_style);
    return finish(module, elapsedTime);
}

const HelpLine pSifta_intro[] = {
    {4, "整合版\"类EMD\"分解函数,调用该函数将会分解并画图(模态分解图,无频谱),会绘制重构误差图。"},
};

}  // namespace

const Function pSifta_function{names::pSifta, front_end_parameters, pSifta,
                               help_text(pSifta_intro, figure_help, page_links)};

}  // namespace sifta
