#include "engine/thread_pool.hpp"

#include "engine/stop.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace sifta::engine {

// The one pool of the process. Everything below is guarded by `mutex`.
class Pool {
public:
    static Pool& instance();

    void add(Job& job);
    void remove(Job& job);
    // Starts threads until there are as many as the jobs ask for, or the
    // system refuses one (then the next job tries again).
    void grow();
    // A job has items to hand out; under `mutex`.
    void post() { posted.fetch_add(1, std::memory_order_release); }
    void wake_threads() { wake.notify_all(); }

    std::mutex mutex;
    // Blocks given back by the runs, [0, spare_count); a fixed array, so
    // that giving one back cannot fail.
    std::array<Block, spare_blocks> spares;
    std::size_t spare_count = 0;
    // When a run last took or gave back a block.
    std::chrono::steady_clock::time_point blocks_used;

private:
    Pool() = default;
    void serve();
    Job* open_job();
    // Waits, asleep, until a job has items or a fork is under way; the spares
    // go back to the system once no run has used blocks for spare_time.
    template <class Found>
    void sleep_until_found(std::unique_lock<std::mutex>& lock, const Found& found);

    static void prepare_fork();
    static void after_fork_in_parent();
    static void after_fork_in_child();

    std::vector<std::thread> threads;
    std::vector<Job*> jobs;  // jobs that take pool threads
    std::condition_variable wake, ended;
    std::size_t wanted = 0;   // pool threads the jobs ask for, in all
    std::size_t serving = 0;  // threads started and not yet ended
    bool pausing = false;     // a fork is under way: threads end, none start
    bool refused = false;
    // Counts the hand-outs, for threads that wait awake without the mutex.
    std::atomic<std::uint64_t> posted{0};
};

Pool& Pool::instance() {
    // Never destroyed: a thread still serving at exit must find it there.
    static Pool* pool = [] {
        auto* p = new Pool;
        pthread_atfork(prepare_fork, after_fork_in_parent, after_fork_in_child);
        return p;
    }();
    return *pool;
}

void Pool::add(Job& job) {
    jobs.push_back(&job);
    wanted += job.free_workers.size();
    refused = false;
    grow();
    if (job.open()) post();
}

void Pool::remove(Job& job) {
    const auto found = std::find(jobs.begin(), jobs.end(), &job);
    if (found == jobs.end()) return;  // a forked child forgot its parent's jobs
    jobs.erase(found);
    wanted -= job.free_workers.size();
}

void Pool::grow() {
    while (threads.size() < wanted && !refused && !pausing) {
        try {
            threads.emplace_back([this] { serve(); });
            ++serving;
        } catch (const std::system_error&) {
            refused = true;
        }
    }
}

Job* Pool::open_job() {
    for (Job* j : jobs) {
        if (j->open() && !j->free_workers.empty()) return j;
    }
    return nullptr;
}

template <class Found>
void Pool::sleep_until_found(std::unique_lock<std::mutex>& lock, const Found& found) {
    while (!found()) {
        if (spare_count == 0) {
            wake.wait(lock, found);
            return;
        }
        const auto due = blocks_used + spare_time;
        if (std::chrono::steady_clock::now() < due) {
            wake.wait_until(lock, due, found);
            continue;
        }
        std::array<Block, spare_blocks> freed;
        for (; spare_count > 0; --spare_count) freed[spare_count - 1] = std::move(spares[spare_count - 1]);
        lock.unlock();
        for (Block& b : freed) b.reset();
        lock.lock();
    }
}

void Pool::serve() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        Job* job = nullptr;
        const auto found = [&] { return pausing || (job = open_job()) != nullptr; };
        if (!found()) {
            const std::uint64_t seen = posted.load(std::memory_order_relaxed);
            const auto awake = jobs.empty() ? spin_time : spin_time_in_run;
            lock.unlock();
            spin_while([&] { return posted.load(std::memory_order_acquire) == seen; }, awake);
            lock_awake(lock);
            sleep_until_found(lock, found);
        }
        if (pausing) break;
        const unsigned worker = job->free_workers.back();
        job->free_workers.pop_back();
        ++job->helping;
        while (!pausing && job->open()) {
            const std::size_t item = job->next++;
            lock.unlock();
            job->run(item, worker);
            lock_awake(lock);
        }
        job->free_workers.push_back(worker);
        if (--job->helping == 0) job->left.notify_all();
    }
    --serving;
    ended.notify_all();
}

