// One signal through the native engine by one of the sifting methods, with
// its options already read and its noise already drawn: plain C++ that runs
// without the GIL, the same code for a single call and for a batch.
#pragma once

#include "engine/emd.hpp"
#include "engine/ensembles.hpp"
#include "engine/rows.hpp"
#include "engine/stop.hpp"
#include "vocabulary/sifting.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sifta::native {

// The working scale a method sifts at: the signal times the power of two
// that brings its largest magnitude into [0.5, 1) (exact: no square or sum
// can overflow or vanish), and for EMD and EEMD, whose stop tests are
// absolute, divided by its standard deviation as numpy computes it, so that
// the units of the signal do not change the answer. A signal divided by its
// deviation is left at its own scale within the safe band: the power of two
// would change no bit of the quotient there, except by rounding subnormal
// samples, which the signal's own scale keeps exact. The rows are scaled back.
enum class ScaleTo { unit_range, unit_deviation };

// Whether a signal's largest magnitude lies within [2^-256, 2^256], where no
// square or sum of squares of it comes near the ends of the float range.
bool within_safe_band(double largest);

// What the options of a call decide, method by method. Fields that the
// method does not read keep their defaults.
struct Plan {
    Sifting sifting = Sifting::EMD;
    ScaleTo scale_to = ScaleTo::unit_range;
    bool single_row = false;                                   // EMD with MaxNumIMFs 1: the signal is its own trend
    long max_imf = -1;                                         // EMD: MaxNumIMFs - 1; <= 0 for no limit
    engine::EmdOptions emd;                                    // every sifting, the inner ones of the ensembles too
    engine::NoiseKind noise_kind = engine::NoiseKind::normal;  // EEMD's and CEEMDAN's noise
    engine::EemdOptions eemd;
    engine::CeemdanOptions ceemdan;
    engine::IceemdanOptions iceemdan;
    std::size_t NR = 0;    // ICEEMDAN: noise realisations
    unsigned workers = 0;  // threads for this signal; 0 for every core
};

// The random part of one call, drawn beforehand from numpy's global
// generator: the ensembles' seed, ICEEMDAN's white noise (NR rows of n).
struct Draws {
    std::uint64_t seed = 0;
    std::vector<double> white_noise;
};

// A mode that is finite at the working scale may still not fit in a double at
// the signal's own (a square wave at the top of the float range overshoots
// it): the decomposition then fails with this, on both engines, as
// OverflowError. `function` names the method's function.
std::string modes_overflow(const char* function);

// The reconstruction error of a decomposition, formed while its rows are
// scaled back: the signal minus np.sum(rows, axis=0), as numpy adds the rows
// (one after another, from +0.0) and subtracts.
struct ReconstructionError {
    std::vector<double> values;   // empty where none was formed
    bool finite = false;          // every value finite
    double largest = 0.0;         // the largest magnitude of the values, when finite
    double signal_largest = 0.0;  // the signal's largest magnitude
};

// The signal at the working scale of its method, and how to undo that.
struct AtWorkingScale {
    AtWorkingScale(const double* x, std::size_t n, ScaleTo scale_to);
    // The rows in the signal's units; std::overflow_error (modes_overflow) for
    // modes beyond the float range. With `error`, its reconstruction error too.
    engine::Rows back(engine::Rows rows, const char* function, ReconstructionError* error = nullptr) const;

    const double* signal;
    double largest;  // the signal's largest magnitude
    std::vector<double> values;
    int exponent = 0;
    double deviation = 0.0;  // 0: not divided
};

// ICEEMDAN of one signal at its working scale, its white noise (NR rows of
// n) given all at once or realisation by realisation: the pool decomposes
// those given while the next is drawn.
class IceemdanCall {
public:
    IceemdanCall(const double* signal, std::size_t n, const Plan& plan, const engine::StopFlag& stop,
                 const double* white_noise = nullptr);

    // Where realisation i goes, without white_noise.
    double* realisation(std::size_t i) { return run.realisation(i); }
    // Realisations [0, count) are in place.
    void given(std::size_t count) { run.given(count); }
    // Every realisation in place: the rows as decompose gives them.
    engine::Rows finish();

private:
    AtWorkingScale scaled;
    engine::IceemdanRun run;
};

// The rows of the decomposition of signal[0..n), highest frequency first and
// the residue last, in the signal's units. A flat signal (all samples equal)
// is, for EMD and the ensembles, its own single row. Throws engine::Stopped
// once `stop` is set, the engine's errors for a signal it cannot sift, and
// std::overflow_error (modes_overflow) for modes beyond the float range.
// With `error`, the reconstruction error of the rows that are scaled back
// (flat signals, single rows and ICEEMDAN leave it empty).
engine::Rows decompose(const double* signal, std::size_t n, const Plan& plan, const Draws& draws,
                       const engine::StopFlag& stop, ReconstructionError* error = nullptr);

}  // namespace sifta::native
