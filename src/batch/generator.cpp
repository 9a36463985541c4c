#include "batch/generator.hpp"

#include "batch/batch.hpp"
#include "batch/names.hpp"
#include "capi/gil.hpp"
#include "capi/ops.hpp"
#include "vocabulary/names.hpp"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace sifta::batch {

namespace {

// Recursive: a rebound kSifta may itself run a batch from the same thread.
// Its owner is known, so that a forked child can tell a lock the forking
// thread holds (kept) from one a vanished thread held (freed).
struct GeneratorLock {
    std::mutex mutex;
    std::condition_variable freed;
    std::thread::id owner;
    unsigned depth = 0;

    // Under `mutex`.
    bool try_take() {
        if (depth > 0 && owner != std::this_thread::get_id()) return false;
        owner = std::this_thread::get_id();
        ++depth;
        return true;
    }
};

GeneratorLock& generator_lock() {
    // Never destroyed: a thread may still hold it at exit.
    static GeneratorLock* lock = [] {
        auto* l = new GeneratorLock;
        pthread_atfork(nullptr, nullptr, [] {
            GeneratorLock& g = generator_lock();
            new (&g.mutex) std::mutex();
            new (&g.freed) std::condition_variable();
            if (g.owner != std::this_thread::get_id()) {
                g.owner = std::thread::id();
                g.depth = 0;
            }
        });
        return l;
    }();
    return *lock;
}

constexpr long seed_bound = 1L << 32;  // np.random.seed takes 0 <= seed < 2**32

}  // namespace

generator_lease::hold::hold() {
    GeneratorLock& g = generator_lock();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        if (g.try_take()) return;
    }
    GilReleased released;
    std::unique_lock<std::mutex> lock(g.mutex);
    g.freed.wait(lock, [&] { return g.try_take(); });
}

generator_lease::hold::~hold() {
    GeneratorLock& g = generator_lock();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        if (--g.depth > 0) return;
        g.owner = std::thread::id();
    }
    g.freed.notify_one();
}

ref draw_seeds(PyObject* module, Py_ssize_t n) {
    generator_lease::hold hold;
    ref np = numpy(module);
    ref seeds = call_kw(attr(attr(np, names::random), names::randint),
                        {{names::size, steal(PyLong_FromSsize_t(n))}, {names::dtype, attr(np, names::uint32)}},
                        integer(0), integer(seed_bound));
    return call(attr(seeds, names::tolist));
}

generator_lease::generator_lease(PyObject* module) : random_(attr(numpy(module), names::random)) {
    saved_ = call(attr(random_, names::get_state));
}

generator_lease::~generator_lease() {
    if (!saved_) return;
    // Restoring may run while an exception unwinds; a failure here must not replace it.
    try {
        restore();
    } catch (py_error& e) {
        e.restore();
        PyErr_WriteUnraisable(random_.ptr());
    }
}

void generator_lease::seed(const ref& value) { call(attr(random_, names::seed), value); }

void generator_lease::restore() {
    if (!saved_) return;
    ref state = std::move(saved_);
    saved_ = ref();
    call(attr(random_, names::set_state), state);
}

}  // namespace sifta::batch
