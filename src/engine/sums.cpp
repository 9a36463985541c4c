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
    // Scaling by a power of two is exact, so away from the ends of the range
    // this is np.std(x) to the bit; near them it neither overflows nor
    // underflows.
    int exponent = 0;
    std::frexp(largest, &exponent);
    std::vector<double> scaled(x, x + n);
    for (double& v : scaled) v = std::ldexp(v, -exponent);
    return std::ldexp(numpy_std(scaled.data(), n), exponent);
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
