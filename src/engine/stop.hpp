// Stopping a running decomposition from another thread, or from the calling
// thread's own watch.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>

namespace sifta::engine {

// Owned by the caller; set it (from any thread) to ask a running call to end.
// The engine polls it at every sift and every trial.
using StopFlag = std::atomic<bool>;

// Thrown out of an engine call that saw its stop flag set.
struct Stopped : std::exception {
    const char* what() const noexcept override { return "decomposition stopped"; }
};

// What the calling thread of a run looks at every few milliseconds while the
// run goes on, from inside it (the module looks for Ctrl-C there); it asks the
// run to end through the run's stop flag.
class Watch {
public:
    virtual void look() = 0;

protected:
    ~Watch() = default;
};

// The watch of this thread for the life of the object.
class Watching {
public:
    explicit Watching(Watch& watch);
    ~Watching();
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;
};

// How often a watch looks: often enough that Ctrl-C ends a run well within
// a second, seldom enough that looking costs nothing measurable.
constexpr auto look_interval = std::chrono::milliseconds(20);

// Calls this thread's watch when its last look is long enough ago.
void look_if_due();

inline void throw_if_stopped(const StopFlag& stop) {
    look_if_due();
    if (stop.load(std::memory_order_relaxed)) throw Stopped();
}

// Whether this thread has a watch (a thread's own variable is a call away in
// a shared library).
bool watched();

// throw_if_stopped for the steps of one run, each about `samples` samples of
// work: the clock is read at the first step and then once look_samples have
// passed (at every step of a long signal), and the thread's watch is looked
// up once per run, not per step.
class Pace {
public:
    // Samples of work between two readings of the clock: a few hundred
    // microseconds of sifting.
    static constexpr std::size_t look_samples = std::size_t{1} << 16;

    Pace() : watch(watched()) {}
    void step(const StopFlag& stop, std::size_t samples) {
        if (watch && (since_look += samples) >= look_samples) {
            since_look = 0;
            look_if_due();
        }
        if (stop.load(std::memory_order_relaxed)) throw Stopped();
    }

private:
    bool watch;
    std::size_t since_look = look_samples;
};

}  // namespace sifta::engine
