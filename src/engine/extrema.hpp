// Local extrema and zero crossings of a sampled signal ('simple' detection),
// in the precision of the samples (float for PyEMD's float32 signals: a
// product of two differences underflows there sooner).
#pragma once

#include <cstddef>
#include <vector>

namespace sifta::engine {

struct Extrema {
    std::vector<std::size_t> maxima;  // sample indices, ascending
    std::vector<std::size_t> minima;

    // The signal's zero crossings (count_zero_crossings), counted in the
    // same pass.
    std::size_t zero_crossings = 0;

    std::size_t count() const { return maxima.size() + minima.size(); }

    // Candidate positions, one slot per sample and a vector's width, kept
    // between calls.
    std::vector<std::size_t> scratch_maxima, scratch_minima;
};

// A sample is an extremum when the differences on either side have opposite
// signs (their product is negative); a flat run counts once, at its middle
// (ties to even), when the signal rises before it and falls after it or the
// reverse. A run touching either end of the signal has no slope on that side
// and is not an extremum.
void find_extrema(const double* s, std::size_t n, Extrema& out);
void find_extrema(const float* s, std::size_t n, Extrema& out);
// The same on `threads` threads, the calling thread among them: a long
// signal's pass split into ranges of samples, the same result.
void find_extrema(const double* s, std::size_t n, Extrema& out, unsigned threads);
void find_extrema(const float* s, std::size_t n, Extrema& out, unsigned threads);
// The same, found by the code for any x86-64 (what find_extrema runs where
// there is no AVX-512), for the tests to hold the processor's own pass against.
void find_extrema_portable(const double* s, std::size_t n, Extrema& out);

// The pass of find_extrema (double precision) over a signal written front to
// back, range by range while each range is in the cache: told each time
// that the samples before some index are final, it passes over the inner
// samples they complete; finish() leaves in `out` what find_extrema gives.
class ExtremaAsWritten {
public:
    ExtremaAsWritten(const double* s, std::size_t n, Extrema& out);
    void final_before(std::size_t end);
    void finish();

private:
    const double* s;
    std::size_t n;
    Extrema& out;
    std::size_t done = 0;  // inner samples passed over
    std::size_t nmax = 0, nmin = 0, crossings = 0;
    bool flat = false, zero = false;
};

// Neighbours whose product is negative, plus each run of exact zeros once.
std::size_t count_zero_crossings(const double* s, std::size_t n);
std::size_t count_zero_crossings(const float* s, std::size_t n);

}  // namespace sifta::engine
