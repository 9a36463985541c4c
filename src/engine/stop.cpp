/*
 * Keeps one watch per thread with the time its next look is due; a thread without one returns
 * before reading the clock.
 */
#include "engine/stop.hpp"

#include <chrono>

namespace sifta::engine {
namespace {

struct ThreadWatch {
    Watch* watch = nullptr;
    std::chrono::steady_clock::time_point due;
};

thread_local ThreadWatch current;

}  // namespace

Watching::Watching(Watch& watch) { current = {&watch, std::chrono::steady_clock::now() + look_interval}; }

Watching::~Watching() { current = {}; }

bool watched() { return current.watch != nullptr; }

void look_if_due() {
    if (!current.watch) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < current.due) return;
    // Counted from now, so missed intervals are not made up, and set before look() in case that
    // polls again.
    current.due = now + look_interval;
    current.watch->look();
}

}  // namespace sifta::engine
