// Results of many trials consumed in trial order, whichever thread produced
// them, while only a block of them is held at a time.
#pragma once

#include "engine/thread_pool.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sifta::engine {

// How many results are held at once.
inline std::size_t in_order_block(unsigned workers) { return 4 * static_cast<std::size_t>(workers); }

// produce(item, worker) -> a result, on `workers` threads; consume(result&)
// on the calling thread, for item 0, 1, ... in order.
template <class Produce, class Consume>
void for_each_in_order(unsigned workers, std::size_t count, const Produce& produce, const Consume& consume) {
    const std::size_t block = in_order_block(workers);
    std::vector<decltype(produce(std::size_t{}, 0u))> results(std::min(block, count));
    for (std::size_t first = 0; first < count; first += block) {
        const std::size_t size = std::min(block, count - first);
        for_each(size, workers, [&](std::size_t k, unsigned worker) { results[k] = produce(first + k, worker); });
        for (std::size_t k = 0; k < size; ++k) consume(results[k]);
    }
}

}  // namespace sifta::engine
