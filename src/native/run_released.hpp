// Engine work runs with the GIL released, on a thread of its own, while the
// calling thread keeps answering Ctrl-C: it wakes every few milliseconds,
// takes the GIL back, runs the interpreter's signal handlers and, when one of
// them raises, stops the work through the engine's stop flag and raises that
// exception once the work has ended.
#pragma once

#include "capi/python.hpp"
#include "engine/stop.hpp"

#include <exception>
#include <functional>

namespace sifta::native {

// Runs work(stop) to its end and returns; rethrows what it threw (an engine
// error as the Python exception that names it). Must be called with the GIL
// held; the GIL is free while the work runs.
void run_released(const std::function<void(const engine::StopFlag&)>& work);

// An engine error as the Python exception PyEMD raises for the same input
// (ValueError for a signal it cannot sift); anything else rethrown as it is.
[[noreturn]] void raise_engine_error(const std::exception_ptr& failure);

}  // namespace sifta::native
