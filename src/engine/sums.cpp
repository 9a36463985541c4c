#include "engine/sums.hpp"

#include <cmath>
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
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(x[i]));
    if (largest == 0.0 || !std::isfinite(largest)) return numpy_std(x, n);
    // Squares of values inside this band neither overflow nor lose their
    // low bits to underflow; only outside it does scaling change the sum.
    if (largest > 1e-140 && largest < 1e140) return numpy_std(x, n);
    std::vector<double> scaled(x, x + n);
    for (double& v : scaled) v /= largest;
    return numpy_std(scaled.data(), n) * largest;
}

double max_of(const double* x, std::size_t n) {
    double m = x[0];
    for (std::size_t i = 1; i < n; ++i) {
        if (std::isnan(x[i])) return x[i];
        if (x[i] > m) m = x[i];
    }
    return m;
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
