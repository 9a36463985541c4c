// The batch on this machine's cores through the native engine, as kSifta's
// native path runs each signal: the signal prepared with the GIL held (its
// samples, its noise drawn under its seed), sifted on a pool with the GIL
// released, its result made in input order as soon as it is done.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "native/pipeline.hpp"

#include <optional>

namespace sifta {
struct Method;
}

namespace sifta::batch {

class ProgressBar;
class dask_task;

struct NativeRun {
    native::Plan plan;  // read once for the whole batch, one thread per signal
};

// How kSifta would run each signal by `method` with these options on the
// native engine; empty when it would take another path (a method the engine
// does not have, 'engine': 'pyemd', a rebound collaborator, a rebound kSifta
// or method function).
std::optional<NativeRun> native_run(PyObject* module, const Method& method, PyObject* options);

// Decomposes signals[j], j = 0.., under seeds[j] on `workers` threads (0: all
// cores); the results, in order, are a new list. A failing signal raises
// what kSifta raises for it, named by its index. `task`, when given, is the
// Dask task that stops the batch once it is cancelled.
ref run_native(PyObject* module, const NativeRun& run, const ref& signals, PyObject* FsOrT, PyObject* methodSel,
               const ref& options, const ref& seeds, Py_ssize_t first, unsigned workers, ProgressBar* progress,
               const dask_task* task);

}  // namespace sifta::batch
