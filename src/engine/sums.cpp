#include "engine/sums.hpp"

#include "engine/dispatch.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace sifta::engine {

SIFTA_HOT_LOOPS void add_to(double* sum, const double* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) sum[i] = sum[i] + x[i];
}

SIFTA_HOT_LOOPS void add_quotient_to(double* sum, const double* x, double by, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) sum[i] = sum[i] + x[i] / by;
}

// A block of columns at a time, so that their sums stay in registers.
SIFTA_HOT_LOOPS void minus_rows_in_order(const double* x, const double* rows, std::size_t count, std::size_t n,
                                         double* out) {
    constexpr std::size_t block = 8;
    std::size_t j0 = 0;
    for (; j0 + block <= n; j0 += block) {
        double sum[block] = {};
        for (std::size_t r = 0; r < count; ++r) {
            for (std::size_t j = 0; j < block; ++j) sum[j] += rows[r * n + j0 + j];
        }
        for (std::size_t j = 0; j < block; ++j) out[j0 + j] = x[j0 + j] - sum[j];
    }
    for (; j0 < n; ++j0) {
        double sum = 0.0;
        for (std::size_t r = 0; r < count; ++r) sum += rows[r * n + j0];
        out[j0] = x[j0] - sum;
    }
}

SIFTA_HOT_LOOPS double numpy_std(const double* x, std::size_t n) {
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

// In two vectors of four lanes (a compiler does not vectorise a max whose
// order could show): the largest magnitude comes out the same in any order,
// and a NaN, never larger, is passed over in any lane.
SIFTA_HOT_LOOPS double largest_magnitude(const double* x, std::size_t n) {
    using Lanes = double __attribute__((vector_size(32)));
    using Bits = decltype(Lanes{} != Lanes{});
    constexpr std::size_t lanes = sizeof(Lanes) / sizeof(double), ways = 2;
    const Bits magnitude_bits = Bits{} + static_cast<long long>(~(std::uint64_t{1} << 63));
    Lanes largest[ways] = {};
    std::size_t i = 0;
    for (; i + ways * lanes <= n; i += ways * lanes)
        for (std::size_t w = 0; w < ways; ++w) {
            Lanes v;
            std::memcpy(&v, x + i + w * lanes, sizeof v);
            const Lanes magnitude = reinterpret_cast<Lanes>(reinterpret_cast<Bits>(v) & magnitude_bits);
            largest[w] = magnitude > largest[w] ? magnitude : largest[w];
        }
    double high = 0.0;
    auto take = [&high](double v) {
        const double magnitude = std::fabs(v);
        high = magnitude > high ? magnitude : high;
    };
    for (std::size_t w = 0; w < ways; ++w)
        for (std::size_t k = 0; k < lanes; ++k) take(largest[w][k]);
    for (; i < n; ++i) take(x[i]);
    return high;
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

namespace {

#ifdef SIFTA_AVX512
// Eight columns at a time, down the rows, so that their sums stay in a
// register while each value is scaled and added; the last columns one at a
// time. A value is finite where v - v is 0: infinities and NaNs give NaN.
SIFTA_AVX512 bool scale_rows_in_eight_lanes(double* rows, std::size_t count, std::size_t n, double factor, double power,
                                            double* sums) {
    using Flags = decltype(EightLanes{} != EightLanes{});
    constexpr std::size_t lanes = sizeof(EightLanes) / sizeof(double);
    const EightLanes zero{};
    Flags overflowed{};
    std::size_t j0 = 0;
    for (; j0 + lanes <= n; j0 += lanes) {
        EightLanes sum{};
        for (std::size_t r = 0; r < count; ++r) {
            double* values = rows + r * n + j0;
            EightLanes v;
            std::memcpy(&v, values, sizeof v);
            const EightLanes scaled = v * factor * power;
            overflowed |= (v - v == zero) & (scaled - scaled != zero);
            sum += scaled;
            std::memcpy(values, &scaled, sizeof scaled);
        }
        std::memcpy(sums + j0, &sum, sizeof sum);
    }
    bool any = false;
    for (std::size_t j = 0; j < lanes; ++j) any |= overflowed[j] != 0;
    for (; j0 < n; ++j0) {
        double sum = 0.0;
        for (std::size_t r = 0; r < count; ++r) {
            double& v = rows[r * n + j0];
            const bool finite = std::isfinite(v);
            v = v * factor * power;
            any |= finite && !std::isfinite(v);
            sum += v;
        }
        sums[j0] = sum;
    }
    return any;
}
#endif

}  // namespace

// Elsewhere row after row, each summed while it is in cache.
bool PowerOfTwo::scale_rows(double* rows, std::size_t count, std::size_t n, double factor, double* sums) const {
#ifdef SIFTA_AVX512
    if (exact && avx512_present()) return scale_rows_in_eight_lanes(rows, count, n, factor, power, sums);
#endif
    std::fill(sums, sums + n, 0.0);
    bool overflowed = false;
    for (std::size_t r = 0; r < count; ++r) {
        overflowed |= scale(rows + r * n, n, factor) != 0;
        add_to(sums, rows + r * n, n);
    }
    return overflowed;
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
