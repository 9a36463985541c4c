// Cubic-spline envelopes through the knots, with not-a-knot ends, evaluated
// at the samples 0..n-1 (which the knots span). Same arithmetic, step for
// step, as scipy's CubicSpline: the tridiagonal system for the slopes is
// eliminated in the order of LAPACK's gtsv (partial pivoting), the pieces are
// Hermite cubics in power form. Three knots use the closed three-point
// spline, as PyEMD does.
#pragma once

#include "engine/mirror.hpp"

#include <cstddef>
#include <vector>

namespace sifta::engine {

// One envelope's working arrays, kept between calls: knot spacing, secant
// slopes, and the tridiagonal system whose solution (rhs) is the slope of
// the spline at each knot.
struct SplineSystem {
    std::vector<double> dx, slope, lower, diagonal, upper, rhs;
};

class Envelopes {
public:
    // Both envelopes at the samples 0..n-1. Throws std::domain_error for
    // fewer than 3 knots, knots that do not span the samples, values or
    // slopes that are not finite.
    void evaluate(const Knots& upper, const Knots& lower, std::size_t n, double* upper_out, double* lower_out);

private:
    SplineSystem systems[2];
};

}  // namespace sifta::engine
