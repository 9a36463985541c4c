/*
 * Two routes lead from a mode to its amplitude and phase. On the analytic route, the caller's
 * spectrum gets a quarter turn, and once the caller has transformed it back, the modulus gives the
 * amplitude and the angles give the frequency or an unwrapped phase. On the normalised route,
 * repeated division by a spline through the peaks of the magnitude splits the mode into carrier
 * and amplitude, and the quadrature then follows from the carrier alone. The Normaliser keeps its
 * buffers between calls, so one object cannot serve two threads at once.
 */
#include "engine/hilbert.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sifta::engine {

void quarter_turn(double* spectrum, std::size_t n) {
    const std::size_t bins = n / 2 + 1;
    for (std::size_t k = 0; k < bins; ++k) {
        // Both parts are read before either is written, since the turn is in place: (re + i im)
        // times -i is im - i re.
        const double re = spectrum[2 * k], im = spectrum[2 * k + 1];
        spectrum[2 * k] = im;
        spectrum[2 * k + 1] = -re;
    }
    spectrum[0] = spectrum[1] = 0;
    if (n % 2 == 0) spectrum[2 * bins - 2] = spectrum[2 * bins - 1] = 0;
}

void modulus(const double* x, const double* y, std::size_t n, double* amplitude) {
    for (std::size_t i = 0; i < n; ++i) {
        const double square = x[i] * x[i] + y[i] * y[i];
        // The square overflows only for magnitudes beyond 1e154.
        amplitude[i] = std::isfinite(square) ? std::sqrt(square) : std::hypot(x[i], y[i]);
    }
}

namespace {

// a - b brought into (-pi, pi].
double step(double a, double b) {
    // One turn is enough because two angles in [-pi, pi] differ by at most 2 pi: from 3 to -3 the
    // difference -6 becomes about 0.283.
    const double d = a - b;
    if (d > M_PI) return d - 2 * M_PI;
    if (d <= -M_PI) return d + 2 * M_PI;
    return d;
}

}  // namespace

void frequency_of(const double* angle, std::size_t n, double dt, double* frequency) {
    if (n < 2) {
        if (n == 1) frequency[0] = 0;
        return;
    }
    const double cycle = 2 * M_PI * dt;
    double before = step(angle[1], angle[0]);
    frequency[0] = before / cycle;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double after = step(angle[i + 1], angle[i]);
        frequency[i] = (before + after) / (2 * cycle);
        before = after;
    }
    frequency[n - 1] = before / cycle;
}

void unwrap(double* angle, std::size_t n) {
    // The turns are counted, not summed, so that no rounding accumulates.
    double turns = 0, previous = n ? angle[0] : 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double raw = angle[i], d = raw - previous;
        if (d > M_PI) turns -= 1;
        if (d <= -M_PI) turns += 1;
        // The next difference needs the raw angle, which the line below overwrites. For 3, -3 the
        // count becomes 1 and the second angle about 3.283.
        previous = raw;
        angle[i] = raw + turns * (2 * M_PI);
    }
}

void mask_negative(double* frequency, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (frequency[i] < 0) frequency[i] = std::numeric_limits<double>::quiet_NaN();
    }
}

void Normaliser::normalise(const double* mode, std::size_t n, double* carrier, double* amplitude) {
    std::copy(mode, mode + n, carrier);
    std::fill(amplitude, amplitude + n, 1.0);
    magnitude.resize(n);
    // Carrier times amplitude stays equal to the mode, up to rounding, through every pass; only
    // the clipping below gives that up.
    for (int pass = 0; pass < normalisation_passes; ++pass) {
        if (!divide_by_envelope(n, carrier, amplitude)) break;
    }
    for (std::size_t i = 0; i < n; ++i) carrier[i] = std::clamp(carrier[i], -1.0, 1.0);
}

