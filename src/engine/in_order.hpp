// Results of many trials consumed in trial order, whichever thread produced
// them, while only a window of them is held at a time. No barrier and no
// thread in between: the thread that makes the next result to consume
// consumes it, and the ones after it that are there, so that the pool goes on
// while the calling thread is busy elsewhere (or produces as well).
#pragma once

#include "engine/stop.hpp"
#include "engine/thread_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace sifta::engine {

// How many results are held at once.
inline std::size_t in_order_block(unsigned workers) { return 4 * static_cast<std::size_t>(workers); }

// produce(item, worker) -> a result, on `workers` threads; consume(result&)
// for item 0, 1, ... in order, one at a time, on any of them. Item i is
// handed out only once item i - window has been consumed, so its slot is free.
template <class Produce, class Consume>
void for_each_in_order(unsigned workers, std::size_t count, const Produce& produce, const Consume& consume) {
    using Result = decltype(produce(std::size_t{}, 0u));
    if (workers <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            Result r = produce(i, 0);
            consume(r);
        }
        return;
    }
    const std::size_t window = std::min(in_order_block(workers), count);
    std::vector<Result> results(window);
    std::vector<char> made(window, 0);
    std::mutex mutex;
    std::condition_variable moved;      // more items handed out, or the last one consumed
    std::size_t consumed = 0;           // under `mutex`
    bool consuming = false;             // a thread is consuming: the others leave their results
    std::atomic<std::size_t> steps{0};  // times `moved` was notified, for a wait without the mutex
    std::unique_ptr<Job> job;

    // The results from `consumed` on that are there, with the mutex let go
    // while each is consumed (its slot is not handed out again until then).
    auto consume_ready = [&](std::unique_lock<std::mutex>& lock) {
        consuming = true;
        while (consumed < count && made[consumed % window] != 0) {
            const std::size_t slot = consumed % window;
            lock.unlock();
            look_if_due();  // the calling thread may consume result after result
            consume(results[slot]);
            lock.lock();
            made[slot] = 0;
            ++consumed;
            // A worker's count of slots at a time, so that the pool's threads
            // wake once for a round of items, not once for each.
            if (consumed % workers != 0 && consumed < count) continue;
            lock.unlock();
            job->make_available(consumed + window);
            lock.lock();
            steps.fetch_add(1, std::memory_order_release);
            moved.notify_all();
        }
        consuming = false;
    };
    const Task task = [&](std::size_t i, unsigned worker) {
        Result r = produce(i, worker);
        std::unique_lock<std::mutex> lock(mutex);
        results[i % window] = std::move(r);
        made[i % window] = 1;
        if (!consuming && i == consumed) consume_ready(lock);
    };
    // No more of the pool's threads than there are items besides the calling thread's.
    job = std::make_unique<Job>(count, static_cast<unsigned>(std::min<std::size_t>(workers - 1, count - 1)), task, 0);
    job->make_available(window);
    auto all_consumed = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return consumed == count;
    };
    while (!all_consumed()) {
        if (job->run_next()) continue;
        if (job->failed()) break;
        const std::size_t seen = steps.load(std::memory_order_acquire);
        if (all_consumed()) break;
        spin_while([&] { return steps.load(std::memory_order_acquire) == seen; });
        {
            std::unique_lock<std::mutex> lock(mutex);
            moved.wait_for(lock, look_interval, [&] { return steps.load() != seen || consumed == count; });
        }
        look_if_due();
    }
    job->finish();
}

}  // namespace sifta::engine
