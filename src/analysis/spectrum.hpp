// The Hilbert spectrum as kHHT returns it, for kHHT itself and the figures.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "capi/names.hpp"

namespace sifta::analysis {

// (spectrum, f, t) of checked modes: the spectrum summed over the rows,
// dense (bins x time blocks) or scipy.sparse's csc_matrix when options ask.
ref hilbert_spectrum(const char* function, const ref& modes, PyObject* FsOrT, const ref& options);

}  // namespace sifta::analysis
