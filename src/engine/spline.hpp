// The envelopes through the knots, evaluated at the samples, each kind as
// PyEMD builds it with scipy: the cubic spline with not-a-knot ends (its
// tridiagonal system eliminated in the order of LAPACK's gtsv, with partial
// pivoting; three knots use PyEMD's closed three-point spline); Akima's,
// PCHIP's and the finite-difference Hermite slopes; the piecewise-linear
// interpolant (np.interp) and the interpolating B-splines of degree 1 and 2.
// Every Hermite kind is evaluated piece by piece in power form, as scipy's
// piecewise polynomials are.
#pragma once

#include "engine/long_buffer.hpp"
#include "engine/mirror.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace sifta::engine {

struct Extrema;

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

    void release_unused() {
        for (std::vector<double>* v : {&dx, &slope, &lower, &diagonal, &upper, &rhs, &work}) engine::release_unused(*v);
        engine::release_unused(first);
    }
};

class Envelopes {
public:
    // `single`: the knots are float32 values, as PyEMD's for a float32
    // signal; the kinds that scipy or numpy compute in float32 then (the
    // cubic_hermite slopes, 'linear') are computed in float, and the
    // interp1d kinds are rounded to float as PyEMD casts them.
    explicit Envelopes(SplineKind kind = SplineKind::cubic, bool single = false) : kind(kind), single(single) {}

    // Both envelopes at the samples. Throws std::domain_error for too few
    // knots for the kind, knots that do not span the samples or do not
    // increase, values or slopes that are not finite.
    void evaluate(const Knots& upper, const Knots& lower, const Samples& at, double* upper_out, double* lower_out);

    // One sift: mode[i] = old[i] - (upper(i) + lower(i)) / 2, for `single`
    // the mean rounded to float32, then the float32 subtraction; old may be
    // mode (sifted in place). The mean is taken block by block while both
    // envelopes' values are in the cache, each kept only in a window behind
    // the block; the same bits as evaluate() and the subtraction. With
    // `threads` > 1 the parts of the sift that are independent (each
    // envelope's system, the mean of each range of samples) run on the pool,
    // the calling thread among them: the same bits. Throws as evaluate().
    void subtract_mean(const Knots& upper, const Knots& lower, const Samples& at, const double* old, double* mode,
                       unsigned threads = 1);

    // The sift of the fixed rules, subtract_mean(upper, lower, at, mode, mode):
    // where both envelopes are cubics of few knots over a long record in
    // double precision, both systems are solved first and one pass front to
    // back takes the mean and finds the new mode's extrema while it is in
    // the cache, leaving `extrema` as find_extrema would; whether it did.
    // Throws as evaluate().
    bool sift_and_find(const Knots& upper, const Knots& lower, const Samples& at, double* mode, Extrema& extrema);

    // The systems' room past the knots of the last sift given back to the
    // system (see release_unused), and the windows' past their first huge
    // page: a window starts at its buffer's start, and grows beyond that
    // page only for the long pieces of a mode with few knots.
    void release_unused() {
        for (SplineSystem& s : systems) s.release_unused();
        for (LongArray& w : windows)
            if (w.get_deleter().n * sizeof(double) > huge_page)
                release_pages(w.get() + huge_page / sizeof(double), w.get_deleter().n * sizeof(double) - huge_page);
    }

private:
    void split_mean(const Knots& upper, const Knots& lower, const Samples& at, const double* old, double* mode,
                    unsigned threads);

    SplineKind kind;
    bool single;
    SplineSystem systems[2];
    // Room for the upper and the lower envelope's values not yet taken into
    // the mean, as many as the samples they were last given (untouched beyond
    // what a window needs), or for a window per thread of a split mean.
    LongArray windows[2];
};

}  // namespace sifta::engine
