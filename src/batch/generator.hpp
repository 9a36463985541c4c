// numpy's global generator, as the batch uses it: one seed per signal drawn
// from it, then each signal decomposed with the generator seeded by its own.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

#include <mutex>

namespace sifta::batch {

// n seeds from numpy's global generator, as a list of ints, each a valid
// argument of np.random.seed.
ref draw_seeds(PyObject* module, Py_ssize_t n);

// The generator held by one batch (or chunk) at a time in this process, so
// that two batches in two threads cannot reseed it under each other. Its
// state on entry is put back on `restore` (or on destruction), so the caller
// sees it advanced by the seed draws only.
class generator_lease {
public:
    explicit generator_lease(PyObject* module);
    generator_lease(const generator_lease&) = delete;
    generator_lease& operator=(const generator_lease&) = delete;
    ~generator_lease();

    void seed(const ref& value);
    void restore();

private:
    std::unique_lock<std::recursive_mutex> lock_;
    ref random_;
    ref saved_;
};

}  // namespace sifta::batch
