// The Hilbert spectrum as kHHT returns it, for kHHT itself and the figures.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "capi/names.hpp"

#include <cstddef>

namespace sifta::analysis {

// pHilbert's image has about this many columns unless 'timeBlock' says
// otherwise (its row's default, None).
constexpr std::size_t image_columns = 1000;

// (spectrum, f, t) of checked modes, with the options as `function` reads
// them: the spectrum summed over the rows, dense (bins x time blocks) or
// scipy.sparse's csc_matrix when the function reads 'sparse' and it asks.
ref hilbert_spectrum(const Name& function, const ref& modes, PyObject* FsOrT, const ref& options);

}  // namespace sifta::analysis
