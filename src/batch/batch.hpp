// The batch: many signals in one call, each decomposed exactly as kSifta would
// decompose it after np.random.seed(its seed), locally or on a Dask cluster.
#pragma once

#include "capi/python.hpp"

#include "capi/error.hpp"
#include "capi/handle.hpp"
#include "capi/lookup.hpp"
#include "capi/ops.hpp"
#include "vocabulary/names.hpp"

namespace sifta::batch {

class ProgressBar;
class generator_lease;

// What the batch reads from its options; the per-signal calls never see these keys.
struct Settings {
    ref signal_options;  // the caller's options without the batch's own keys, or None
    long workers = 0;    // 0: all cores
    ref progress;        // True, False or None (decided by the expected duration)
    ref client;          // a dask.distributed.Client or None
};

// The batch's own keys read from the caller's options (argument errors for
// bad values), the rest kept for the per-signal calls.
Settings read_settings(PyObject* options);

// Decomposes signals[j] for every j, in order, signal j under seeds[j]: on
// `workers` threads (0: all cores) of the native engine when kSifta would
// run these options there, else through kSifta one signal after another.
// The results are a new list. `first` is the batch index of signals[0], so
// that a failing signal is named by its place in the whole batch.
ref run_chunk(PyObject* module, const ref& signals, PyObject* FsOrT, PyObject* methodSel, const ref& options,
              const ref& seeds, Py_ssize_t first, long workers, ProgressBar* progress);

// kSifta's result for one signal after np.random.seed(seed), the generator
// held; a failure raised as signal `index`'s.
ref decompose_one(PyObject* module, generator_lease& generator, const ref& signal, PyObject* FsOrT, PyObject* methodSel,
                  const ref& options, const ref& seed, Py_ssize_t index);

// The exception that reports signal `index` failing with `cause`.
[[noreturn]] void signal_failed(Py_ssize_t index, py_error&& cause);

// The same batch split into chunks that run on the workers of `client`.
// `signals` is the 2-D array or the list of signals, or a Dask array.
ref run_distributed(PyObject* module, const ref& client, const ref& signals, PyObject* FsOrT, PyObject* methodSel,
                    const ref& options, const ref& seeds, long workers, ProgressBar& progress, bool dask_array);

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