// The threads finish the item in hand and end; the mutex stays held through
// the fork, so that the child finds the pool as it was between two steps.
void Pool::prepare_fork() {
    Pool& p = instance();
    std::vector<std::thread> stopping;
    {
        std::unique_lock<std::mutex> lock(p.mutex);
        p.pausing = true;
        p.post();
        p.wake.notify_all();
        p.ended.wait(lock, [&] { return p.serving == 0; });
        stopping.swap(p.threads);
    }
    for (std::thread& t : stopping) t.join();
    p.mutex.lock();
}

// Threads start again when a job next hands out an item.
void Pool::after_fork_in_parent() {
    Pool& p = instance();
    p.pausing = false;
    p.mutex.unlock();
}

// The child has no thread but this one: the jobs of other threads are not
// its own, and every lock and condition starts afresh.
void Pool::after_fork_in_child() {
    Pool& p = instance();
    new (&p.mutex) std::mutex();
    new (&p.wake) std::condition_variable();
    new (&p.ended) std::condition_variable();
    p.jobs.clear();
    p.wanted = 0;
    p.pausing = false;
    p.refused = false;
}

Job::Job(std::size_t count, unsigned helpers, const Task& task, std::size_t available)
    : task(task), count(count), available(std::min(available, count)) {
    if (helpers == 0 || count == 0) return;
    pooled = true;
    for (unsigned w = helpers; w >= 1; --w) free_workers.push_back(w);
    Pool& pool = Pool::instance();
    bool items;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.add(*this);
        items = open();
    }
    // A job that makes its first items available later wakes the threads then.
    if (items) pool.wake_threads();
}

Job::~Job() {
    if (!pooled) return;
    Pool& pool = Pool::instance();
    std::unique_lock<std::mutex> lock(pool.mutex);
    closed = true;
    left.wait(lock, [this] { return helping == 0; });
    pool.remove(*this);
}

void Job::make_available(std::size_t items) {
    Pool& pool = Pool::instance();
    {
        std::unique_lock<std::mutex> lock(pool.mutex, std::defer_lock);
        lock_awake(lock);
        // Waking every sleeping thread for no new item costs more than the items do.
        if (std::min(items, count) <= available) return;
        available = std::min(items, count);
        if (!pooled) return;  // no thread of the pool takes part
        pool.post();
    }
    pool.wake_threads();
}

void Job::run(std::size_t item, unsigned worker) {
    try {
        task(item, worker);
    } catch (...) {
        std::lock_guard<std::mutex> lock(Pool::instance().mutex);
        if (!failure) failure = std::current_exception();
    }
}

bool Job::run_next() {
    std::size_t item;
    {
        Pool& pool = Pool::instance();
        std::unique_lock<std::mutex> lock(pool.mutex, std::defer_lock);
        lock_awake(lock);
        if (!open()) return false;
        item = next++;
        pool.grow();  // threads stopped for a fork start again here
    }
    run(item, 0);
    return true;
}

bool Job::failed() {
    std::lock_guard<std::mutex> lock(Pool::instance().mutex);
    return failure != nullptr;
}

// The calling thread's watch keeps looking while the last items end.
void Job::wait_for_helpers() {
    std::unique_lock<std::mutex> lock(Pool::instance().mutex);
    while (!left.wait_for(lock, look_interval, [this] { return helping == 0; })) {
        lock.unlock();
        look_if_due();
        lock.lock();
    }
}

void Job::cancel() {
    {
        std::lock_guard<std::mutex> lock(Pool::instance().mutex);
        closed = true;
    }
    wait_for_helpers();
}

void Job::finish() {
    while (run_next()) {
    }
    wait_for_helpers();
    if (failure) std::rethrow_exception(failure);
}

Block take_block() {
    Pool& pool = Pool::instance();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.blocks_used = std::chrono::steady_clock::now();
        if (pool.spare_count > 0) return std::move(pool.spares[--pool.spare_count]);
    }
    return Block(new double[block_values]);
}

void give_blocks(std::vector<Block>& blocks) {
    Pool& pool = Pool::instance();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.blocks_used = std::chrono::steady_clock::now();
        for (; !blocks.empty() && pool.spare_count < spare_blocks; blocks.pop_back())
            pool.spares[pool.spare_count++] = std::move(blocks.back());
    }
    blocks.clear();  // beyond the spares, freed without the mutex
}

void for_each(std::size_t count, unsigned workers, const Task& task) {
    if (workers <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) task(i, 0);
        return;
    }
    Job job(count, static_cast<unsigned>(std::min<std::size_t>(workers - 1, count - 1)), task, count);
    job.finish();
}

}  // namespace sifta::engine
