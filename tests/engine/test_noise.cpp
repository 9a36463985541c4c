// The noise of the ensembles: one stream per trial from one seed.
#include "engine/ensembles.hpp"
#include "engine/random.hpp"
#include "support.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using sifta::engine::Noise;
using sifta::engine::NormalStream;

std::vector<double> draw(std::uint64_t seed, std::uint64_t stream, std::size_t n) {
    std::vector<double> out(n);
    NormalStream(seed, stream).fill(out.data(), n);
    return out;
}

}  // namespace

TEST_CASE("noise: the published generators, value for value") {
    // SplitMix64 and xoshiro256** as their authors publish them, the stream
    // index mixed into the seed's first SplitMix64 output, Marsaglia's polar
    // method; written out in Python from those descriptions (integers
    // masked to 64 bits, math.sqrt and math.log), as float.hex().
    struct Stream {
        std::uint64_t seed, stream;
        std::vector<double> first;
    };
    const Stream table[] = {
        {42,
         0,
         {-0x1.95bbae5b60270p-1, -0x1.0c3f958f07512p-2, 0x1.94f83b5555675p+0, 0x1.10f387f3c6531p-3, 0x1.dc2236e0745cap-4}},
        {42, 7, {-0x1.2330d74f50819p+0, 0x1.a2146282f1873p-4, 0x1.b92efa9abfd37p-3, 0x1.fda4b7bdcef25p-1, 0x1.f30bd9eeda55dp-1}},
        {0, 0, {0x1.7eeff54522888p-2, -0x1.8affa99e0c7ecp-6, -0x1.960e06d83b903p-1, -0x1.07272339115b8p-1, 0x1.b583a19c049ddp-1}},
    };
    for (const Stream& s : table) {
        CAPTURE(s.seed);
        CAPTURE(s.stream);
        CHECK(draw(s.seed, s.stream, s.first.size()) == s.first);
        NormalStream one_by_one(s.seed, s.stream);
        for (double expected : s.first) CHECK(one_by_one.next() == expected);
    }
}

TEST_CASE("noise: a trial's row depends on the seed and the trial only") {
    const std::size_t n = 64;
    const Noise noise = Noise::seeded(2024);
    std::vector<double> row(n), again(n);
    noise.fill(5, n, row.data());
    CHECK(row == draw(2024, 5, n));
    // Other trials drawn in between, in any order, change nothing.
    noise.fill(9, n, again.data());
    noise.fill(0, n, again.data());
    noise.fill(5, n, again.data());
    CHECK(again == row);
    CHECK(draw(2024, 6, n) != row);
    CHECK(draw(2025, 5, n) != row);
}

TEST_CASE("noise: given values are handed out row by row") {
    const std::vector<double> values{1, 2, 3, 4, 5, 6};
    const Noise noise = Noise::given(values.data());
    std::vector<double> row(3);
    noise.fill(1, 3, row.data());
    CHECK(row == std::vector<double>{4, 5, 6});
}

TEST_CASE("noise: standard normal moments") {
    // 40,000 draws: the mean within 5 standard errors of 0, the variance of 1
    // (its standard error sqrt(2 / n)), the fourth moment near 3.
    const std::size_t n = 40000;
    const std::vector<double> x = draw(7, 3, n);
    double sum = 0, squares = 0, fourth = 0;
    for (double v : x) {
        sum += v;
        squares += v * v;
        fourth += v * v * v * v;
    }
    const double count = static_cast<double>(n);
    CHECK(std::fabs(sum / count) < 5 / std::sqrt(count));
    CHECK(std::fabs(squares / count - 1) < 5 * std::sqrt(2 / count));
    CHECK(std::fabs(fourth / count - 3) < 0.25);
}
