#include "engine/bspline.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sifta::engine {
namespace {

// The knot interval of x in a B-spline of degree k with knots t and
// `count` coefficients: the largest l in [k, count - 1] with t[l] <= x (the
// last one for x at the right end). `l` starts from the previous answer:
// the samples ascend.
std::size_t interval(const std::vector<double>& t, std::size_t k, std::size_t count, double x, std::size_t l) {
    l = std::max(l, k);
    while (l + 1 < count && x >= t[l + 1]) ++l;
    return l;
}

// The k + 1 non-zero B-splines at x on interval l (de Boor's recursion).
void basis(const std::vector<double>& t, std::size_t k, std::size_t l, double x, double* h) {
    double hh[3];
    h[0] = 1.0;
    for (std::size_t j = 1; j <= k; ++j) {
        std::copy(h, h + j, hh);
        h[0] = 0.0;
        for (std::size_t n = 1; n <= j; ++n) {
            const double xb = t[l + n], xa = t[l + n - j];
            if (xb == xa) {
                h[n] = 0.0;
                continue;
            }
            const double w = hh[n - 1] / (xb - xa);
            h[n - 1] += w * (xb - x);
            h[n] = w * (x - xa);
        }
    }
}

// sum_a c[l - k + a] * h[a] at every sample.
void evaluate_bspline(const std::vector<double>& t, std::size_t k, const double* c, std::size_t count,
                      const Samples& at, double* out) {
    std::size_t l = k;
    double h[3];
    for (std::size_t i = 0; i < at.n; ++i) {
        const double x = at.at(i);
        l = interval(t, k, count, x, l);
        basis(t, k, l, x, h);
        double v = 0.0;
        for (std::size_t a = 0; a <= k; ++a) v += c[l - k + a] * h[a];
        out[i] = v;
    }
}

// A band matrix of order n with kl = ku = 2, stored as LAPACK's gbsv wants
// it: room above the band for the fill-in of row interchanges.
struct Band {
    static constexpr std::size_t kl = 2, ku = 2, kv = kl + ku, rows = 2 * kl + ku + 1;
    std::vector<double>& ab;
    std::size_t n;

    double& at(std::size_t i, std::size_t j) { return ab[kv + i - j + j * rows]; }

    // LU with partial pivoting, column by column (LAPACK's unblocked dgbtf2),
    // then the solve of `b` (dgbtrs, dtbsv).
    void solve(std::vector<std::size_t>& pivots, double* b) {
        factor(pivots);
        for (std::size_t j = 0; j + 1 < n; ++j) {
            const std::size_t below = std::min(kl, n - 1 - j);
            if (pivots[j] != j) std::swap(b[pivots[j]], b[j]);
            const double temp = -b[j];
            for (std::size_t p = 1; p <= below; ++p) b[j + p] += at(j + p, j) * temp;
        }
        for (std::size_t j = n; j-- > 0;) {
            if (b[j] == 0) continue;
            b[j] /= at(j, j);
            const double temp = b[j];
            for (std::size_t i = j; i-- > (j > kv ? j - kv : 0);) b[i] -= temp * at(i, j);
        }
    }

    void factor(std::vector<std::size_t>& pivots) {
        std::size_t last_column = 0;  // the rightmost column an interchange has reached
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t below = std::min(kl, n - 1 - j);
            std::size_t p = 0;
            for (std::size_t q = 1; q <= below; ++q)
                if (std::fabs(at(j + q, j)) > std::fabs(at(j + p, j))) p = q;
            pivots[j] = j + p;
            if (at(j + p, j) == 0) throw std::domain_error("Colocation matrix is singular.");
            last_column = std::max(last_column, std::min(j + ku + p, n - 1));
            if (p != 0)
                for (std::size_t c = j; c <= last_column; ++c) std::swap(at(j + p, c), at(j, c));
            if (below == 0) continue;
            const double r = 1.0 / at(j, j);
            for (std::size_t q = 1; q <= below; ++q) at(j + q, j) *= r;
            for (std::size_t c = j + 1; c <= last_column; ++c) {
                const double temp = -at(j, c);
                for (std::size_t q = 1; q <= below; ++q) at(j + q, c) += at(j + q, j) * temp;
            }
        }
    }
};

}  // namespace

void linear_envelope(const Knots& knots, const Samples& at, double* out) {
    const std::vector<double>& x = knots.t;
    const std::vector<double>& y = knots.value;
    std::size_t j = 0;
    for (std::size_t i = 0; i < at.n; ++i) {
        const double v = at.at(i);
        while (j + 1 < x.size() && x[j + 1] <= v) ++j;
        if (j + 1 == x.size() || x[j] == v) {
            out[i] = y[j];
            continue;
        }
        const double slope = (y[j + 1] - y[j]) / (x[j + 1] - x[j]);
        double r = slope * (v - x[j]) + y[j];
        // Infinite slopes: from the other end, or the common value.
        if (std::isnan(r)) r = slope * (v - x[j + 1]) + y[j + 1];
        if (std::isnan(r) && y[j] == y[j + 1]) r = y[j];
        out[i] = r;
    }
}

void slinear_envelope(const Knots& knots, const Samples& at, double* out) {
    const std::vector<double>& x = knots.t;
    std::vector<double> t(x.size() + 2);
    t.front() = x.front();
    std::copy(x.begin(), x.end(), t.begin() + 1);
    t.back() = x.back();
    evaluate_bspline(t, 1, knots.value.data(), x.size(), at, out);
}

void quadratic_envelope(const Knots& knots, const Samples& at, SplineSystem& work, double* out) {
    const std::vector<double>& x = knots.t;
    const std::size_t m = x.size();
    // scipy's knots for even degree: the ends three times, between them the
    // midpoints of the data but the first and the last.
    std::vector<double>& t = work.dx;
    t.assign(3, x.front());
    for (std::size_t i = 1; i + 2 < m; ++i) t.push_back((x[i] + x[i + 1]) / 2.);
    t.insert(t.end(), 3, x.back());
    Band band{work.lower, m};
    band.ab.assign(Band::rows * m, 0.0);
    std::size_t l = 2;
    double h[3];
    for (std::size_t j = 0; j < m; ++j) {
        l = interval(t, 2, m, x[j], l);
        basis(t, 2, l, x[j], h);
        for (std::size_t a = 0; a <= 2; ++a) band.at(j, l - 2 + a) = h[a];
    }
    std::vector<double>& c = work.rhs;
    c.assign(knots.value.begin(), knots.value.end());
    std::vector<std::size_t> pivots(m);
    band.solve(pivots, c.data());
    evaluate_bspline(t, 2, c.data(), m, at, out);
}

}  // namespace sifta::engine
