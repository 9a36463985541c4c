// The envelopes through the knots, evaluated at the samples, each kind as
// PyEMD builds it with scipy: the cubic spline with not-a-knot ends (its
// tridiagonal system eliminated in the order of LAPACK's gtsv, with partial
// pivoting; three knots use PyEMD's closed three-point spline); Akima's,
// PCHIP's and the finite-difference Hermite slopes; the piecewise-linear
// interpolant (np.interp) and the interpolating B-splines of degree 1 and 2.
// Every Hermite kind is evaluated piece by piece in power form, as scipy's
// piecewise polynomials are.
#pragma once

#include "engine/mirror.hpp"

#include <cstddef>
#include <vector>

namespace sifta::engine {

// PyEMD's spline_kind values.
enum class SplineKind { cubic, akima, cubic_hermite, pchip, slinear, quadratic, linear };

// The sample positions the envelopes are evaluated at: 0..n-1, or the given
// ascending times.
struct Samples {
    std::size_t n = 0;
    const double* times = nullptr;

    double at(std::size_t i) const { return times ? times[i] : static_cast<double>(i); }
};

// One envelope's working arrays, kept between calls: knot spacing, secant
// slopes, and the slope of the spline at each knot (rhs, for the cubic the
// solution of its tridiagonal system); the first sample of each piece.
struct SplineSystem {
    std::vector<double> dx, slope, lower, diagonal, upper, rhs, work;
    std::vector<std::size_t> first;
};

class Envelopes {
public:
    explicit Envelopes(SplineKind kind = SplineKind::cubic) : kind(kind) {}

    // Both envelopes at the samples. Throws std::domain_error for too few
    // knots for the kind, knots that do not span the samples or do not
    // increase, values or slopes that are not finite.
    void evaluate(const Knots& upper, const Knots& lower, const Samples& at, double* upper_out, double* lower_out);

private:
    SplineKind kind;
    SplineSystem systems[2];
};

}  // namespace sifta::engine
