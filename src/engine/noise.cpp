#include "engine/ensembles.hpp"
#include "engine/random.hpp"

#include <algorithm>
#include <thread>

namespace sifta::engine {

void Noise::fill(std::size_t trial, std::size_t n, double* out) const {
    if (values) {
        std::copy(values + trial * n, values + (trial + 1) * n, out);
        return;
    }
    NormalStream stream(seed, trial);
    if (kind == NoiseKind::uniform)
        stream.fill_uniform(out, n);
    else
        stream.fill(out, n);
}

unsigned resolve_workers(unsigned workers) {
    if (workers > 0) return workers;
    // The count reads a system file each time it is asked for (several
    // microseconds); the machine's cores do not change under a process.
    static const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    return cores;
}

}  // namespace sifta::engine
