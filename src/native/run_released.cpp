#include "native/run_released.hpp"

#include "capi/error.hpp"
#include "capi/gil.hpp"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace sifta::native {
namespace {

// How long the calling thread sleeps between two looks at pending signals.
constexpr auto signal_slice = std::chrono::milliseconds(20);
// How long a thread keeps looking before it goes to sleep: the caller for
// the end of a short decomposition, a runner for the next call of a loop.
// Waking a sleeping thread costs tens to hundreds of microseconds, as long as
// a short decomposition itself; looking yields the core to others meanwhile.
constexpr auto caller_spin = std::chrono::milliseconds(2);
constexpr auto runner_spin = std::chrono::milliseconds(1);

// Polls `ready` for at most `spin`; whether it came true.
template <class Ready>
bool spin_until(std::chrono::microseconds spin, Ready&& ready) {
    const auto until = std::chrono::steady_clock::now() + spin;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

// One piece of work and its outcome, shared by the caller and a runner.
struct Job {
    const std::function<void(const engine::StopFlag&)>* work = nullptr;
    engine::StopFlag stop{false};
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::condition_variable finished;

    // Returns once the runner has let go of the job, which may then end.
    void release() { std::lock_guard<std::mutex> lock(mutex); }

    // True once the work has ended; waits at most `slice` for it.
    bool wait_for(std::chrono::milliseconds slice) {
        std::unique_lock<std::mutex> lock(mutex);
        return finished.wait_for(lock, slice, [this] { return done.load(); });
    }
};

// A thread that stays alive between calls, so that a short decomposition
// does not pay for creating one. Runners are kept idle on a list; a caller
// that finds none starts another, so callers on several threads never queue
// behind each other.
class Runner {
public:
    static Runner* take();
    void start(Job& job);

private:
    void serve();

    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<Job*> pending{nullptr};
};

std::mutex idle_mutex;
std::vector<Runner*> idle;

// A forked child has none of its parent's threads: the runners the list
// names are gone there, so the child starts from an empty list (the objects
// are left alone, their threads never ran in this process); the lock may
// have been held by a thread of the parent at the fork.
void forget_runners_after_fork() {
    new (&idle_mutex) std::mutex();
    new (&idle) std::vector<Runner*>();
}

Runner* Runner::take() {
    static const bool registered = (pthread_atfork(nullptr, nullptr, forget_runners_after_fork), true);
    (void)registered;
    {
        std::lock_guard<std::mutex> lock(idle_mutex);
        if (!idle.empty()) {
            Runner* r = idle.back();
            idle.pop_back();
            return r;
        }
    }
    auto* r = new Runner;  // lives as long as the process
    std::thread([r] { r->serve(); }).detach();
    return r;
}

void Runner::start(Job& j) {
    pending.store(&j);
    // Taking the lock orders the store before a sleeping runner's next look.
    {
        std::lock_guard<std::mutex> lock(mutex);
    }
    wake.notify_one();
}

void Runner::serve() {
    for (;;) {
        Job* j = nullptr;
        auto arrived = [&] { return (j = pending.exchange(nullptr)) != nullptr; };
        if (!spin_until(runner_spin, arrived)) {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, arrived);
        }
        try {
            (*j->work)(j->stop);
        } catch (...) {
            j->failure = std::current_exception();
        }
        // Back on the list before the caller hears of the end, so that its
        // next call finds this runner idle.
        {
            std::lock_guard<std::mutex> lock(idle_mutex);
            idle.push_back(this);
        }
        // The job lives on its caller's stack: once the lock is released this
        // thread does not touch it again.
        std::lock_guard<std::mutex> lock(j->mutex);
        j->done.store(true);
        j->finished.notify_one();
    }
}

}  // namespace

void raise_engine_error(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::invalid_argument& e) {
        raise(PyExc_ValueError, "%s", e.what());
    } catch (const std::domain_error& e) {
        raise(PyExc_ValueError, "%s", e.what());
    } catch (const std::out_of_range& e) {
        raise(PyExc_IndexError, "%s", e.what());
    } catch (const std::overflow_error& e) {
        raise(PyExc_OverflowError, "%s", e.what());
    }
}

void run_released(const std::function<void(const engine::StopFlag&)>& work) {
    Job job;
    job.work = &work;
    bool interrupted = false;
    {
        released_gil released;
        Runner::take()->start(job);
        spin_until(caller_spin, [&] { return job.done.load(); });
        while (!job.wait_for(signal_slice)) {
            if (!released.signals_quiet()) {
                interrupted = true;
                job.stop.store(true);
                // The exception waits in the thread state while the work winds down.
                while (!job.wait_for(signal_slice)) {
                }
                break;
            }
        }
        job.release();
    }
    if (interrupted) throw_current();
    if (job.failure) raise_engine_error(job.failure);
}

}  // namespace sifta::native
