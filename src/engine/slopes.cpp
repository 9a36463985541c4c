/*
 * Turns knot spacings and data into one derivative per knot, by three separate rules that share no
 * state. Each sizes out itself and needs at least two knots; akima_slopes() and pchip_slopes()
 * return the lone secant when there are just two. Akima's rule reads dx for its length alone,
 * while the others also divide by sums or products of spacings.
 */
#include "engine/slopes.hpp"

#include <algorithm>
#include <cmath>

namespace sifta::engine {
namespace {

int sign(double v) { return (v > 0) - (v < 0); }

// PCHIP's one-sided three-point estimate at an end, kept from overshooting.
double pchip_end(double h0, double h1, double m0, double m1) {
    const double d = ((2 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
    // An end slope that runs against its own secant is flattened: h0 = h1 = 1, m0 = 1, m1 = 4 give
    // d = -0.5, so 0. With m1 = -5, d = 4 is cut to 3.
    if (sign(d) != sign(m0)) return 0.0;
    if (sign(m0) != sign(m1) && std::fabs(d) > 3. * std::fabs(m0)) return 3. * m0;
    return d;
}

}  // namespace

void akima_slopes(const std::vector<double>& dx, const std::vector<double>& secant, std::vector<double>& m,
                  std::vector<double>& out) {
    const std::size_t knots = dx.size() + 1;
    out.resize(knots);
    if (knots == 2) {
        out[0] = out[1] = secant[0];
        return;
    }
    // m[2 .. knots] are the secants; two more extrapolated on either side.
    m.resize(knots + 3);
    std::copy(secant.begin(), secant.end(), m.begin() + 2);
    m[1] = 2. * m[2] - m[3];
    m[0] = 2. * m[1] - m[2];
    m[knots + 1] = 2. * m[knots] - m[knots - 1];
    m[knots + 2] = 2. * m[knots + 1] - m[knots];
    auto weight = [&m](std::size_t j) { return std::fabs(m[j + 1] - m[j]); };
    double largest = -INFINITY;
    for (std::size_t i = 0; i < knots; ++i) largest = std::max(largest, weight(i + 2) + weight(i));
    for (std::size_t i = 0; i < knots; ++i) {
        const double f1 = weight(i + 2), f2 = weight(i), f12 = f1 + f2;
        // The secant on the side that changes less gets more weight. The strict test sends
        // straight data, where every weight is zero, to the mean instead of 0 / 0.
        out[i] = f12 > 1.e-9 * largest ? m[i + 1] + (f2 / f12) * (m[i + 2] - m[i + 1]) : .5 * (m[i + 3] + m[i]);
    }
}

void pchip_slopes(const std::vector<double>& h, const std::vector<double>& m, std::vector<double>& out) {
    const std::size_t knots = h.size() + 1;
    out.resize(knots);
    if (knots == 2) {
        out[0] = out[1] = m[0];
        return;
    }
    for (std::size_t k = 1; k + 1 < knots; ++k) {
        if (sign(m[k]) != sign(m[k - 1]) || m[k] == 0 || m[k - 1] == 0) {
            out[k] = 0.0;
            continue;
        }
        const double w1 = 2 * h[k] + h[k - 1], w2 = h[k] + 2 * h[k - 1];
        // Spacings of 1 with secants 1 and 3 give 1 / ((3 + 1) / 6) = 1.5, below their plain mean
        // of 2.
        out[k] = 1.0 / ((w1 / m[k - 1] + w2 / m[k]) / (w1 + w2));
    }
    out[0] = pchip_end(h[0], h[1], m[0], m[1]);
    // The right end is passed mirrored, the outermost piece first.
    out[knots - 1] = pchip_end(h[knots - 2], h[knots - 3], m[knots - 2], m[knots - 3]);
}

void gradient_slopes(const std::vector<double>& dx, const std::vector<double>& f, std::vector<double>& out) {
    const std::size_t knots = f.size();
    out.resize(knots);
    const bool uniform = std::all_of(dx.begin(), dx.end(), [&dx](double d) { return d == dx[0]; });
    for (std::size_t i = 1; i + 1 < knots; ++i) {
        if (uniform) {
            out[i] = (f[i + 1] - f[i - 1]) / (2. * dx[0]);
            continue;
        }
        const double dx1 = dx[i - 1], dx2 = dx[i];
        const double a = -(dx2) / (dx1 * (dx1 + dx2));
        const double b = (dx2 - dx1) / (dx1 * dx2);
        const double c = dx1 / (dx2 * (dx1 + dx2));
        // For dx1 = 1 and dx2 = 2 the weights are -2/3, 1/2 and 1/6; they sum to zero, so constant
        // data has slope 0.
        out[i] = a * f[i - 1] + b * f[i] + c * f[i + 1];
    }
    out[0] = (f[1] - f[0]) / dx[0];
    out[knots - 1] = (f[knots - 1] - f[knots - 2]) / dx[knots - 2];
}

}  // namespace sifta::engine
