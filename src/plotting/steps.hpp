// The four steps that pSifta and pSiftaandFFT share, and the small pieces of
// drawing both use. Every pyplot and numpy name is looked up in the module
// namespace at its use, so a stand-in bound over `plt` or `np` sees the calls.
#pragma once

#include "capi/python.hpp"

#include "capi/function.hpp"
#include "capi/handle.hpp"
#include "capi/lookup.hpp"
#include "capi/names.hpp"
#include "capi/ops.hpp"
#include "plotting/names.hpp"
#include "vocabulary/names.hpp"

namespace sifta {

// What the last row of a mode matrix is.
enum class LastRow {
    residual,  // the front-ends' names: "IMF n" beside the signal, "Res" in the 3-D view and the spectra
    trend,     // the EMD family's last row, named "趋势" in every figure
    mode,      // EWT's and VMD's last row, a mode like the others
};

// How a figure set is drawn. The front-ends keep their specified calls
// (`own` false, LastRow::residual); pSiftaResult's figures grow with their
// rows, give every lane of the 3-D view a colour and its legend a place
// outside the axes, and name the last row.
struct Style {
    bool own;
    LastRow last;
};

inline constexpr Style front_end_style{false, LastRow::residual};

// The last row of an EMD-family result, in pSiftaResult's figures.
inline constexpr const char* trend_label = "趋势";

// Rows beyond this many overprint their labels at the front-ends' figure
// sizes: such figures get smaller ticks, fewer of them, time (or frequency)
// tick labels on the bottom row alone, and upright labels turned level
// (their texts unchanged).
constexpr long upright_label_rows = 10;

// What both front-ends take, and hand on to kSifta unchanged.
inline constexpr Parameter front_end_parameters[] = {
    names::data, names::FsOrT, names::methodSel, {names::options, Default::none_object}};

// The time axis of the curves and the sampling frequency of the spectra.
struct TimeAxis {
    ref t;
    ref Fs;
};

// A scalar FsOrT is the sampling frequency; anything else is the time vector
// itself, its first interval giving Fs. Runs before any decomposition, so a
// short time vector fails before any work is done.
TimeAxis time_axis(PyObject* module, PyObject* data, PyObject* FsOrT);

struct SiftaResult {
    ref imf;
    ref elapsedTime;
    ref reconError;
};

// kSifta with the front-end's checked signal and options and its own FsOrT
// and methodSel, unpacked into exactly three.
SiftaResult decompose(PyObject* module, const ref& data, PyObject* FsOrT, PyObject* methodSel, const ref& options);

// The reconstruction error over time, titled with its root-mean-square value;
// returns the figure.
ref reconstruction_error_figure(PyObject* module, PyObject* methodSel, const ref& t, const ref& reconError);

// Lays out the current figure: the last one drawn.
void lay_out_last(PyObject* module);

// Lays out the current figure, shows every open figure, hands back the time.
ref finish(PyObject* module, const ref& elapsedTime);

// figures.append(figure)
inline void append(const ref& figures, const ref& figure) { check(PyList_Append(figures.ptr(), figure.ptr())); }

// plt.<name>, looked up afresh.
inline ref pyplot(PyObject* module, const Name& name) { return attr(global(module, names::plt), name); }

// format(methodSel, "") followed by the rest of a title.
ref title(PyObject* methodSel, const char* rest);

// head + str(k) + tail: the row labels "IMF 2", "IMF2", "IMF 2 频谱".
ref label(const char* head, const ref& k, const char* tail = "");

// A figure size in inches, as the tuple (width, height).
ref size(long width, long height);

// pSiftaResult's height in inches for `rows` rows: `row_height` a row and
// `margin` for the titles.
double grown_height(long rows, double row_height, double margin);

// The front-ends' (width, height); pSiftaResult's (width, grown).
ref figure_size(const Style& style, long width, long height, double grown);

// The top of the grid under a figure's title: the front-ends' 0.95; for
// pSiftaResult, 0.8 inch below the top of its grown height.
ref grid_top(const Style& style, double grown);

// n + 1: the rows of a figure that draws the signal above n modes.
long rows_with_signal(const ref& n);

// A figure of the signal and n modes, one row each: plt.subplots(n + 1,
// columns, figsize=...) with the title prefix and `heading` as its title.
struct RowGrid {
    ref fig1, axs1;
    long rows;
    double grown;  // pSiftaResult's height
};
RowGrid row_grid(PyObject* module, const Style& style, PyObject* methodSel, const char* heading, const ref& n,
                 long columns, long width, long height);

// The mend for many rows (see upright_label_rows), applied to every axes of
// the figure; nothing for fewer rows.
void fit_rows(const ref& figure, long rows);

// imf[i] for an index object produced by range.
inline ref row(const ref& imf, const ref& i) { return item(imf.ptr(), i.ptr()); }

}  // namespace sifta
