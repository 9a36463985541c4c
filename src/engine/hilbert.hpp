// Instantaneous amplitude, phase and frequency of a mode: from its analytic
// signal, or (the normalised transforms) from the mode divided by its
// iterated envelopes. The analytic signal itself comes from the caller.
#pragma once

#include "engine/extrema.hpp"
#include "engine/mirror.hpp"
#include "engine/spline.hpp"

#include <cstddef>
#include <vector>

namespace sifta::engine {

// |z| of n complex values stored (real, imaginary) after each other.
void modulus(const double* z, std::size_t n, double* amplitude);

// The unwrapped phase of z: the angle of the first value, then each step
// arg(z[i] conj(z[i-1])), which lies in (-pi, pi], added on.
void unwrapped_phase(const double* z, std::size_t n, double* phase);

// The phase's centred difference (phase[i+1] - phase[i-1]) / (2 dt), in
// cycles per unit of dt; one-sided at the two ends. A phase that grows
// linearly gives the same frequency at every sample.
void frequency_of(const double* phase, std::size_t n, double dt, double* frequency);

// Negative frequencies become NaN.
void mask_negative(double* frequency, std::size_t n);

// At most this many envelope divisions normalise a mode.
constexpr int normalisation_passes = 10;

// The mode divided by the cubic spline through the peaks of its magnitude
// until no sample exceeds 1 in magnitude (at most normalisation_passes
// times), then clipped to [-1, 1]: the carrier; the product of the
// envelopes: the amplitude. Each peak is placed by the parabola through it
// and its neighbours, so that the envelope meets the true crest between
// samples; the peaks are mirrored about both ends. A mode without a peak is
// divided by its largest magnitude.
class Normaliser {
public:
    void normalise(const double* mode, std::size_t n, double* carrier, double* amplitude);

private:
    bool divide_by_envelope(std::size_t n, double* carrier, double* amplitude);
    void peak_knots(const double* magnitude, std::size_t n);

    std::vector<double> magnitude, envelope, spare;
    Extrema extrema;
    Knots knots;
    Envelopes spline;
};

// The carrier (values in [-1, 1]) and its direct quadrature sqrt(1 - c^2),
// signed against the carrier's centred slope (a cosine falls while its sine
// is positive), as n complex values for unwrapped_phase.
void direct_quadrature(const double* carrier, std::size_t n, double* z);

}  // namespace sifta::engine
