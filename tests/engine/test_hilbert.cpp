// The Hilbert–Huang engine: the frequency of a phase, unwrapping, the
// normalisation by envelopes, the binning and the sparse spectrum.
#include "engine/hilbert.hpp"
#include "engine/spectrum.hpp"
#include "support.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace sifta::engine;

// The angles of a phase growing by `step` per sample, wrapped into [-pi, pi].
std::vector<double> wrapped_ramp(std::size_t n, double step) {
    std::vector<double> angle(n);
    // std::remainder takes off the nearest whole number of turns, where fmod would keep the sign
    // of its input and reach almost 2 pi. Each angle comes from its index, so no rounding piles up
    // along the ramp.
    for (std::size_t i = 0; i < n; ++i) angle[i] = std::remainder(0.25 + step * static_cast<double>(i), 2 * M_PI);
    return angle;
}

}  // namespace

TEST_CASE("frequency: a linear phase gives one frequency at every sample, however far it has run") {
    // Steps must stay below pi in size, since a larger one cannot be told from its wrapped alias.
    // 3.1 is just inside that limit, and -2.0 must come out as a negative frequency.
    for (double step : {0.01, 1.0, 3.1, -2.0}) {
        std::vector<double> angle = wrapped_ramp(5000, step), f(angle.size());
        frequency_of(angle.data(), angle.size(), 0.5, f.data());
        // The 0.5 is the time between samples: a step of 1.0 gives 1 / (2 pi * 0.5), about 0.318.
        // The first and last samples are held to this too.
        for (double v : f) CHECK(v == doctest::Approx(step / (2 * M_PI * 0.5)).epsilon(1e-12));
    }
}

TEST_CASE("unwrap: each step brought within half a turn, no turns lost") {
    // The ramp runs 0.25, 2.75, then 5.25 wrapped to about -1.03. That fall of 3.78 plus one turn
    // is 2.5 again.
    std::vector<double> angle = wrapped_ramp(1000, 2.5);
    unwrap(angle.data(), angle.size());
    for (std::size_t i = 1; i < angle.size(); ++i)
        CHECK(angle[i] - angle[i - 1] == doctest::Approx(2.5).epsilon(1e-12));
}

TEST_CASE("mask: negative frequencies become NaN, the rest stay") {
    // -0.0 has its sign bit set but is not less than zero, so it must survive.
    std::vector<double> f{-1, 0, 2, -0.0};
    mask_negative(f.data(), f.size());
    CHECK(std::isnan(f[0]));
    CHECK(f[1] == 0);
    CHECK(f[2] == 2);
    CHECK(f[3] == 0);
}

TEST_CASE("normalise: the carrier of an amplitude-modulated tone stays within one, the amplitude is its envelope") {
    const std::size_t n = 2000;
    std::vector<double> mode(n), carrier(n), amplitude(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 1000;
        mode[i] = (2 + std::cos(2 * M_PI * 3 * t)) * std::cos(2 * M_PI * 40 * t);
    }
    Normaliser normaliser;
    normaliser.normalise(mode.data(), n, carrier.data(), amplitude.data());
    // The first and last 100 samples, four carrier cycles, are not checked, as peaks there lie on
    // one side only.
    for (std::size_t i = 100; i < n - 100; ++i) {
        const double t = static_cast<double>(i) / 1000;
        CHECK(std::fabs(carrier[i]) <= 1);
        CHECK(amplitude[i] == doctest::Approx(2 + std::cos(2 * M_PI * 3 * t)).epsilon(2e-3));
    }
}

TEST_CASE("normalise: a mode without a peak is divided by its largest magnitude") {
    std::vector<double> mode{1, 2, 3, 4}, carrier(4), amplitude(4);
    Normaliser normaliser;
    normaliser.normalise(mode.data(), 4, carrier.data(), amplitude.data());
    CHECK(carrier == std::vector<double>{0.25, 0.5, 0.75, 1});
    CHECK(amplitude == std::vector<double>{4, 4, 4, 4});
}

TEST_CASE("quadrature: a quarter turn of the spectrum, mean and Nyquist cleared") {
    // Real and imaginary parts alternate, and 4 counts samples, not bins. Only the middle bin
    // turns: (2 + 3i) * -i = 3 - 2i.
    std::vector<double> spectrum{5, 1, 2, 3, 4, -6};  // n = 4: three bins
    quarter_turn(spectrum.data(), 4);
    CHECK(spectrum == std::vector<double>{0, 0, 3, -2, 0, 0});
}

TEST_CASE("bins: each frequency in its bin, the last edge closed, outside and NaN in none") {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const FrequencyBins linear(0, 10, 10, FrequencyBins::Spacing::linear);
    CHECK(linear.index(0) == 0);
    CHECK(linear.index(0.999999) == 0);
    CHECK(linear.index(1) == 1);
    CHECK(linear.index(10) == 9);
    CHECK(linear.index(10.000001) == -1);
    CHECK(linear.index(-1e-12) == -1);
    CHECK(linear.index(nan) == -1);
    const FrequencyBins log(1, 1000, 3, FrequencyBins::Spacing::logarithmic);
    // An edge belongs to the bin above it, except the last, which closes bin 2. The value just
    // below edge k falls in bin k - 1, which for k = 0 is -1, meaning none.
    for (std::size_t k = 0; k <= 3; ++k) {
        const double edge = log.edges()[k];
        CHECK(log.index(edge) == static_cast<std::int32_t>(k < 3 ? k : 2));
        CHECK(log.index(std::nextafter(edge, 0.0)) == static_cast<std::int32_t>(k) - 1);
    }
    // The centre is the geometric mean, about 31.6, not the midpoint 55.
    CHECK(log.centres()[1] == doctest::Approx(std::sqrt(1000.0)));  // between 10 and 100
    const FrequencyBins given({0, 1, 5, 6});
    CHECK(given.index(4.9) == 1);
    CHECK(given.index(6) == 2);
}

TEST_CASE("sparse: columns summed over the modes, bins ascending, cells below the floor left out") {
    // Two modes of four samples, blocks of two samples.
    const std::vector<std::int32_t> bin{2, 0, -1, 1, 2, 2, 1, 1};
    const std::vector<double> value{1, 0.1, 9, 2, 3, 4, 1, 1};
    // Block 0 gets 0.1 in bin 0 and 1 + 3 + 4 = 8 in bin 2. Block 1 gets 2 + 1 + 1 = 4 in bin 1,
    // the 9 being lost to bin -1. Column j owns the entries from indptr[j] up to indptr[j + 1].
    const SparseColumns all = sparse_columns(bin.data(), value.data(), 2, 4, 2, 3, 0);
    CHECK(all.indptr == std::vector<std::int64_t>{0, 2, 3});
    CHECK(all.indices == std::vector<std::int64_t>{0, 2, 1});
    CHECK(all.data == std::vector<double>{0.1, 8, 4});
    // The floor removes the 0.1 cell, so the later column offsets shift down by one.
    const SparseColumns kept = sparse_columns(bin.data(), value.data(), 2, 4, 2, 3, 0.4);
    CHECK(kept.indptr == std::vector<std::int64_t>{0, 1, 2});
    CHECK(kept.indices == std::vector<std::int64_t>{2, 1});
    CHECK(kept.data == std::vector<double>{8, 4});
}
