// Stopping a running decomposition from another thread.
#pragma once

#include <atomic>
#include <exception>

namespace sifta::engine {

// Owned by the caller; set it (from any thread) to ask a running call to end.
// The engine polls it at every sift and every trial.
using StopFlag = std::atomic<bool>;

// Thrown out of an engine call that saw its stop flag set.
struct Stopped : std::exception {
    const char* what() const noexcept override { return "decomposition stopped"; }
};

inline void throw_if_stopped(const StopFlag& stop) {
    if (stop.load(std::memory_order_relaxed)) throw Stopped();
}

}  // namespace sifta::engine
