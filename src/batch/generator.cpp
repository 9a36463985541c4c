#include "batch/generator.hpp"

#include "batch/batch.hpp"
#include "batch/names.hpp"
#include "capi/gil.hpp"
#include "capi/ops.hpp"
#include "vocabulary/names.hpp"

namespace sifta::batch {

namespace {

// Recursive: a rebound kSifta may itself run a batch from the same thread.
std::recursive_mutex generator_mutex;

// Waits for the generator with the GIL released, so that the thread holding
// it can go on.
std::unique_lock<std::recursive_mutex> lock_generator() {
    std::unique_lock<std::recursive_mutex> lock(generator_mutex, std::defer_lock);
    if (lock.try_lock()) return lock;
    {
        released_gil released;
        lock.lock();
    }
    return lock;
}

constexpr long seed_bound = 1L << 32;  // np.random.seed takes 0 <= seed < 2**32

}  // namespace

ref draw_seeds(PyObject* module, Py_ssize_t n) {
    auto lock = lock_generator();
    ref np = numpy(module);
    ref seeds = call_kw(attr(attr(np, names::random), names::randint),
                        {{names::size, steal(PyLong_FromSsize_t(n))}, {names::dtype, attr(np, names::uint32)}},
                        integer(0), integer(seed_bound));
    return call(attr(seeds, names::tolist));
}

generator_lease::generator_lease(PyObject* module)
    : lock_(lock_generator()), random_(attr(numpy(module), names::random)) {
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

void generator_lease::seed(const ref& value) { call(attr(random_, names::random_seed), value); }

void generator_lease::restore() {
    if (!saved_) return;
    ref state = std::move(saved_);
    saved_ = ref();
    call(attr(random_, names::set_state), state);
}

}  // namespace sifta::batch
