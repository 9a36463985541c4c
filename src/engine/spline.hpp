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

class Spline {
public:
    // Throws std::domain_error for fewer than 3 knots, knots that do not span
    // the samples, or slopes that are not finite.
    void evaluate(const Knots& knots, std::size_t n, double* out);

private:
    void not_a_knot_slopes(const Knots& knots);
    void evaluate_pieces(const Knots& knots, std::size_t n, double* out) const;
    void three_points(const Knots& knots, std::size_t n, double* out) const;

    // Working arrays, kept between calls.
    std::vector<double> dx, slope, lower, diagonal, upper, upper2, rhs;
};

}  // namespace sifta::engine
