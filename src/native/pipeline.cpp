#include "native/pipeline.hpp"

#include "engine/sums.hpp"

#include <cmath>
#include <limits>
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

// v * 2^exponent for every value. Multiplying by a power of two that is a
// normal double rounds once, as std::ldexp does, so the bits are the same;
// std::ldexp serves the exponents whose power is not one.
void scale_by_power_of_two(std::vector<double>& values, int exponent) {
    if (exponent < std::numeric_limits<double>::min_exponent - 1 || exponent >= std::numeric_limits<double>::max_exponent) {
        for (double& v : values) v = std::ldexp(v, exponent);
        return;
    }
    const double power = std::ldexp(1.0, exponent);
    for (double& v : values) v = v * power;
}

// The signal at its working scale, and how to undo that.
struct Scaled {
    std::vector<double> values;
    int exponent = 0;
    double deviation = 0.0;  // 0: not divided

    Scaled(const double* x, std::size_t n, Scaling scaling) : values(x, x + n) {
        double largest = 0.0;
        for (double v : values) largest = std::fmax(largest, std::fabs(v));
        if (!std::isfinite(largest)) return;  // left for the engine to refuse
        std::frexp(largest, &exponent);
        scale_by_power_of_two(values, -exponent);
        if (scaling == Scaling::unit_deviation) {
            deviation = engine::numpy_std(values.data(), n);
            for (double& v : values) v = v / deviation;
        }
    }

    engine::Rows back(engine::Rows rows) const {
        if (deviation != 0.0)
            for (double& v : rows.values) v = v * deviation;
        scale_by_power_of_two(rows.values, exponent);
        return rows;
    }
};

engine::Rows sift(const double* signal, std::size_t n, const Plan& plan, const Draws& draws, const engine::StopFlag& stop) {
    switch (plan.sifting) {
        case Sifting::EMD:
            return engine::Emd(plan.emd).decompose(signal, n, plan.max_imf, stop).rows();
        case Sifting::EEMD:
            return engine::eemd(signal, n, -1, plan.emd, plan.eemd, engine::Noise::seeded(draws.seed), plan.workers, stop)
                .rows;
        case Sifting::CEEMDAN:
            return engine::ceemdan(signal, n, -1, plan.emd, plan.ceemdan, engine::Noise::seeded(draws.seed),
                                   plan.workers, stop);
        case Sifting::ICEEMDAN: {
            // The later stages are bounded as iceemdan_func bounds them, by the width of its `iter`.
            engine::IceemdanOptions options = plan.iceemdan;
            if (options.max_stages == 0) options.max_stages = static_cast<std::size_t>(engine::imf_cap(n));
            return engine::iceemdan(signal, n, draws.white_noise.data(), plan.NR, plan.emd, options, plan.workers, stop);
        }
        case Sifting::none:
            break;
    }
    return engine::Rows(n);
}

}  // namespace

engine::Rows decompose(const double* signal, std::size_t n, const Plan& plan, const Draws& draws,
                       const engine::StopFlag& stop) {
    if (plan.sifting != Sifting::ICEEMDAN && (plan.single_row || is_flat(signal, n))) return single_row(signal, n);
    const Scaled scaled(signal, n, plan.scaling);
    return scaled.back(sift(scaled.values.data(), n, plan, draws, stop));
}

}  // namespace sifta::native
