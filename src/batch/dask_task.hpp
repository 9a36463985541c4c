// The Dask task that this thread runs, if it runs one. A batch given up by
// its caller (Ctrl-C, or another chunk's failure) cancels its chunks; a chunk
// already running notices before its next signal and stops, so that the
// worker is free again.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

namespace sifta::batch {

class dask_task {
public:
    // The task of this thread on a Dask worker; none elsewhere.
    dask_task();
    // True once the scheduler has cancelled the task.
    bool cancelled() const;

private:
    ref worker_;
    ref key_;
};

}  // namespace sifta::batch
