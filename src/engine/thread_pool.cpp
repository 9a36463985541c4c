#include "engine/thread_pool.hpp"

namespace sifta::engine {

ThreadPool::ThreadPool(unsigned workers) : workers(workers < 1 ? 1 : workers) {
    threads.reserve(this->workers - 1);
    for (unsigned w = 1; w < this->workers; ++w) threads.emplace_back([this, w] { serve(w); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
}

// Takes items until none are left or a task has failed.
void ThreadPool::work(unsigned worker) {
    std::unique_lock<std::mutex> lock(mutex);
    while (next < count && !failure) {
        const std::size_t item = next++;
        lock.unlock();
        try {
            (*task)(item, worker);
        } catch (...) {
            lock.lock();
            if (!failure) failure = std::current_exception();
            continue;
        }
        lock.lock();
    }
}

void ThreadPool::serve(unsigned worker) {
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        wake.wait(lock, [&] { return closing || round != seen; });
        if (closing) return;
        seen = round;
        ++busy;
        lock.unlock();
        work(worker);
        lock.lock();
        if (--busy == 0) done.notify_all();
    }
}

void ThreadPool::for_each(std::size_t items, const std::function<void(std::size_t, unsigned)>& run) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        task = &run;
        count = items;
        next = 0;
        failure = nullptr;
        ++round;
    }
    wake.notify_all();
    work(0);
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return busy == 0; });
    task = nullptr;
    count = 0;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace sifta::engine
