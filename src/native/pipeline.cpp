#include "native/pipeline.hpp"

#include "capi/message.hpp"
#include "engine/dispatch.hpp"
#include "engine/sums.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace sifta::native {
namespace {

bool is_flat(const double* x, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
        if (x[i] != x[0]) return false;
    }
    return true;
}

engine::Rows single_row(const double* x, std::size_t n) {
    engine::Rows rows(n);
    rows.append(x);
    return rows;
}

// x[i] / by, divided as numpy divides (not multiplied by the inverse).
SIFTA_HOT_LOOPS void divide(double* x, std::size_t n, double by) {
    for (std::size_t i = 0; i < n; ++i) x[i] = x[i] / by;
}

// error[j] = x[j] - sums[j], in place of the sums.
SIFTA_HOT_LOOPS void subtract_from(const double* x, double* sums, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) sums[j] = x[j] - sums[j];
}

// The largest of the bits of the magnitudes |x[i]|: as integers they order
// finite magnitudes as their values, and exceed them all for infinities and
// NaNs; compared as integers, the loop vectorises.
constexpr std::uint64_t infinity_bits = 0x7ffULL << 52;

SIFTA_HOT_LOOPS std::uint64_t largest_magnitude_bits(const double* x, std::size_t n) {
    constexpr std::uint64_t magnitude = ~(std::uint64_t{1} << 63);
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &x[i], sizeof bits);
        bits &= magnitude;
        largest = bits > largest ? bits : largest;
    }
    return largest;
}

double from_bits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

const char* function_of(Sifting sifting) {
    switch (sifting) {
        case Sifting::EEMD:
            return "eemd";
        case Sifting::CEEMDAN:
            return "ceemdan";
        case Sifting::ICEEMDAN:
            return "iceemdan";
        default:
            return "emd";
    }
}

// The threads an EMD of n samples sifts on: only a long record is split (on a
// shorter one the hand-out costs more than the threads share).
unsigned emd_threads(std::size_t n, unsigned workers) {
    return n >= engine::Emd::split_length ? engine::resolve_workers(workers) : 1;
}

engine::Rows sift(const double* signal, std::size_t n, const Plan& plan, const Draws& draws, const engine::StopFlag& stop) {
    switch (plan.sifting) {
        case Sifting::EMD:
            return engine::ThreadEmd(plan.emd, n)
                ->decompose_stacked(signal, n, plan.max_imf, stop, nullptr, emd_threads(n, plan.workers))
                .take_rows();
        case Sifting::EEMD:
            return engine::eemd(signal, n, -1, plan.emd, plan.eemd, engine::Noise::seeded(draws.seed, plan.noise_kind),
                                plan.workers, stop)
                .rows;
        case Sifting::CEEMDAN:
            return engine::ceemdan(signal, n, -1, plan.emd, plan.ceemdan,
                                   engine::Noise::seeded(draws.seed, plan.noise_kind), plan.workers, stop);
        case Sifting::ICEEMDAN:
        case Sifting::none:
            break;
    }
    return engine::Rows(n);
}

}  // namespace

bool within_safe_band(double largest) { return largest >= std::ldexp(1.0, -256) && largest <= std::ldexp(1.0, 256); }

AtWorkingScale::AtWorkingScale(const double* x, std::size_t n, ScaleTo scale_to)
    : signal(x), largest(engine::largest_magnitude(x, n)), values(x, x + n) {
    if (!std::isfinite(largest)) return;  // left for the engine to refuse
    if (scale_to == ScaleTo::unit_range || !within_safe_band(largest)) {
        std::frexp(largest, &exponent);
        engine::PowerOfTwo(-exponent).scale(values.data(), n);
    }
    if (scale_to == ScaleTo::unit_deviation) {
        deviation = engine::numpy_std(values.data(), n);
        divide(values.data(), n, deviation);
    }
}

engine::Rows AtWorkingScale::back(engine::Rows rows, const char* function, ReconstructionError* error) const {
    const double times = deviation != 0.0 ? deviation : 1.0;  // v * 1 is v
    const engine::PowerOfTwo up(exponent);
    bool overflowed = false;
    if (error) {
        error->values.resize(rows.length);
        overflowed = up.scale_rows(rows.values.data(), rows.count(), rows.length, times, error->values.data());
        subtract_from(signal, error->values.data(), rows.length);
        const std::uint64_t bits = largest_magnitude_bits(error->values.data(), rows.length);
        error->finite = bits < infinity_bits;
        error->largest = from_bits(bits);
        error->signal_largest = largest;
    } else {
        overflowed = up.scale(rows.values.data(), rows.values.size(), times) != 0;
    }
    if (overflowed) throw std::overflow_error(modes_overflow(function));
    return rows;
}

// The whole signal normalised by its std in the engine, at unit range here so
// that its standard deviation cannot overflow. The later stages are bounded as
// iceemdan_func bounds them, by the width of its `iter` (the engine's default).
IceemdanCall::IceemdanCall(const double* signal, std::size_t n, const Plan& plan, const engine::StopFlag& stop,
                           const double* white_noise)
    : scaled(signal, n, plan.scale_to),
      run(scaled.values.data(), n, plan.NR, plan.emd, plan.iceemdan, plan.workers, stop, white_noise) {}

engine::Rows IceemdanCall::finish() { return scaled.back(run.finish(), function_of(Sifting::ICEEMDAN)); }

std::string modes_overflow(const char* function) {
    return two_lines(function, "data 的模态超出了浮点数的表示范围（最大约 1.8e308），请先把信号缩小",
                     "the modes of data do not fit in the float range (about 1.8e308 at most): scale the signal down");
}

engine::Rows decompose(const double* signal, std::size_t n, const Plan& plan, const Draws& draws,
                       const engine::StopFlag& stop, ReconstructionError* error) {
    if (plan.sifting == Sifting::ICEEMDAN)
        return IceemdanCall(signal, n, plan, stop, draws.white_noise.data()).finish();
    if (plan.single_row || is_flat(signal, n)) return single_row(signal, n);
    const AtWorkingScale scaled(signal, n, plan.scale_to);
    return scaled.back(sift(scaled.values.data(), n, plan, draws, stop), function_of(plan.sifting), error);
}

}  // namespace sifta::native
