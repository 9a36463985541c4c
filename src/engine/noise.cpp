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
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

}  // namespace sifta::engine
