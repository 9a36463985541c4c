/*
 * Reduces a mode, or a set of modes stored row after row, to single numbers by sums over the
 * samples. The functions keep no state between calls. A ratio whose denominator is not above zero
 * comes back as NaN.
 */
#include "engine/mode_stats.hpp"

#include <cmath>
#include <limits>

namespace sifta::engine {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double mean_of(const double* x, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += x[i];
    return sum / static_cast<double>(n);
}

double dot(const double* a, const double* b, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

}  // namespace

ModeStatistics mode_statistics(const double* mode, const double* signal, std::size_t n) {
    const double mode_mean = mean_of(mode, n), signal_mean = mean_of(signal, n);
    double energy = 0, m2 = 0, m4 = 0, cross = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = mode[i] - mode_mean, s = signal[i] - signal_mean;
        energy += mode[i] * mode[i];
        m2 += d * d;
        m4 += d * d * d * d;
        cross += d * s;
        s2 += s * s;
    }
    const double count = static_cast<double>(n);
    // The roots are taken separately because m2 * s2 could overflow: at 1e200 each, the product
    // leaves a double's range, while the roots multiply to 1e200.
    const double correlation = m2 > 0 && s2 > 0 ? cross / (std::sqrt(m2) * std::sqrt(s2)) : nan;
    const double kurtosis = m2 > 0 ? (m4 / count) / ((m2 / count) * (m2 / count)) : nan;
    return {energy, correlation, kurtosis};
}

double weighted_mean_frequency(const double* amplitude, const double* frequency, std::size_t n) {
    double weight = 0, sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Skipped before its weight is added: one NaN would turn the whole sum into NaN.
        if (std::isnan(frequency[i])) continue;
        const double w = amplitude[i] * amplitude[i];
        weight += w;
        sum += w * frequency[i];
    }
    return weight > 0 ? sum / weight : nan;
}

double orthogonality_index(const double* modes, std::size_t rows, std::size_t n, const double* signal) {
    double cross = 0;
    for (std::size_t j = 0; j < rows; ++j) {
        // Three rows give the pairs 0-1, 0-2 and 1-2, each doubled to stand for both orders; terms
        // of opposite sign cancel.
        for (std::size_t k = j + 1; k < rows; ++k) cross += 2 * dot(modes + j * n, modes + k * n, n);
    }
    const double total = dot(signal, signal, n);
    return total > 0 ? cross / total : nan;
}

}  // namespace sifta::engine
