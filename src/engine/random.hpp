// Normal and uniform deviates from one 64-bit seed, split into independent
// streams, so that trial k draws the same noise whichever thread runs it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sifta::engine {

// xoshiro256** seeded through SplitMix64 from (seed, stream); normals by
// Marsaglia's polar method.
class NormalStream {
public:
    NormalStream(std::uint64_t seed, std::uint64_t stream);
    double next();
    void fill(double* out, std::size_t n);
    // Uniform deviates in [-1/2, 1/2).
    void fill_uniform(double* out, std::size_t n);

private:
    std::uint64_t next_bits();
    double uniform_symmetric();  // in (-1, 1)

    std::uint64_t state[4];
    double spare = 0.0;
    bool has_spare = false;
};

}  // namespace sifta::engine
