// Results of many trials consumed in trial order, whichever thread produced
// them, while only a window of them is held at a time. No barrier: the pool
// goes on producing while the calling thread consumes, and the calling thread
// produces too whenever the result it needs next is not there yet.
#pragma once

#include "engine/stop.hpp"
#include "engine/thread_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace sifta::engine {

// How many results are held at once.
inline std::size_t in_order_block(unsigned workers) { return 4 * static_cast<std::size_t>(workers); }

// produce(item, worker) -> a result, on `workers` threads; consume(result&)
// on the calling thread, for item 0, 1, ... in order. First the calling
// thread runs dropped() while the pool starts on the items: when it says
// true, every result is dropped unconsumed and the call returns false. Item
// i is handed out only once item i - window has been consumed, so its slot
// is free.
template <class Dropped, class Produce, class Consume>
bool for_each_in_order_unless(const Dropped& dropped, unsigned workers, std::size_t count, const Produce& produce,
                              const Consume& consume) {
    using Result = decltype(produce(std::size_t{}, 0u));
    if (workers <= 1 || count <= 1) {
        if (dropped()) return false;
        for (std::size_t i = 0; i < count; ++i) {
            Result r = produce(i, 0);
            consume(r);
        }
        return true;
    }
    const std::size_t window = std::min(in_order_block(workers), count);
    std::vector<Result> results(window);
    std::vector<char> made(window, 0);
    std::mutex mutex;
    std::condition_variable ready;
    const Task task = [&](std::size_t i, unsigned worker) {
        Result r = produce(i, worker);
        std::lock_guard<std::mutex> lock(mutex);
        results[i % window] = std::move(r);
        made[i % window] = 1;
        ready.notify_one();
    };
    // No more of the pool's threads than there are items besides the calling thread's.
    Job job(count, static_cast<unsigned>(std::min<std::size_t>(workers - 1, count - 1)), task, window);
    if (dropped()) {
        job.cancel();
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t slot = i % window;
        auto has_it = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return made[slot] != 0;
        };
        // The pool may keep the next result ready trial after trial: the
        // calling thread's watch looks here as well as in its own trials.
        look_if_due();
        while (!has_it()) {
            if (job.run_next()) continue;
            if (job.failed()) break;
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait_for(lock, look_interval, [&] { return made[slot] != 0; });
            lock.unlock();
            look_if_due();
        }
        if (!has_it()) break;  // a task failed: finish() below says how
        consume(results[slot]);
        {
            std::lock_guard<std::mutex> lock(mutex);
            made[slot] = 0;
        }
        // A worker's count of slots at a time, so that the pool's threads
        // wake once for a round of items, not once for each.
        if ((i + 1) % workers == 0) job.make_available(i + 1 + window);
    }
    job.finish();
    return true;
}

template <class Produce, class Consume>
void for_each_in_order(unsigned workers, std::size_t count, const Produce& produce, const Consume& consume) {
    for_each_in_order_unless([] { return false; }, workers, count, produce, consume);
}

}  // namespace sifta::engine
