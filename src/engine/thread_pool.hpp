// A small pool of worker threads for one ensemble run.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sifta::engine {

class ThreadPool {
public:
    // workers threads in all, the calling thread counted as worker 0.
    explicit ThreadPool(unsigned workers);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    unsigned size() const { return workers; }

    // Runs task(item, worker) for every item in [0, count), each once, and
    // returns when all have finished. The first exception a task throws
    // stops the hand-out of further items and is rethrown here.
    void for_each(std::size_t count, const std::function<void(std::size_t, unsigned)>& task);

private:
    void serve(unsigned worker);
    void work(unsigned worker);

    unsigned workers;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    const std::function<void(std::size_t, unsigned)>* task = nullptr;
    std::size_t count = 0, next = 0;
    unsigned busy = 0;
    unsigned long round = 0;
    bool closing = false;
    std::exception_ptr failure;
};

}  // namespace sifta::engine
