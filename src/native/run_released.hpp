// Engine work runs on the calling thread with the GIL released. On the main
// thread, where the interpreter runs its signal handlers, the engine's watch
// takes the GIL back every few milliseconds to run them; when one raises
// (Ctrl-C), the work is stopped through its stop flag and that exception is
// raised once the work has ended.
#pragma once

#include "engine/stop.hpp"

#include <exception>
#include <functional>

namespace sifta::native {

// Runs work(stop) to its end and returns; rethrows what it threw (an engine
// error as the Python exception that names it). Must be called with the GIL
// held; the GIL is free while the work runs.
void run_released(const std::function<void(const engine::StopFlag&)>& work);
// The same with a stop flag of the caller's, which Ctrl-C then sets.
void run_released(const std::function<void(const engine::StopFlag&)>& work, engine::StopFlag& stop);

// An engine error as the Python exception PyEMD raises for the same input
// (ValueError for a signal it cannot sift); anything else rethrown as it is.
[[noreturn]] void raise_engine_error(const std::exception_ptr& failure);

}  // namespace sifta::native
