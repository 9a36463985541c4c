// The noise-assisted ensembles over the EMD engine: EEMD, CEEMDAN and
// ICEEMDAN, their trials run on a pool of threads. Results do not depend on
// the number of threads: every trial has its own noise and its own slot,
// and every sum runs in trial order.
#pragma once

#include "engine/emd.hpp"
#include "engine/rows.hpp"
#include "engine/stop.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace sifta::engine {

// PyEMD's noise_kind values: standard normal noise, or uniform noise in
// [-1/2, 1/2) (PyEMD's uniform noise of width `scale` is scale times it).
enum class NoiseKind { normal, uniform };

// The unscaled noise, one row of n values per trial: either handed in by the
// caller (trials * n values, row-major; e.g. drawn by numpy, to repeat
// another implementation's run) or drawn here from one seed, trial k from
// its own stream of that seed.
struct Noise {
    static Noise given(const double* values) { return Noise{values, 0}; }
    static Noise seeded(std::uint64_t seed, NoiseKind kind = NoiseKind::normal) { return Noise{nullptr, seed, kind}; }

    const double* values;
    std::uint64_t seed;
    NoiseKind kind = NoiseKind::normal;

    // Row `trial` of the noise, n values, into out.
    void fill(std::size_t trial, std::size_t n, double* out) const;
};

// 0: every core of the machine.
unsigned resolve_workers(unsigned workers);

struct EemdOptions {
    std::size_t trials = 100;
    double noise_width = 0.05;  // noise std = noise_width * (max(S) - min(S))
    bool width_of_std = false;  // instead: noise std = noise_width * std(S)
    bool separate_trends = false;
    // false: PyEMD's ensemble mean (row k averaged over the trials that have
    // a row k). true: the complete mean: every trial's trend on the last row,
    // every row averaged over all trials, a missing row counting as zeros, so
    // that the rows add up to S plus the mean of the noise.
    bool complete = false;
    bool keep_trials = false;  // keep every trial's rows in EemdResult::trials
};

struct EemdResult {
    Rows rows;                        // PyEMD's E_IMF (or the complete mean)
    std::vector<std::size_t> counts;  // trials that contributed to each row (ensemble_count)
    std::vector<Rows> trials;         // per trial, when kept: emd() rows (with separate_trends: modes, then trend)
};

EemdResult eemd(const double* signal, std::size_t n, long max_imf, const EmdOptions& emd, const EemdOptions& options,
                const Noise& noise, unsigned workers, const StopFlag& stop);

// The most rows of n samples a run keeps at once beyond its threads' working
// buffers, the count a memory check makes: EEMD's running sums and the trials
// in flight (every trial's rows as well when kept), CEEMDAN's one row per
// trial's noise decomposition in progress, its modes, the trials' rows in
// flight and two noise modes for each trial that has its next one made ahead.
std::size_t kept_rows(const EemdOptions& options, std::size_t n, unsigned workers);

// Every mode of CEEMDAN is built on the modes of each trial's noise: a noise
// that decomposes into no row at all (noise_scale 0, or so small that it is
// all but zero) leaves nothing to build on. PyEMD raises IndexError there.
struct NoiseWithoutModes : std::out_of_range {
    NoiseWithoutModes();
};

struct CeemdanOptions {
    std::size_t trials = 100;
    double epsilon = 0.005;
    double noise_scale = 1.0;
    double range_thr = 0.01;
    double total_power_thr = 0.05;
    bool beta_progress = true;
    long max_stages = 100;  // PyEMD's internal max_imf bound on the stage loop
};

// PyEMD's CEEMDAN.ceemdan(S, max_imf): the cIMFs and the residue as the last row.
Rows ceemdan(const double* signal, std::size_t n, long max_imf, const EmdOptions& emd, const CeemdanOptions& options,
             const Noise& noise, unsigned workers, const StopFlag& stop);
std::size_t kept_rows(const CeemdanOptions& options, std::size_t n, unsigned workers);

struct IceemdanOptions {
    double Nstd = 0.2;
    long SNRFlag = 1;
    // Later stages run while their count k < max_stages; 0: imf_cap(m), the
    // width of iceemdan_func's `iter` (no signal of m samples has more modes).
    std::size_t max_stages = 0;
};

// ICEEMDAN as the module computes it: x normalised by its std, NR
// realisations of white noise (m values each, in the order they were drawn),
// every inner EMD with the given options. The realisations are handed in one
// by one, so that the pool decomposes those given while the caller makes the
// next. The stages follow one another on the pool without the calling thread:
// a stage's noise modes are made while the one before ends, and a stage starts
// while the previous residue's own EMD decides whether it counts.
class IceemdanRun {
public:
    // `white_noise`: all NR realisations at once (NR * m values, row-major,
    // outliving the run), or nullptr for realisations written one by one
    // into realisation(i) and handed in by given().
    IceemdanRun(const double* x, std::size_t m, std::size_t NR, const EmdOptions& emd, const IceemdanOptions& options,
                unsigned workers, const StopFlag& stop, const double* white_noise = nullptr);
    // The pool's threads have left the run before it goes.
    ~IceemdanRun();
    IceemdanRun(const IceemdanRun&) = delete;
    IceemdanRun& operator=(const IceemdanRun&) = delete;

    // Where realisation i goes (m values), without white_noise.
    double* realisation(std::size_t i);
    // Realisations [0, count) are in place: the pool may start on them.
    void given(std::size_t count);
    // The rest of the run on the calling thread and the pool, every
    // realisation taken as given: the modes with the residue as the last row, at the input's
    // amplitude; a flat signal gives a zero mode and the signal itself. Throws
    // Stopped once `stop` is set, and what the inner EMDs throw.
    Rows finish();

    struct State;

private:
    std::unique_ptr<State> state;
};

// The most rows of m samples a run keeps at once beyond its threads' working
// buffers: the realisations, their decompositions in progress, their modes for
// this stage and the next, and the stage's terms waiting to be summed in order.
std::size_t iceemdan_kept_rows(std::size_t NR);

// The whole run at once, with every realisation given.
Rows iceemdan(const double* x, std::size_t m, const double* white_noise, std::size_t NR, const EmdOptions& emd,
              const IceemdanOptions& options, unsigned workers, const StopFlag& stop);

}  // namespace sifta::engine
