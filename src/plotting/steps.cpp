/*
 * Carries a plotting call from FsOrT through kSifta to the finished figures. Callers take the time
 * axis first, decompose with kSifta, build a grid with row_grid, compact it with fit_rows once its
 * curves are drawn, and end with the reconstruction error figure. The layout calls name no figure:
 * they act on pyplot's current one, so the order in which figures are created decides which is
 * laid out.
 */
#include "plotting/steps.hpp"

#include "capi/error.hpp"
#include "vocabulary/names.hpp"

#include <algorithm>

namespace sifta {

TimeAxis time_axis(PyObject* module, PyObject* data, PyObject* FsOrT) {
    if (truth(call(attr(global(module, names::np), names::isscalar), FsOrT))) {
        ref Fs = borrow(FsOrT);
        ref m = steal(PyLong_FromSsize_t(length(data)));
        // Sample k falls at k / Fs: five samples at Fs = 100 give 0, 0.01, 0.02, 0.03 and 0.04.
        ref t = div(call(attr(global(module, names::np), names::arange), m), Fs);
        return {t, Fs};
    }
    ref t = borrow(FsOrT);
    // Fetching the second sample makes a vector of one entry fail here. Only this first interval
    // counts, so times starting 0, 0.01 give Fs = 100 whatever the later spacing.
    ref later = item(t, 1);
    ref first = item(t, 0);
    return {t, div(integer(1), sub(later, first))};
}

SiftaResult decompose(PyObject* module, const ref& data, PyObject* FsOrT, PyObject* methodSel, const ref& options) {
    auto [imf, elapsedTime, reconError] = unpack<3>(call(global(module, names::kSifta), data, FsOrT, methodSel, options));
    return {imf, elapsedTime, reconError};
}

ref reconstruction_error_figure(PyObject* module, PyObject* methodSel, const ref& t, const ref& reconError) {
    auto [fig, ax] = unpack<2>(call_kw(pyplot(module, names::subplots), {{names::figsize, size(8, 4)}}));
    call(attr(ax, names::plot), t, reconError);
    call(attr(ax, names::set_xlabel), text("时间(s)"));
    call(attr(ax, names::set_ylabel), text("重构误差"));

    ref sqrt = attr(global(module, names::np), names::sqrt);
    ref mean = attr(global(module, names::np), names::mean);
    // Errors of 3 and 4 have a mean square of 12.5, so the title shows 3.54e+00.
    ref rms_error = call(sqrt, call(mean, power(reconError, integer(2))));

    ref heading = add(title(methodSel, "重构误差 (RMSE: "), steal(PyObject_Format(rms_error.ptr(), text(".2e").ptr())));
    heading = add(heading, text(")"));
    call(attr(ax, names::set_title), heading);
    return fig;
}

void lay_out_last(PyObject* module) { call(pyplot(module, names::tight_layout)); }

ref finish(PyObject* module, const ref& elapsedTime) {
    // Must precede show: once a blocking show returns and its windows are closed, tight_layout
    // would act on a new, empty figure.
    lay_out_last(module);
    call(pyplot(module, names::show));
    return elapsedTime;
}

ref title(PyObject* methodSel, const char* rest) {
    ref prefix = steal(PyObject_Format(methodSel, text("").ptr()));
    return add(prefix, text(rest));
}

ref label(const char* head, const ref& k, const char* tail) {
    return add(add(text(head), steal(PyObject_Str(k.ptr()))), text(tail));
}

ref size(long width, long height) { return steal(Py_BuildValue("(ll)", width, height)); }

double grown_height(long rows, double row_height, double margin) {
    // Six rows at 0.8 with a margin of 2.0 give 6.8 inches.
    return margin + row_height * static_cast<double>(rows);
}

ref figure_size(const Style& style, long width, long height, double grown) {
    return style.own ? steal(Py_BuildValue("(ld)", width, grown)) : size(width, height);
}

// At a grown height of 6.8 the top is 1 - 0.8 / 6.8, about 0.88. The height must exceed 0.8 for
// the top to stay positive.
ref grid_top(const Style& style, double grown) { return real(style.own ? 1.0 - 0.8 / grown : 0.95); }

long rows_with_signal(const ref& n) {
    const long modes = PyLong_AsLong(n.ptr());
    // -1 is also a valid integer, so only a pending exception marks a failed conversion.
    if (modes == -1 && PyErr_Occurred()) throw_current();
    return modes + 1;
}

RowGrid row_grid(PyObject* module, const Style& style, PyObject* methodSel, const char* heading, const ref& n,
                 long columns, long width, long height) {
    const long rows = rows_with_signal(n);
    const double grown = grown_height(rows, 0.8, 2.0);
    // With at least one mode there are two or more rows, so axs1 is an array: indexed by row alone
    // for one column, by [row, column] for more.
    auto [fig1, axs1] =
        unpack<2>(call_kw(pyplot(module, names::subplots), {{names::figsize, figure_size(style, width, height, grown)}},
                          add(n, integer(1)), integer(columns)));
    call_kw(attr(fig1, names::suptitle), {{names::fontsize, integer(16)}}, title(methodSel, heading));
    return {fig1, axs1, rows, grown};
}

// Call it before tight_layout, which measures the tick and axis labels as they then stand.
void fit_rows(const ref& figure, long rows) {
    if (rows <= upright_label_rows) return;
    // Three tick labels fit a row of the figure down to about 9.8 points of
    // text per inch of height per row (measured on the stacked figures).
    const double height = PyFloat_AsDouble(call(attr(figure, names::get_figheight)).ptr());
    if (height == -1.0 && PyErr_Occurred()) throw_current();
    // The cast truncates before the clamp: 12 inches over 20 rows gives 5.88, hence 5 points,
    // while 40 rows give 2 and are raised to 4.
    const long points = std::clamp(static_cast<long>(9.8 * height / static_cast<double>(rows)), 4L, 8L);
    ref axes = attr(figure, names::axes);
    // The figure's axes form a flat list across all columns, so each one is asked for its grid
    // position; every axes must therefore belong to a subplot grid.
    for (Py_ssize_t i = 0, n = length(axes); i < n; ++i) {
        ref ax = item(axes, i);
        // Every row has the same time (or frequency) axis: the bottom row's
        // tick labels serve them all, and the others' space goes to the rows.
        const bool bottom = truth(call(attr(call(attr(ax, names::get_subplotspec)), names::is_last_row)));
        call_kw(attr(ax, names::tick_params),
                {{names::labelsize, integer(points)}, {names::labelbottom, borrow(bottom ? Py_True : Py_False)}});
        // Two intervals mean at most three ticks, the number the font size above is reckoned for.
        call_kw(attr(ax, names::locator_params), {{names::axis, names::y}, {names::nbins, integer(2)}});
        // Right alignment makes a level label grow outwards, away from the axes, instead of across
        // the tick labels.
        call_kw(attr(attr(attr(ax, names::yaxis), names::label), names::set), {{names::rotation, integer(0)},
                                                                               {names::horizontalalignment, names::right},
                                                                               {names::verticalalignment, names::center}});
    }
}

}  // namespace sifta
