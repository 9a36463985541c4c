// The batch: many signals in one call, each decomposed exactly as kSifta would
// decompose it after np.random.seed(its seed), locally or on a Dask cluster.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "capi/lookup.hpp"
#include "capi/ops.hpp"
#include "decomposition/names.hpp"

namespace sifta::batch {

class Progress;

// What the batch reads from its options; the per-signal calls never see these keys.
struct Settings {
    ref signal_options;  // the caller's options without the batch's own keys, or None
    long workers = 0;    // 0: all cores
    ref progress;        // True, False or None (decided by the expected duration)
    ref client;          // a dask.distributed.Client or None
};

// Decomposes signals[j] for every j, in order, signal j under seeds[j]; the
// results are a new list. `first` is the batch index of signals[0], so that a
// failing signal is named by its place in the whole batch.
ref run_chunk(PyObject* module, const ref& signals, PyObject* FsOrT, PyObject* methodSel, const ref& options,
              const ref& seeds, Py_ssize_t first, Progress* progress);

// The same batch split into chunks that run on the workers of `client`.
// `signals` is the 2-D array or the list of signals, or a Dask array.
ref run_distributed(PyObject* module, const ref& client, const ref& signals, PyObject* FsOrT, PyObject* methodSel,
                    const ref& options, const ref& seeds, Progress& progress, bool dask_array);

// numpy's module as the module sees it at call time.
inline ref numpy(PyObject* module) { return global(module, names::np); }

// The clock kSifta times itself with.
inline double now(PyObject* module) {
    ref t = call(attr(global(module, names::time), names::time));
    double v = PyFloat_AsDouble(t.ptr());
    if (v == -1.0 && PyErr_Occurred()) throw_current();
    return v;
}

}  // namespace sifta::batch
