#include "engine/sums.hpp"

#include "engine/dispatch.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace sifta::engine {

double numpy_std(const double* x, std::size_t n) {
    const double mean = numpy_sum(x, n) / static_cast<double>(n);
    const double squares = numpy_sum(
        [x, mean](std::size_t i) {
            const double d = x[i] - mean;
            return d * d;
        },
        n);
    return std::sqrt(squares / static_cast<double>(n));
}

double safe_std(const double* x, std::size_t n) {
    if (n == 0) return std::nan("");
    const double largest = largest_magnitude(x, n);
    if (largest == 0.0 || !std::isfinite(largest)) return numpy_std(x, n);
    // Scaling by a power of two is exact, so away from the ends of the range
    // this is np.std(x) to the bit; near them it neither overflows nor
    // underflows.
    int exponent = 0;
    std::frexp(largest, &exponent);
    std::vector<double> scaled(x, x + n);
    const PowerOfTwo down(-exponent);
    for (double& v : scaled) v = down(v);
    return std::ldexp(numpy_std(scaled.data(), n), exponent);
}

SIFTA_HOT_LOOPS bool all_finite(const double* x, std::size_t n) {
    std::size_t not_finite = 0;
    for (std::size_t i = 0; i < n; ++i) not_finite += !std::isfinite(x[i]);
    return not_finite == 0;
}

// In lanes that vectorise: the largest value comes out the same in any order.
SIFTA_HOT_LOOPS double largest_magnitude(const double* x, std::size_t n) {
    constexpr std::size_t lanes = 4;
    double largest[lanes] = {};
    auto take = [&largest](std::size_t lane, double v) {
        const double magnitude = std::fabs(v);
        largest[lane] = magnitude > largest[lane] ? magnitude : largest[lane];
    };
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        for (std::size_t j = 0; j < lanes; ++j) take(j, x[i + j]);
    for (; i < n; ++i) take(0, x[i]);
    for (std::size_t j = 1; j < lanes; ++j) take(0, largest[j]);
    return largest[0];
}

PowerOfTwo::PowerOfTwo(int exponent)
    : exponent(exponent),
      exact(exponent >= std::numeric_limits<double>::min_exponent - 1 &&
            exponent < std::numeric_limits<double>::max_exponent),
      power(exact ? std::ldexp(1.0, exponent) : 0.0) {}

// Counted without a branch, so that the exact pass vectorises.
SIFTA_HOT_LOOPS std::size_t PowerOfTwo::scale(double* x, std::size_t n, double factor) const {
    std::size_t overflows = 0;
    if (!exact) {
        for (std::size_t i = 0; i < n; ++i) {
            const bool finite = std::isfinite(x[i]);
            x[i] = std::ldexp(x[i] * factor, exponent);
            overflows += finite && !std::isfinite(x[i]);
        }
        return overflows;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const bool finite = std::isfinite(x[i]);
        x[i] = x[i] * factor * power;
        overflows += finite & !std::isfinite(x[i]);
    }
    return overflows;
}

double max_of(const double* x, std::size_t n) {
    double m = x[0];
    for (std::size_t i = 1; i < n; ++i) {
        if (std::isnan(x[i])) return x[i];
        if (x[i] > m) m = x[i];
    }
    return m;
}

#ifdef SIFTA_AVX512
namespace {
SIFTA_AVX512 double range_in_eight_lanes(const double* x, std::size_t n) {
    return range_of_terms<EightLanes>([x](std::size_t i) { return x[i]; }, n);
}
}  // namespace
#endif

double range_of(const double* x, std::size_t n) {
#ifdef SIFTA_AVX512
    if (avx512_present()) return range_in_eight_lanes(x, n);
#endif
    return range_of_terms([x](std::size_t i) { return x[i]; }, n);
}

double min_of(const double* x, std::size_t n) {
    double m = x[0];
    for (std::size_t i = 1; i < n; ++i) {
        if (std::isnan(x[i])) return x[i];
        if (x[i] < m) m = x[i];
    }
    return m;
}

}  // namespace sifta::engine
