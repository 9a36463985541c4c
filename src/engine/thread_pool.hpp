// The process's worker threads, shared by every parallel run (the ensembles'
// trials, a batch's signals). They start on first use, as many as the runs in
// progress ask for; they stop before fork() and start again on next use, so
// that a forked child has only the thread that forked and no lock of the pool
// is held there. A thread the system refuses leaves a run to the threads that
// did start: the calling thread always takes part, so every run ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sifta::engine {

// How long a thread with nothing to do stays awake for more before it
// sleeps: while a run goes on, longer than the tail of one of its stages, so
// that the next stage starts without a wake-up through the kernel on each
// thread; once no run is left, a moment, for the next run of a loop of calls.
// Awake, it gives its core to any other thread that wants it.
constexpr auto spin_time = std::chrono::microseconds(200);
constexpr auto spin_time_in_run = std::chrono::microseconds(3000);

// Waits while waiting() says so, without sleeping, `time` at most.
template <class Waiting>
void spin_while(const Waiting& waiting, std::chrono::microseconds time = spin_time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (waiting() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

// Locks a mutex that its holders hold for a moment only: awake, spin_time at
// most, before sleeping on it (threads woken at once would otherwise queue
// up asleep on it, each woken in turn through the kernel).
inline void lock_awake(std::unique_lock<std::mutex>& lock) {
    bool taken = false;
    spin_while([&] { return !(taken = lock.try_lock()); });
    if (!taken) lock.lock();
}

// task(item, worker): worker 0 is the calling thread, 1.. the pool's threads
// that took part; at most one item at a time runs on each worker number.
using Task = std::function<void(std::size_t, unsigned)>;

// task(item, worker) = run(item, worker), which calls failed() with the
// exception in flight before the job sees it and hands out no more.
template <class Run, class Failed>
Task telling_failures(Run run, Failed failed) {
    return [run, failed](std::size_t item, unsigned worker) {
        try {
            run(item, worker);
        } catch (...) {
            failed();
            throw;
        }
    };
}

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

// Memory for the runs' rows, in blocks of block_values doubles, unset. The
// blocks a run gives back stay (spare_blocks at most) for the runs after it,
// until no run has taken or given back a block for spare_time and the pool's
// threads have nothing to do (a run on the calling thread alone, between two
// on the pool, keeps them): memory handed back to the system and taken again
// is faulted in page by page, and each hand-back stops every thread of the
// process to flush its address translations.
constexpr std::size_t block_values = std::size_t{1} << 18;  // 2 MiB
constexpr std::size_t spare_blocks = 32;
constexpr auto spare_time = std::chrono::seconds(1);
using Block = std::unique_ptr<double[]>;
// A spare block, or a new one.
Block take_block();
// The blocks are free for the runs after this one; left empty.
void give_blocks(std::vector<Block>& blocks);

// Runs task(item, worker) for every item in [0, count) on `workers` threads
// in all (the calling thread and workers - 1 of the pool) and returns once
// all have ended; rethrows the first exception a task threw.
void for_each(std::size_t count, unsigned workers, const Task& task);

}  // namespace sifta::engine
