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

struct Decomposition {
    ref imf;
    ref elapsedTime;
    ref reconError;
};

// kSifta with the front-end's checked signal and options and its own FsOrT
// and methodSel, unpacked into exactly three.
Decomposition decompose(PyObject* module, const ref& data, PyObject* FsOrT, PyObject* methodSel, const ref& options);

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

// imf[i] for an index object produced by range.
inline ref row(const ref& imf, const ref& i) { return item(imf.ptr(), i.ptr()); }

}  // namespace sifta
