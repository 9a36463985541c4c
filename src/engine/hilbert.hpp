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

// The real spectrum of a signal of n samples (n / 2 + 1 complex values,
// real and imaginary parts after each other, as a real FFT gives them) turned
// into the spectrum of its Hilbert transform: each value times -i, the mean
// and (for even n) the Nyquist value cleared.
void quarter_turn(double* spectrum, std::size_t n);

// |x + i y| of n pairs.
void modulus(const double* x, const double* y, std::size_t n, double* amplitude);

// The frequency, in cycles per unit of dt, from the angles of an analytic
// signal (each in [-pi, pi]): the centred difference of the unwrapped phase,
// (phase[i+1] - phase[i-1]) / (2 dt), taken as the mean of the two
// one-sample steps on either side, each brought into (-pi, pi]; one step at
// the two ends. A phase that grows linearly gives the same frequency at every
// sample, however far the phase has run.
void frequency_of(const double* angle, std::size_t n, double dt, double* frequency);

// The angles unwrapped in place: multiples of 2 pi added so that each step
// lies in (-pi, pi].
void unwrap(double* angle, std::size_t n);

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

// The direct quadrature of the carrier (values in [-1, 1]): sqrt(1 - c^2),
// signed against the carrier's centred slope (a cosine falls while its sine
// is positive). The phase is atan2(quadrature, carrier).
void direct_quadrature(const double* carrier, std::size_t n, double* quadrature);

}  // namespace sifta::engine
