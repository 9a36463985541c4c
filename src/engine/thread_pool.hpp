// The process's worker threads, shared by every parallel run (the ensembles'
// trials, a batch's signals). They start on first use, as many as the runs in
// progress ask for; they stop before fork() and start again on next use, so
// that a forked child has only the thread that forked and no lock of the pool
// is held there. A thread the system refuses leaves a run to the threads that
// did start: the calling thread always takes part, so every run ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

namespace sifta::engine {

// task(item, worker): worker 0 is the calling thread, 1.. the pool's threads
// that took part; at most one item at a time runs on each worker number.
using Task = std::function<void(std::size_t, unsigned)>;

// One run of items [0, count), handed out in order: to the calling thread
// through run_next/finish and to at most `helpers` threads of the pool.
class Job {
public:
    // Items [0, available) may be handed out at once; make_available adds more.
    Job(std::size_t count, unsigned helpers, const Task& task, std::size_t available);
    // No item is handed out any more; returns once the pool's threads have left.
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    void make_available(std::size_t available);
    // Runs the next available item on the calling thread; false when none is left.
    bool run_next();
    // True once a task has thrown.
    bool failed();
    // Hands out no more items and waits for the pool's threads; what a task
    // threw is dropped.
    void cancel();
    // Runs what is left on the calling thread, waits for the pool's threads
    // and rethrows the first exception a task threw (which stopped the
    // hand-out of further items).
    void finish();

private:
    friend class Pool;
    bool open() const { return next < available && !failure && !closed; }
    void run(std::size_t item, unsigned worker);
    void wait_for_helpers();

    const Task& task;
    std::size_t count, available, next = 0;
    std::vector<unsigned> free_workers;  // worker numbers no pool thread holds
    unsigned helping = 0;                // pool threads inside the job
    bool pooled = false;                 // takes pool threads at all
    bool closed = false;
    std::exception_ptr failure;
    std::condition_variable left;  // a pool thread left the job
};

// Runs task(item, worker) for every item in [0, count) on `workers` threads
// in all (the calling thread and workers - 1 of the pool) and returns once
// all have ended; rethrows the first exception a task threw.
void for_each(std::size_t count, unsigned workers, const Task& task);

}  // namespace sifta::engine
