/*
 * Expands a seed and a stream number into four words of generator state, which next_bits()
 * advances one step per call. next() makes normals in pairs and keeps the second for the following
 * call, while fill_uniform() scales raw bits and leaves that spare alone. Results thus depend on
 * the order of calls on an object.
 */
#include "engine/random.hpp"

#include <cmath>

namespace sifta::engine {
namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// k must lie in 1 to 63: k = 0 would shift by 64, which is undefined.
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

NormalStream::NormalStream(std::uint64_t seed, std::uint64_t stream) {
    // The stream index is mixed into the seed before expansion, so streams
    // of one seed start far apart in the generator's state space.
    std::uint64_t x = seed;
    std::uint64_t key = splitmix64(x) ^ (stream * 0xD1B54A32D192ED03ULL);
    // Each call advances key and mixes it one-to-one, so the four words differ and the state
    // cannot be all zero, where the generator would stay stuck.
    for (std::uint64_t& s : state) s = splitmix64(key);
}

std::uint64_t NormalStream::next_bits() {
    const std::uint64_t result = rotl(state[1] * 5, 7) * 9;
    const std::uint64_t t = state[1] << 17;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = rotl(state[3], 45);
    return result;
}

double NormalStream::uniform_symmetric() {
    // 53 random bits on a grid centred in (-1, 1).
    const double u = (static_cast<double>(next_bits() >> 11) + 0.5) * 0x1.0p-53;
    return 2.0 * u - 1.0;
}

double NormalStream::next() {
    if (has_spare) {
        has_spare = false;
        return spare;
    }
    double u, v, r;
    // Rejects points outside the unit disc, and the origin, where log(r) / r is not finite.
    do {
        u = uniform_symmetric();
        v = uniform_symmetric();
        r = u * u + v * v;
    } while (r >= 1.0 || r == 0.0);
    const double f = std::sqrt(-2.0 * std::log(r) / r);
    spare = v * f;
    has_spare = true;
    return u * f;
}

void NormalStream::fill(double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = next();
}

void NormalStream::fill_uniform(double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<double>(next_bits() >> 11) * 0x1.0p-53 - 0.5;
}

}  // namespace sifta::engine