// One division; whether a sample still exceeds 1 in magnitude after it.
bool Normaliser::divide_by_envelope(std::size_t n, double* carrier, double* amplitude) {
    for (std::size_t i = 0; i < n; ++i) magnitude[i] = std::fabs(carrier[i]);
    // Peaks of the magnitude include the troughs of the mode, so the envelope rests on both.
    find_extrema(magnitude.data(), n, extrema);
    envelope.resize(n);
    if (extrema.maxima.empty()) {
        const double largest = *std::max_element(magnitude.begin(), magnitude.end());
        std::fill(envelope.begin(), envelope.end(), largest > 0 ? largest : 1.0);
    } else {
        peak_knots(magnitude.data(), n);
        spare.resize(n);
        spline.evaluate(knots, knots, Samples{n}, envelope.data(), spare.data());
    }
    bool above = false;
    for (std::size_t i = 0; i < n; ++i) {
        // A spline that dips to zero or below between peaks is replaced by the
        // magnitude itself there.
        double e = envelope[i];
        // The negated test also catches NaN. A sample divided by its own magnitude becomes 1 or
        // -1; a zero stays zero and leaves its amplitude as it was.
        if (!(e > 0)) e = magnitude[i] > 0 ? magnitude[i] : 1.0;
        carrier[i] /= e;
        amplitude[i] *= e;
        above = above || std::fabs(carrier[i]) > 1;
    }
    return above;
}

// The peaks of the magnitude, each at the crest of the parabola through it
// and its two neighbours, then the first two and the last two mirrored about
// the end samples.
void Normaliser::peak_knots(const double* m, std::size_t n) {
    std::vector<double>& t = knots.t;
    std::vector<double>& v = knots.value;
    t.clear();
    v.clear();
    // Both neighbours exist, as an extremum never touches an end of the signal.
    for (std::size_t i : extrema.maxima) {
        const double left = m[i - 1], middle = m[i], right = m[i + 1];
        const double curvature = left - 2 * middle + right;
        // Magnitudes 1, 3, 2 give curvature -3, shift 1/6 and a crest of about 3.04. Inside a flat
        // run the curvature is 0 and the peak stays on its sample.
        const double shift = curvature < 0 ? std::clamp(0.5 * (left - right) / curvature, -0.5, 0.5) : 0.0;
        t.push_back(static_cast<double>(i) + shift);
        v.push_back(middle - 0.25 * (left - right) * shift);
    }
    const std::size_t peaks = t.size(), mirrored = std::min<std::size_t>(peaks, 2);
    const double end = static_cast<double>(n - 1);
    std::vector<double> mt, mv;
    mt.reserve(peaks + 2 * mirrored);
    mv.reserve(peaks + 2 * mirrored);
    // Counting down keeps the knots ascending: peaks at 3 and 7 become -7, -3 in front and, for n
    // = 11, 13, 17 behind.
    for (std::size_t k = mirrored; k-- > 0;) {
        mt.push_back(-t[k]);
        mv.push_back(v[k]);
    }
    mt.insert(mt.end(), t.begin(), t.end());
    mv.insert(mv.end(), v.begin(), v.end());
    for (std::size_t k = 0; k < mirrored; ++k) {
        mt.push_back(2 * end - t[peaks - 1 - k]);
        mv.push_back(v[peaks - 1 - k]);
    }
    t.swap(mt);
    v.swap(mv);
}

void direct_quadrature(const double* carrier, std::size_t n, double* quadrature) {
    for (std::size_t i = 0; i < n; ++i) {
        const double c = carrier[i];
        // At the ends the sample stands in for its missing neighbour, leaving a one-sided slope; a
        // zero slope takes the positive root.
        const double before = carrier[i == 0 ? 0 : i - 1], after = carrier[i + 1 < n ? i + 1 : i];
        const double q = std::sqrt(std::max(0.0, 1 - c * c));
        quadrature[i] = after > before ? -q : q;
    }
}

}  // namespace sifta::engine
