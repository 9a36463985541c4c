// How a chunk's results travel back from a Dask worker: thousands of small
// arrays cost far more to serialize one by one than their bytes, so the
// chunk packs them into one array and the caller takes views of it.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

namespace sifta::batch {

// The results of a chunk, a list of (imf, elapsedTime, reconError), as
// (values, layout, elapsed): every imf and error one after another in one
// float64 array, layout the rows and columns of each imf. Results
// of any other form (a rebound kSifta's) are returned as they are.
ref pack_results(const ref& results);

// Appends the results of one chunk, packed or not, to `results`; the packed
// arrays come back as views of the one array.
void unpack_results(const ref& part, const ref& results);

}  // namespace sifta::batch
