// numpy's global generator, as the batch uses it: one seed per signal drawn
// from it, then each signal decomposed with the generator seeded by its own.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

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
    // The generator's lock, held for the life of the object (waited for with
    // the GIL released, so that the thread holding it can go on). A forked
    // child finds it free, unless the thread that forked held it.
    class hold {
    public:
        hold();
        ~hold();
        hold(const hold&) = delete;
        hold& operator=(const hold&) = delete;
    };

    explicit generator_lease(PyObject* module);
    generator_lease(const generator_lease&) = delete;
    generator_lease& operator=(const generator_lease&) = delete;
    ~generator_lease();

    void seed(const ref& value);
    void restore();

private:
    hold hold_;
    ref random_;
    ref saved_;
};

}  // namespace sifta::batch
