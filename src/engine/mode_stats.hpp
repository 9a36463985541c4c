// The numbers papers report for each mode of a decomposition, and the index
// of orthogonality of the whole.
#pragma once

#include <cstddef>

namespace sifta::engine {

struct ModeStatistics {
    double energy;       // sum of squares
    double correlation;  // Pearson's, with the signal; NaN when either is constant
    double kurtosis;     // fourth central moment over the squared variance (3 for a Gaussian); NaN when constant
};

ModeStatistics mode_statistics(const double* mode, const double* signal, std::size_t n);

// The mean of the frequency weighted by the squared amplitude; NaN samples
// (masked frequencies) are left out, and NaN when no weight remains.
double weighted_mean_frequency(const double* amplitude, const double* frequency, std::size_t n);

// Huang et al.'s index over the whole record: the cross terms of the modes,
// sum over j != k of sum_t c_j(t) c_k(t), over sum_t x(t)^2 of the signal.
// Zero for modes orthogonal to each other.
double orthogonality_index(const double* modes, std::size_t rows, std::size_t n, const double* signal);

}  // namespace sifta::engine
