// The slopes at the knots of the Hermite envelopes other than the cubic
// spline, each computed as scipy computes it (its Akima1DInterpolator,
// PchipInterpolator, and np.gradient for PyEMD's cubic_hermite), from the
// knot spacing dx and the secant slopes of the m knots.
#pragma once

#include <cstddef>
#include <vector>

namespace sifta::engine {

// Akima's weighted slopes (two extra secants extrapolated at each end; the
// plain mean where both weights vanish). m >= 2.
void akima_slopes(const std::vector<double>& dx, const std::vector<double>& secant, std::vector<double>& work,
                  std::vector<double>& out);

// PCHIP's: zero at a local extremum of the data, else the weighted harmonic
// mean of the secants; shape-preserving three-point estimates at the ends.
void pchip_slopes(const std::vector<double>& dx, const std::vector<double>& secant, std::vector<double>& out);

// np.gradient(y, x): second-order differences inside (the uniform formula
// when every spacing is equal), one-sided ones at the ends.
void gradient_slopes(const std::vector<double>& dx, const std::vector<double>& y, std::vector<double>& out);

}  // namespace sifta::engine
